// The help text with its styled ranges, and the about panel's address, as both windows take them.
#include "ui/helptext.h"
#include "ui/windowtexts.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace tessarin::testing {
namespace {

using ui::HelpColour;
using ui::HelpRange;

TEST(HelpText, EighteenLinesOfPlainAscii)
{
    const std::string& text = ui::HelpText();
    ASSERT_EQ(ui::HelpLines().size(), 18u);
    EXPECT_EQ(text.rfind("Tessarin is a simple program", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 16), "the same folder.");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 17);
    EXPECT_EQ(text.substr(0, ui::HelpLines()[0].size() + 1), ui::HelpLines()[0] + "\n");
    // ASCII only: a range's offsets are then the same in bytes, characters and UTF-16 units.
    for (const char ch : text)
        EXPECT_LT(static_cast<unsigned char>(ch), 0x80u);
}

// The six ranges and the look each must have (the same the Qt window's help box is checked for).
TEST(HelpText, SixStyledRanges)
{
    const std::optional<HelpColour> blue = HelpColour { 0, 0, 255 };
    const std::optional<HelpColour> green = HelpColour { 0, 128, 0 };
    const struct
    {
        const char* text;
        std::optional<HelpColour> colour;
        HelpRange::Style style;
    } expected[] = {
        { "Tessarin", blue, HelpRange::Style::Bold },
        { "Convertion Algorithms:", std::nullopt, HelpRange::Style::BoldUnderline },
        { "1) Original (ver. 1.0)", green, HelpRange::Style::Unchanged },
        { "2) New & improved (ver. 1.1)", green, HelpRange::Style::Unchanged },
        { "3) Exchange", green, HelpRange::Style::Unchanged },
        { "File locking:", std::nullopt, HelpRange::Style::BoldUnderline },
    };
    const std::vector<HelpRange>& ranges = ui::HelpRanges();
    ASSERT_EQ(ranges.size(), std::size(expected));
    EXPECT_EQ(ranges[0].start, 0); // the first mention of the name, not the later one
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const HelpRange& range = ranges[i];
        EXPECT_EQ(ui::HelpText().substr(range.start, range.length), expected[i].text);
        EXPECT_EQ(range.colour.has_value(), expected[i].colour.has_value()) << expected[i].text;
        if (range.colour && expected[i].colour) {
            EXPECT_EQ(range.colour->red, expected[i].colour->red) << expected[i].text;
            EXPECT_EQ(range.colour->green, expected[i].colour->green) << expected[i].text;
            EXPECT_EQ(range.colour->blue, expected[i].colour->blue) << expected[i].text;
        }
        EXPECT_EQ(range.style, expected[i].style) << expected[i].text;
    }
}

TEST(AboutTexts, HomePageAddressIsCutTo255Units)
{
    const std::string long248(248, 'a');
    const std::string long247(247, 'a');
    const std::pair<std::string, std::string> cases[] = {
        { ui::HomePageHost(), "http://tessarin.example.org" },
        { "", "http://" },
        { long248, "http://" + long248 }, // exactly 255
        { long248 + "bcdef", "http://" + long248 },
        // "\xC3\xA9" is one unit and fits; a character beyond U+FFFF needs two and is left out whole.
        { long247 + "\xC3\xA9", "http://" + long247 + "\xC3\xA9" },
        { long247 + "\xF0\x9F\x98\x80", "http://" + long247 },
    };
    EXPECT_EQ(ui::HomePageHost(), "tessarin.example.org");
    for (const auto& [caption, address] : cases)
        EXPECT_EQ(ui::HomePageAddress(caption), address) << caption;
}

TEST(FailureText, TheExceptionsOwnTextOrAPlainSentence)
{
    EXPECT_EQ(ui::FailureText(std::make_exception_ptr(std::runtime_error("No room."))), "No room.");
    EXPECT_EQ(ui::FailureText(std::make_exception_ptr(7)), ui::kUnexpectedFailureText);
    EXPECT_EQ(ui::FailureText(nullptr), ui::kUnexpectedFailureText);
}

} // namespace
} // namespace tessarin::testing
