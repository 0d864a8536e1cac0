// The help text and its styled ranges as the Win32 help box shows them.
// TEMPORARY: a copy of the Qt window's text, until the shared behaviour's own help text (with its
// ranges) replaces it; then this file goes.
#include "win32/helpcontent.h"

#include <cstring>
#include <iterator>

namespace tessarin::win32 {

namespace {

// Adjacent string literals join into one element, so each element is one line of the shown text.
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

} // namespace

// Joins the lines with '\n' and leaves none after the last line; empty elements become blank
// lines.
std::string HelpText()
{
    std::string text;
    for (std::size_t i = 0; i < std::size(kHelpLines); ++i) {
        if (i > 0)
            text += '\n';
        text += kHelpLines[i];
    }
    return text;
}

// Offsets and lengths are counted in chars of HelpText, so the text and the ranges have to be
// built from the same lines.
std::vector<HelpRange> HelpRanges()
{
    const std::string text = HelpText();
    std::vector<HelpRange> ranges;
    // The first eight characters of the text, which open the first line.
    ranges.push_back({ 0, 8, HelpRange::kBlue, HelpRange::Style::Bold });
    const struct
    {
        const char* heading;
        int colour;
        HelpRange::Style style;
    } headings[] = {
        { "Convertion Algorithms:", HelpRange::kUnchanged, HelpRange::Style::BoldUnderline },
        { "1) Original (ver. 1.0)", HelpRange::kGreen, HelpRange::Style::Unchanged },
        { "2) New & improved (ver. 1.1)", HelpRange::kGreen, HelpRange::Style::Unchanged },
        { "3) Exchange", HelpRange::kGreen, HelpRange::Style::Unchanged },
        { "File locking:", HelpRange::kUnchanged, HelpRange::Style::BoldUnderline },
    };
    // Each heading is styled where it first appears. A heading no longer in the text gets no
    // range, and no error.
    for (const auto& heading : headings) {
        const std::size_t at = text.find(heading.heading);
        // The length is the heading's own length; for example, "3) Exchange" gives a range of 11.
        if (at != std::string::npos)
            ranges.push_back({ static_cast<int>(at), static_cast<int>(std::strlen(heading.heading)),
                heading.colour, heading.style });
    }
    return ranges;
}

} // namespace tessarin::win32
