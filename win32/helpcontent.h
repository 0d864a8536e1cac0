// The help text (18 lines joined by '\n', UTF-8) and the ranges that start-up styles.
#pragma once

#include <string>
#include <vector>

namespace tessarin::win32 {

struct HelpRange
{
    static constexpr int kUnchanged = -1;
    static constexpr int kBlue = 0xFF0000; // as COLORREF: red 0, green 0, blue 255
    static constexpr int kGreen = 0x008000; // red 0, green 128, blue 0
    enum class Style { Unchanged, Bold, BoldUnderline };

    int start; // in characters of the text, line breaks counting one
    int length;
    int colour;
    Style style;
};

std::string HelpText();
std::vector<HelpRange> HelpRanges();

} // namespace tessarin::win32
