#include "app/helppanel.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace tessarin::app {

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

constexpr int kProductNameLength = 8;

const QColor kProductNameColour(0, 0, 255);
const QColor kAlgorithmNameColour(0, 128, 0);

struct FontStyle
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

constexpr FontStyle kBold { true, false, false, false };
constexpr FontStyle kBoldUnderline { true, false, true, false };

// A colour leaves the weight and decorations alone.
void SetColour(QTextCursor& selection, const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    selection.mergeCharFormat(format);
}

// A style is one setting of all four attributes: whatever is not asked for is switched off.
void SetStyle(QTextCursor& selection, const FontStyle& style)
{
    QTextCharFormat format;
    format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style.italic);
    format.setFontUnderline(style.underline);
    format.setFontStrikeOut(style.strikeOut);
    selection.mergeCharFormat(format);
}

QTextCursor Select(QTextDocument* document, int start, int length)
{
    QTextCursor cursor(document);
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    return cursor;
}

// toPlainText() writes each paragraph break as one '\n', the same single position a cursor
// counts for it, so an index found in that text is a cursor position as it stands.
// A heading that is missing selects nothing rather than some unrelated text.
void FormatHeading(
    QTextDocument* document, const QString& heading, const QColor* colour, const FontStyle* style)
{
    const int start = document->toPlainText().indexOf(heading, 0, Qt::CaseSensitive);
    if (start < 0)
        return;
    QTextCursor selection = Select(document, start, static_cast<int>(heading.size()));
    if (colour)
        SetColour(selection, *colour);
    if (style)
        SetStyle(selection, *style);
}

} // namespace

QString HelpText()
{
    QStringList lines;
    for (const char* line : kHelpLines)
        lines << QString::fromLatin1(line);
    return lines.join(QLatin1Char('\n'));
}

void FormatHelpText(QTextEdit* box)
{
    box->setPlainText(HelpText());
    QTextDocument* document = box->document();

    // Start from the box's own default look everywhere, whatever format the box carried before.
    QTextCursor whole(document);
    whole.select(QTextCursor::Document);
    whole.setCharFormat(QTextCharFormat());

    QTextCursor productName = Select(document, 0, kProductNameLength);
    SetColour(productName, kProductNameColour);
    SetStyle(productName, kBold);

    FormatHeading(document, QStringLiteral("Convertion Algorithms:"), nullptr, &kBoldUnderline);
    FormatHeading(document, QStringLiteral("1) Original (ver. 1.0)"), &kAlgorithmNameColour, nullptr);
    FormatHeading(document, QStringLiteral("2) New & improved (ver. 1.1)"), &kAlgorithmNameColour, nullptr);
    FormatHeading(document, QStringLiteral("3) Exchange"), &kAlgorithmNameColour, nullptr);
    FormatHeading(document, QStringLiteral("File locking:"), nullptr, &kBoldUnderline);

    QTextCursor caret(document);
    caret.setPosition(0);
    box->setTextCursor(caret);
}

namespace {

// The widest line in `font`, as the formatting draws it: bold where it is bold, trailing blanks
// left out (a wrapped line lets them hang past the edge).
qreal WidestHelpLine(const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF plainMetrics(font);
    const QFontMetricsF boldMetrics(bold);
    qreal widest = 0;
    for (const char* raw : kHelpLines) {
        const QString line = QString::fromLatin1(raw).trimmed();
        qreal width = plainMetrics.horizontalAdvance(line);
        if (line.endsWith(QLatin1Char(':')))
            width = boldMetrics.horizontalAdvance(line); // the two headings
        else if (line.startsWith(QLatin1String("Tessarin")))
            width += boldMetrics.horizontalAdvance(line.left(kProductNameLength))
                - plainMetrics.horizontalAdvance(line.left(kProductNameLength));
        widest = std::max(widest, width);
    }
    return widest;
}

} // namespace

QFont HelpFont(const QFont& base, int width)
{
    const char* const narrowFamilies[] = { "Liberation Sans Narrow", "Arial Narrow", "Nimbus Sans Narrow",
        "Helvetica Narrow", "Nimbus Sans", "Liberation Sans", "Arial", "Helvetica" };
    for (const char* family : narrowFamilies) {
        QFont font = base;
        font.setFamilies({ QString::fromLatin1(family) });
        // A family the desktop lacks comes as a stand-in; it serves as well if it fits.
        if (WidestHelpLine(font) <= width)
            return font;
    }
    QFont font = base;
    for (int stretch = 100; stretch > 50; --stretch) {
        font.setStretch(stretch);
        if (WidestHelpLine(font) <= width)
            break;
    }
    return font;
}

QString HomePageHost()
{
    return QStringLiteral("tessarin.example.org");
}

QString HomePageAddress(const QString& caption)
{
    constexpr int kMaxAddressLength = 255;
    return (QStringLiteral("http://") + caption).left(kMaxAddressLength);
}

} // namespace tessarin::app
