// The help text, its formatting in a real QTextEdit, and the home-page address.
#include "app/helppanel.h"
#include "tests/app/support.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QtTest>
#include <map>
#include <optional>

using namespace tessarin::app;
using namespace tessarin::testing;

namespace {

// Expected look of one character. Italic and strike-out are never expected, so HasLook demands
// both off.
struct Look
{
    std::optional<QColor> colour; // nullopt: the box's own text colour
    bool bold = false;
    bool underline = false;
};

struct Range
{
    QString text;
    Look look;
};

// Plain RGB values; HasLook compares them exactly with the colour of each fragment's foreground
// brush.
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);

// The six ranges and the look each must have; everything else keeps the default look.
const Range kRanges[] = {
    { "Tessarin", { kBlue, true, false } },
    { "Convertion Algorithms:", { std::nullopt, true, true } },
    { "1) Original (ver. 1.0)", { kGreen, false, false } },
    { "2) New & improved (ver. 1.1)", { kGreen, false, false } },
    { "3) Exchange", { kGreen, false, false } },
    { "File locking:", { std::nullopt, true, true } },
};

// The format of every character by its cursor position; paragraph breaks have no entry.
std::map<int, QTextCharFormat> FormatsByPosition(const QTextDocument& document)
{
    // Fragment positions are document cursor positions, in which each paragraph break takes one
    // position, so the keys skip one number at every line end.
    std::map<int, QTextCharFormat> formats;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            for (int i = 0; i < fragment.length(); ++i)
                formats[fragment.position() + i] = fragment.charFormat();
        }
    }
    return formats;
}

// Spells a format out for failure messages: its colour, or "default" when it sets none, then
// weight, italic, underline and strike-out.
QString Describe(const QTextCharFormat& format)
{
    return QStringLiteral("colour %1 weight %2 italic %3 underline %4 strike %5")
        .arg(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color().name()
                                                              : QStringLiteral("default"))
        .arg(format.fontWeight())
        .arg(format.fontItalic())
        .arg(format.fontUnderline())
        .arg(format.fontStrikeOut());
}

bool HasLook(const QTextCharFormat& format, const Look& look)
{
    // A look without a colour passes only if the format sets no foreground at all, so an explicit
    // colour equal to the default still fails.
    const bool colourMatches = look.colour
        ? format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().color() == *look.colour
        : !format.hasProperty(QTextFormat::ForegroundBrush);
    // Weight must be exactly Bold or exactly Normal; any other weight fails both.
    return colourMatches && (format.fontWeight() == (look.bold ? QFont::Bold : QFont::Normal))
        && !format.fontItalic() && format.fontUnderline() == look.underline && !format.fontStrikeOut();
}

} // namespace

class TestHelpPanel : public QObject
{
    Q_OBJECT

private slots:
    void textHasItsEighteenLines();
    void lineEndsInBlank_data();
    void lineEndsInBlank();
    void everyCharacterHasItsLook();
    void caretAtStartWithNothingSelected();
    void homePageAddress_data();
    void homePageAddress();
};

void TestHelpPanel::textHasItsEighteenLines()
{
    const QString text = HelpText();
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 18);
    // 1303 counts every character except line breaks, the same total FormatsByPosition yields for
    // the formatted document.
    QCOMPARE(text.size() - text.count(QLatin1Char('\n')), 1303);
    QVERIFY(!text.endsWith(QLatin1Char('\n')));
    QVERIFY(lines[2].isEmpty());
    QVERIFY(lines[11].isEmpty());
    QVERIFY(lines[0].startsWith(QStringLiteral("Tessarin ")));
    QVERIFY(lines[7].contains(QStringLiteral(" \"header\" ")));
    QVERIFY(lines[8].contains(QStringLiteral(" \"exchange\" ")));
    QVERIFY(lines[6].startsWith(QStringLiteral("2) New & improved ")));
    QVERIFY(!text.contains(QStringLiteral("&&")));
}

void TestHelpPanel::lineEndsInBlank_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("endsInBlank");
    const int lengths[] = { 100, 48, 0, 22, 111, 57, 87, 112, 107, 102, 31, 0, 13, 104, 106, 116, 99, 88 };
    // Lines whose text ends in a blank; every other line must not.
    const QList<int> runOn = { 5, 8, 9, 10, 14, 15, 16, 17 };
    for (int line = 1; line <= 18; ++line)
        QTest::addRow("line %d", line) << line << lengths[line - 1] << runOn.contains(line);
}

void TestHelpPanel::lineEndsInBlank()
{
    QFETCH(int, line);
    QFETCH(int, length);
    QFETCH(bool, endsInBlank);
    // Rows number lines from 1, the list from 0.
    const QString text = HelpText().split(QLatin1Char('\n')).at(line - 1);
    QCOMPARE(text.size(), length);
    QCOMPARE(text.endsWith(QLatin1Char(' ')), endsInBlank);
}

// Walks the whole document once: each character inside one of the six ranges has that range's
// look, every other character (including those right before and after each range) the default.
void TestHelpPanel::everyCharacterHasItsLook()
{
    QTextEdit box;
    FormatHelpText(&box);
    const QTextDocument& document = *box.document();
    QCOMPARE(document.toPlainText(), HelpText());
    QCOMPARE(document.blockCount(), 18);

    std::map<int, Look> expected;
    const QString text = document.toPlainText();
    for (const Range& range : kRanges) {
        // indexOf finds the first occurrence; plain-text indexes equal cursor positions, since
        // each line break counts as one character in both.
        const int start = static_cast<int>(text.indexOf(range.text));
        QVERIFY2(start >= 0, qPrintable(range.text));
        for (int i = 0; i < range.text.size(); ++i)
            expected[start + i] = range.look;
    }
    // The ranges sit where the text says: heads of lines 1, 4, 5, 7, 8 and 13.
    for (int line : { 1, 4, 5, 7, 8, 13 })
        QVERIFY2(expected.count(static_cast<int>(document.findBlockByNumber(line - 1).position())),
            qPrintable(QString::number(line)));

    const auto formats = FormatsByPosition(document);
    // One entry per character other than a line break: 1303, as the text test counts.
    QCOMPARE(static_cast<int>(formats.size()), 1303);
    int formatted = 0;
    for (const auto& [position, format] : formats) {
        const auto it = expected.find(position);
        // A character outside every range must have the default look: no colour, normal weight, no
        // underline.
        const Look look = it != expected.end() ? it->second : Look {};
        formatted += it != expected.end();
        QVERIFY2(HasLook(format, look),
            qPrintable(QStringLiteral("position %1 '%2': %3")
                           .arg(position)
                           .arg(text.at(position))
                           .arg(Describe(format))));
    }
    // 104, the summed lengths of the six range texts, so each range is found once and no two
    // overlap.
    QCOMPARE(formatted, 8 + 22 + 22 + 28 + 11 + 13);
}

void TestHelpPanel::caretAtStartWithNothingSelected()
{
    // A box that already holds formatted text and a selection is reset all the same.
    QTextEdit box;
    // Bold red text with a selection from 2 to 6, all of which the formatting must replace.
    box.setHtml(QStringLiteral("<b style='color:red'>old text</b>"));
    QTextCursor selection(box.document());
    selection.setPosition(2);
    selection.setPosition(6, QTextCursor::KeepAnchor);
    box.setTextCursor(selection);

    FormatHelpText(&box);
    QCOMPARE(box.toPlainText(), HelpText());
    // After formatting, the caret is at the start and nothing is selected.
    QCOMPARE(box.textCursor().position(), 0);
    QVERIFY(!box.textCursor().hasSelection());
    QCOMPARE(box.textCursor().selectedText(), QString());
    const auto formats = FormatsByPosition(*box.document());
    QVERIFY(HasLook(formats.at(9), Look {})); // "is", after the product name
    // Position 1319: 1303 characters and 17 line breaks take positions 0 to 1319, so this is the
    // last one.
    QVERIFY(HasLook(formats.at(1302 + 17), Look {})); // the final full stop
}

void TestHelpPanel::homePageAddress_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("address");
    const QString longest(248, QLatin1Char('a'));
    QTest::newRow("host") << HomePageHost() << QStringLiteral("http://tessarin.example.org");
    // An empty caption leaves the scheme alone.
    QTest::newRow("empty") << QString() << QStringLiteral("http://");
    QTest::newRow("exactly 255") << longest << QStringLiteral("http://") + longest;
    // Five characters too many are cut, so the address stops at 255.
    QTest::newRow("over-long") << longest + QStringLiteral("bcdef") << QStringLiteral("http://") + longest;
}

void TestHelpPanel::homePageAddress()
{
    QFETCH(QString, caption);
    QFETCH(QString, address);
    QCOMPARE(HomePageHost(), QStringLiteral("tessarin.example.org"));
    const QString result = HomePageAddress(caption);
    QCOMPARE(result, address);
    QVERIFY(result.size() <= 255);
}

QTEST_MAIN(TestHelpPanel)
#include "test_helppanel.moc"
