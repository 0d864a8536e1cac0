#include "ui/helptext.h"

#include <cstring>
#include <iterator>

namespace tessarin::ui {

namespace {

// Several lines end in a blank on purpose: the sentence runs on into the next line and the box
// wraps the paragraphs itself, so the blank is what separates the two words once wrapped.
const char* const kHelpLines[] = {
    "Tessarin is a simple program for encryption/decription of files and/or folders of any kind and size.",
    "Used code (password) could be up to 64K symbols!",
    "",
    "Convertion Algorithms:",
    "1) Original (ver. 1.0) - this is the original algorithm used in version 1.0 Unfortunately there were a "
    "problem ",
    "found in it when using with particular kind of passwords.",
    "2) New & improved (ver. 1.1) - almost the same as original but the problems were fixed.",
    "3) Exchange - very useful with files that have some kind of \"header\" (e.g. specified data in front of "
    "all "
    "files ",
    "of that kind). For example such files are Excel, Word, DBF and many others. Using the \"exchange\" "
    "algorithm ",
    "Tessarin exchanges the header with another part of the same file and than makes encryption/decryption ",
    "using new & improved algorithm.",
    "",
    "File locking:",
    "These settings are for additional security. Adding file name to the code means that the convertion "
    "code ",
    "(password) will consist of the code you actually typed plus the name of the file you convert. This way "
    "if ",
    "anyone gets your file but with different name will have a slightly more dificult task. (after all it's "
    "just "
    "another ",
    "code used). The same is with adding folder name to the code but it's even more complex because the ",
    "other side (which must deconvert the file) has to save it in ABSOLUTELY the same folder.",
};

constexpr HelpColour kProductNameColour { 0, 0, 255 };
constexpr HelpColour kAlgorithmNameColour { 0, 128, 0 };

// The text is ASCII, so a byte offset is a UTF-16 offset as well. A heading that is missing
// styles nothing rather than some unrelated text.
void AddHeading(std::vector<HelpRange>& ranges, const char* heading, std::optional<HelpColour> colour,
    HelpRange::Style style)
{
    const std::size_t at = HelpText().find(heading);
    if (at == std::string::npos)
        return;
    ranges.push_back({ static_cast<int>(at), static_cast<int>(std::strlen(heading)), colour, style });
}

std::vector<HelpRange> MakeRanges()
{
    std::vector<HelpRange> ranges;
    // The product name that opens the text (its second mention, further down, stays plain).
    ranges.push_back({ 0, 8, kProductNameColour, HelpRange::Style::Bold });
    AddHeading(ranges, "Convertion Algorithms:", std::nullopt, HelpRange::Style::BoldUnderline);
    AddHeading(ranges, "1) Original (ver. 1.0)", kAlgorithmNameColour, HelpRange::Style::Unchanged);
    AddHeading(ranges, "2) New & improved (ver. 1.1)", kAlgorithmNameColour, HelpRange::Style::Unchanged);
    AddHeading(ranges, "3) Exchange", kAlgorithmNameColour, HelpRange::Style::Unchanged);
    AddHeading(ranges, "File locking:", std::nullopt, HelpRange::Style::BoldUnderline);
    return ranges;
}

} // namespace

const std::vector<std::string>& HelpLines()
{
    static const std::vector<std::string> lines(std::begin(kHelpLines), std::end(kHelpLines));
    return lines;
}

const std::string& HelpText()
{
    static const std::string text = [] {
        std::string joined;
        for (std::size_t i = 0; i < HelpLines().size(); ++i)
            joined += (i > 0 ? "\n" : "") + HelpLines()[i];
        return joined;
    }();
    return text;
}

const std::vector<HelpRange>& HelpRanges()
{
    static const std::vector<HelpRange> ranges = MakeRanges();
    return ranges;
}

} // namespace tessarin::ui
