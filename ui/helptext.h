// The help box's text and the ranges that are drawn in colour or bold, as data: each window only
// applies them to its own text box.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessarin::ui {

struct HelpColour
{
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
};

struct HelpRange
{
    // A style sets all four attributes (bold, italic, underline, strike-out): what it does not
    // name is switched off. Unchanged leaves the box's own look.
    enum class Style { Unchanged, Bold, BoldUnderline };

    // Both counted in UTF-16 code units of HelpText(), each '\n' counting one: the positions a
    // QTextCursor and a rich edit count. (The text is ASCII, so these are also its bytes.)
    int start = 0;
    int length = 0;
    std::optional<HelpColour> colour; // nothing: the box's own text colour
    Style style = Style::Unchanged;
};

// The 18 lines of the help, joined by '\n' (no break after the last), UTF-8.
const std::string& HelpText();
// The lines one by one, as HelpText() joins them.
const std::vector<std::string>& HelpLines();
// The six styled ranges, in the order of the text.
const std::vector<HelpRange>& HelpRanges();

} // namespace tessarin::ui
