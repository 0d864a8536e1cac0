// How the windows look whatever the desktop: a dark application palette must not reach them.

#include "app/dirsel.h"
#include "app/glyphs.h"
#include "app/helppanel.h"
#include "app/mainunit.h"
#include "app/seams.h"
#include "tests/app/support.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFragment>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>

using tessarin::app::TDirSelect;
using tessarin::app::TMainForm;
namespace app = tessarin::app;

namespace {

// Relative luminance in the WCAG definition: each sRGB channel is linearised, then the channels
// are weighted 0.2126, 0.7152 and 0.0722.
double Luminance(const QColor& colour)
{
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // WCAG contrast ratio; white on black gives 1.05 / 0.05 = 21, and the tests demand at least
    // 4.5.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a desktop with a dark theme hands every application.
QPalette DarkPalette()
{
    QPalette dark;
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        // Only disabled text is grey; every other role has the same colour in all three groups.
        const bool off = group == QPalette::Disabled;
        dark.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(group, QPalette::WindowText, off ? QColor(0x80, 0x80, 0x80) : QColor(0xEE, 0xEE, 0xEE));
        dark.setColor(group, QPalette::Base, QColor(0x23, 0x23, 0x23));
        dark.setColor(group, QPalette::Text, off ? QColor(0x80, 0x80, 0x80) : QColor(0xF0, 0xF0, 0xF0));
        dark.setColor(group, QPalette::Button, QColor(0x40, 0x40, 0x40));
        dark.setColor(group, QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
        dark.setColor(group, QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
        dark.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        dark.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
    }
    return dark;
}

// The colour a widget's surface shows: that of the nearest ancestor (or itself) that paints one.
QColor SurfaceOf(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // A window always paints its background, so the loop stops at the window at the latest;
        // only a null widget reaches the invalid colour.
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    }
    return {};
}

QPalette::ColorGroup GroupOf(const QWidget* widget)
{
    // Enabled widgets are judged by the Active group; the Inactive group is never checked.
    return widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
}

} // namespace

class TestLooks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readableUnderADarkTheme_data();
    void readableUnderADarkTheme();
    void titleBarBlankAtStart();
    void tabEntersTheAlgorithmsAtTheSelectedOne();
    void noControlOnAFrame();
    void longStatusPathKeepsTheFileName();
    void helpLinesUnbroken();
    void glyphsSharpAndGreyed();
    void helpBoxCoversItsWholeRectangle();
    void memoFocusFrameOnlyWithFocus();
    void eyeToggleWholeAndClearOfTheText();

private:
    void verifyCaptions(const QWidget* window);
    void verifyHelpText();

    std::unique_ptr<tessarin::testing::WindowSeamGuard> m_seams;
    std::unique_ptr<TMainForm> m_form;
    TDirSelect* m_dirSelect = nullptr;
    // Restored in cleanup, so the dark palette one test sets does not carry into the next.
    QPalette m_startPalette;
};

void TestLooks::init()
{
    m_seams = std::make_unique<tessarin::testing::WindowSeamGuard>();
    m_startPalette = QApplication::palette();
}

void TestLooks::cleanup()
{
    // Form first, then the seam guard, then the palette the test started with.
    m_form.reset();
    m_seams.reset();
    QApplication::setPalette(m_startPalette);
}

void TestLooks::readableUnderADarkTheme_data()
{
    QTest::addColumn<bool>("darkBeforeStart");
    QTest::newRow("dark desktop at start") << true;
    QTest::newRow("desktop turns dark while the program runs") << false;
}

void TestLooks::verifyCaptions(const QWidget* window)
{
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    QVERIFY(!controls.isEmpty());
    for (const QWidget* control : controls) {
        // The folder dialog is a child of the main window but a window of its own, so its controls
        // are skipped here and checked in their own call.
        if (control->window() != window)
            continue; // the file-open dialog is the desktop's own
        QColor text;
        QColor surface = SurfaceOf(control);
        const QPalette::ColorGroup group = GroupOf(control);
        // Labels, check boxes and radio buttons draw their text in WindowText on the surface
        // behind them.
        if (qobject_cast<const QLabel*>(control) || qobject_cast<const QCheckBox*>(control)
            || qobject_cast<const QRadioButton*>(control)) {
            text = control->palette().color(group, QPalette::WindowText);
        } else if (qobject_cast<const QGroupBox*>(control)) {
            // Group titles are drawn in the text colour, on the surface beneath the box.
            text = control->palette().color(group, QPalette::Text);
            QVERIFY(Contrast(control->palette().color(group, QPalette::WindowText), surface) >= 4.5);
        } else if (qobject_cast<const QPushButton*>(control)) {
            // Push buttons paint their own face: ButtonText is measured against Button, not
            // against the window.
            text = control->palette().color(group, QPalette::ButtonText);
            surface = control->palette().color(group, QPalette::Button);
        } else if (auto* edit = qobject_cast<const QPlainTextEdit*>(control)) {
            text = edit->palette().color(group, QPalette::Text);
            surface = edit->palette().color(group, QPalette::Base);
        } else {
            // Any other kind of control is not checked.
            continue;
        }
        const double contrast = Contrast(text, surface);
        QVERIFY2(contrast >= 4.5,
            qPrintable(QStringLiteral("%1 in %2: %3 on %4 is %5:1")
                           .arg(control->objectName(), control->metaObject()->className(), text.name(),
                               surface.name())
                           .arg(contrast, 0, 'f', 2)));
    }
}

void TestLooks::verifyHelpText()
{
    QTextEdit* help = m_form->RichEdit1;
    // Only the Active group is checked, for the help box's base colour and for its plain text.
    const QColor base = help->palette().color(QPalette::Active, QPalette::Base);
    const QColor plain = help->palette().color(QPalette::Active, QPalette::Text);
    int fragments = 0;
    for (QTextBlock block = help->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QColor text
                = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : plain;
            QVERIFY2(Contrast(text, base) >= 4.5, qPrintable(it.fragment().text()));
            ++fragments;
        }
    }
    // At least seven fragments, so the loop has walked formatted text and not an empty document.
    QVERIFY(fragments >= 7);
}

void TestLooks::readableUnderADarkTheme()
{
    QFETCH(bool, darkBeforeStart);
    // Either set before the window is built, or after it is shown, so that a palette change while
    // it runs is covered too.
    if (darkBeforeStart)
        QApplication::setPalette(DarkPalette());
    m_form = std::make_unique<TMainForm>();
    m_dirSelect = new TDirSelect(m_form.get());
    m_form->setDirSelect(m_dirSelect);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    if (!darkBeforeStart)
        QApplication::setPalette(DarkPalette());

    verifyCaptions(m_form.get());
    verifyCaptions(m_dirSelect);
    verifyHelpText();
    // The panel is a face apart from the white window.
    QVERIFY(m_form->Panel1->palette().color(QPalette::Window) != m_form->palette().color(QPalette::Window));
}

void TestLooks::titleBarBlankAtStart()
{
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // The bar gets a blank, which the desktop shows as it is; an empty one it would fill with
    // the program's name.
    const QString bar = m_form->windowHandle()->title();
    QVERIFY(!bar.isEmpty());
    QVERIFY(bar.trimmed().isEmpty());
    // The caption, the target, stays empty: typing enables nothing.
    QCOMPARE(m_form->windowTitle(), QString());
    m_form->CodeMemo->setFocus();
    QTest::keyClicks(m_form->CodeMemo, QStringLiteral("code"));
    // With no target chosen, typing code leaves Convert disabled.
    QVERIFY(!m_form->ConvBtn->isEnabled());

    // The path the next Open click gets, as the title check that follows confirms.
    app::SetNextFileName(QStringLiteral("/tmp/chosen.txt"));
    QTest::mouseClick(m_form->OpenBtn, Qt::LeftButton);
    QCOMPARE(m_form->windowHandle()->title(), QStringLiteral("/tmp/chosen.txt"));
    // Once a file is chosen, Convert is enabled.
    QVERIFY(m_form->ConvBtn->isEnabled());
}

void TestLooks::tabEntersTheAlgorithmsAtTheSelectedOne()
{
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QWindow* window = m_form->windowHandle();

    m_form->DirSelectBtn->setFocus();
    // Tab from DirSelectBtn enters the exclusive group at its checked button, index 1.
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_form->ConvAlgItems->button(1));
    // Down selects the next item; Tab leaves the group and Shift+Tab comes back to it.
    QTest::keyClick(window, Qt::Key_Down);
    // Down both moves the focus and selects the next button, making the index 2.
    QCOMPARE(m_form->convAlgIndex(), 2);
    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_form->UseFileName);
    QTest::keyClick(window, Qt::Key_Backtab);
    // Shift+Tab comes back to the button now selected, 2, not the 1 it first entered at.
    QCOMPARE(QApplication::focusWidget(), m_form->ConvAlgItems->button(2));
    QTest::keyClick(window, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), m_form->DirSelectBtn);
}

void TestLooks::noControlOnAFrame()
{
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    for (QGroupBox* box : { m_form->ConvAlg, m_form->GroupBox1 }) {
        for (QAbstractButton* row : box->findChildren<QAbstractButton*>()) {
            // Each button must lie within the box's contents rectangle, clear of the frame and
            // title.
            QVERIFY2(box->contentsRect().contains(row->geometry()), qPrintable(row->text()));
            // No button may be squeezed lower than its minimum size hint or 17 pixels.
            QVERIFY(row->height() >= row->minimumSizeHint().height() || row->height() >= 17);
        }
    }
}

void TestLooks::longStatusPathKeepsTheFileName()
{
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const QString folders
        = QStringLiteral("/home/someone/Documents/Accounts/2023/Quarter four/Scanned receipts");
    const QString path = folders + QStringLiteral("/receipt 12.pdf");
    // U+2014, an em dash, sets the counts off from the path.
    const QString counts = QStringLiteral(" \u2014 file 3 of 10, 1.5 kB of 4.0 MB");
    m_form->showBusy();
    m_form->showStatus(("Converting " + path + counts).toStdString());

    // The counts after the path stay whole too.
    const QString shown = m_form->Label1->text();
    QVERIFY2(shown.startsWith(QStringLiteral("Converting /home/")), qPrintable(shown));
    // The file name and the counts after it survive whole; only the folders in the middle are cut.
    QVERIFY2(shown.endsWith(QStringLiteral("/receipt 12.pdf") + counts), qPrintable(shown));
    QVERIFY(shown.contains(QChar(0x2026)));
    // The status label must end before SpeedButton1 starts.
    QVERIFY(m_form->Label1->geometry().right() < m_form->SpeedButton1->x());

    // A short path is shown whole.
    m_form->showStatus("Converting /tmp/a.txt");
    QCOMPARE(m_form->Label1->text(), QStringLiteral("Converting /tmp/a.txt"));
    m_form->showIdle();
}

void TestLooks::helpLinesUnbroken()
{
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // SpeedButton1 shows the help box.
    QTest::mouseClick(m_form->SpeedButton1, Qt::LeftButton);
    QVERIFY(m_form->RichEdit1->isVisible());
    QTextDocument* document = m_form->RichEdit1->document();
    document->documentLayout()->documentSize(); // lays the whole text out
    QCOMPARE(document->blockCount(), 18);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        QVERIFY2(block.layout()->lineCount() == 1, qPrintable(block.text()));
    QCOMPARE(m_form->RichEdit1->font().pixelSize(), 11);
    // No vertical scroll bar: all 18 lines fit.
    QVERIFY(!m_form->RichEdit1->verticalScrollBar()->isVisible());

    // Where no narrow family is at hand, or none fits, the font is drawn narrower until all fit.
    const QFont narrowed = app::HelpFont(m_form->font(), 380);
    for (const QString& line : tessarin::testing::HelpText().split(QLatin1Char('\n')))
        QVERIFY2(QFontMetrics(narrowed).horizontalAdvance(line.trimmed()) <= 380, qPrintable(line));
}

void TestLooks::glyphsSharpAndGreyed()
{
    using app::GlyphKind;
    for (const GlyphKind kind : { GlyphKind::Ok, GlyphKind::Cancel, GlyphKind::Retry, GlyphKind::All,
             GlyphKind::Close, GlyphKind::Eye }) {
        const QIcon icon = app::Glyph(kind);
        // Drawn for both scales, not blown up from the small one.
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
        // At a device pixel ratio of 2, a 16 x 16 request gives 32 x 32 device pixels, drawn at
        // that size.
        const QPixmap sharp = icon.pixmap(QSize(16, 16), 2.0);
        QCOMPARE(sharp.size(), QSize(32, 32));
        const QImage greyed = icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled).toImage();
        int seen = 0;
        for (int y = 0; y < greyed.height(); ++y) {
            for (int x = 0; x < greyed.width(); ++x) {
                const QRgb pixel = greyed.pixel(x, y);
                if (qAlpha(pixel) == 0)
                    continue;
                ++seen;
                // Greyed means every visible pixel has equal red, green and blue.
                QVERIFY(qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel));
            }
        }
        // More than ten visible pixels, so a blank icon cannot pass as greyed.
        QVERIFY(seen > 10);
    }
}

// Drawn as the box draws itself, without the window's background behind it: every pixel left
// unpainted would let what lies under the box show through.
void TestLooks::helpBoxCoversItsWholeRectangle()
{
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QTest::mouseClick(m_form->SpeedButton1, Qt::LeftButton);
    QTextEdit* help = m_form->RichEdit1;
    QVERIFY(help->isVisible());
    const qreal ratio = help->devicePixelRatioF();
    QImage drawn(help->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(ratio);
    // Starts fully transparent, so any pixel the box leaves unpainted keeps alpha 0 and fails the
    // check.
    drawn.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground: only what the box paints itself lands in the
    // image.
    help->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            QVERIFY2(qAlpha(drawn.pixel(x, y)) == 255, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
}

void TestLooks::memoFocusFrameOnlyWithFocus()
{
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QPlainTextEdit* memo = m_form->CodeMemo;
    // The focus frame must be drawn in the palette's Highlight colour.
    const QColor highlight = memo->palette().color(QPalette::Highlight);
    // A pixel of the frame's outer line and one of its inner line, halfway down the left edge.
    auto frameColours = [memo] {
        const QImage image = memo->grab().toImage();
        const int y = image.height() / 2;
        // The ring is taken as one or two logical pixels, whatever frameWidth reports.
        const int ring = std::clamp(memo->frameWidth(), 1, 2);
        // Device index of the ring's innermost column: a 2-pixel ring at ratio 1 gives 1, and at
        // ratio 2 gives 3.
        const int inner = static_cast<int>(std::lround(ring * memo->devicePixelRatioF())) - 1;
        return std::pair { image.pixelColor(0, y), image.pixelColor(inner, y) };
    };

    QVERIFY(memo->hasFocus());
    const auto [outer, inner] = frameColours();
    QCOMPARE(outer, highlight);
    QCOMPARE(inner, highlight);

    // Moving focus to Exit must take both lines of the frame off the highlight colour.
    m_form->ExitBtn->setFocus();
    QVERIFY(!memo->hasFocus());
    const auto [outerWithout, innerWithout] = frameColours();
    QVERIFY(outerWithout != highlight);
    QVERIFY(innerWithout != highlight);
}

void TestLooks::eyeToggleWholeAndClearOfTheText()
{
    m_form = std::make_unique<TMainForm>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QPlainTextEdit* memo = m_form->CodeMemo;
    const QRect eye = m_form->ShowCodeBtn->geometry();
    QVERIFY2(eye.width() >= 16 && eye.height() >= 16,
        qPrintable(QStringLiteral("%1x%2").arg(eye.width()).arg(eye.height())));
    // The eye lies within the memo's contents rectangle, yet off the text viewport and off the
    // scroll bar.
    QVERIFY(memo->contentsRect().contains(eye));
    QVERIFY(!eye.intersects(memo->viewport()->geometry()));
    QScrollBar* bar = memo->verticalScrollBar();
    // The scroll bar's rectangle in the memo's own coordinates, the same ones as the button's
    // geometry.
    const QRect barInMemo(bar->mapTo(memo, QPoint()), bar->size());
    QVERIFY(!eye.intersects(barInMemo));
    // Its focus box is drawn around the whole icon.
    QVERIFY(m_form->ShowCodeBtn->iconSize().width() < eye.width());
    QVERIFY(m_form->ShowCodeBtn->iconSize().height() < eye.height());
}

QTEST_MAIN(TestLooks)
#include "test_looks.moc"
