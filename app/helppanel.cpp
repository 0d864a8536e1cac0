#include "app/helppanel.h"

#include "ui/helptext.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

namespace tessarin::app {

namespace {

bool IsBold(ui::HelpRange::Style style)
{
    return style != ui::HelpRange::Style::Unchanged;
}

// A colour leaves the weight and decorations alone; a style sets all four attributes, switching
// off whatever it does not ask for.
QTextCharFormat FormatOf(const ui::HelpRange& range)
{
    QTextCharFormat format;
    if (range.colour)
        format.setForeground(QColor(range.colour->red, range.colour->green, range.colour->blue));
    if (range.style != ui::HelpRange::Style::Unchanged) {
        format.setFontWeight(QFont::Bold);
        format.setFontItalic(false);
        format.setFontUnderline(range.style == ui::HelpRange::Style::BoldUnderline);
        format.setFontStrikeOut(false);
    }
    return format;
}

} // namespace

// setPlainText() makes each '\n' one paragraph break, which a cursor counts as one position, so
// the ranges' UTF-16 offsets are cursor positions as they stand.
void FormatHelpText(QTextEdit* box)
{
    box->setPlainText(QString::fromStdString(ui::HelpText()));
    QTextDocument* document = box->document();

    // Start from the box's own default look everywhere, whatever format the box carried before.
    QTextCursor whole(document);
    whole.select(QTextCursor::Document);
    whole.setCharFormat(QTextCharFormat());

    for (const ui::HelpRange& range : ui::HelpRanges()) {
        QTextCursor selection(document);
        selection.setPosition(range.start);
        selection.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        selection.mergeCharFormat(FormatOf(range));
    }

    QTextCursor caret(document);
    caret.setPosition(0);
    box->setTextCursor(caret);
}

namespace {

// The widest line in `font`, as the formatting draws it: bold where a range is bold, trailing
// blanks left out (a wrapped line lets them hang past the edge).
qreal WidestHelpLine(const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF plainMetrics(font);
    const QFontMetricsF boldMetrics(bold);
    const QString text = QString::fromStdString(ui::HelpText());
    qreal widest = 0;
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        qreal width = plainMetrics.horizontalAdvance(text.mid(lineStart, lineEnd - lineStart).trimmed());
        for (const ui::HelpRange& range : ui::HelpRanges()) {
            if (!IsBold(range.style) || range.start < lineStart || range.start >= lineEnd)
                continue;
            const QString part = text.mid(range.start, range.length);
            width += boldMetrics.horizontalAdvance(part) - plainMetrics.horizontalAdvance(part);
        }
        widest = std::max(widest, width);
        lineStart = lineEnd + 1;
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

} // namespace tessarin::app
