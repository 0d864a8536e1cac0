// The "?" toggle with the help box, and the about panel's link, driven through the real main
// window: clicks and mouse moves go through the window system of the offscreen platform.
#include "app/helppanel.h"
#include "app/mainunit.h"
#include "app/seams.h"
#include "fileio/qz95_io.h"
#include "tests/app/support.h"

#include <QCheckBox>
#include <QCursor>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

using namespace tessarin;
using namespace tessarin::app;
using namespace tessarin::testing;

namespace {

// The window's controls, found by the names the window gives them; widgets Qt makes inside a
// control carry Qt's own names or none, and the file dialog is a window of its own.
QList<QWidget*> Controls(const TMainForm& form)
{
    QList<QWidget*> controls;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && widget->window() == &form)
            controls << widget;
    }
    return controls;
}

// The named control that holds a widget: the widget itself or its nearest named ancestor.
QString OwnerOf(const TMainForm& form, const QWidget* widget)
{
    const QList<QWidget*> controls = Controls(form);
    for (const QWidget* w = widget; w && w != &form; w = w->parentWidget()) {
        if (controls.contains(w))
            return w->objectName();
    }
    return widget ? QStringLiteral("window") : QStringLiteral("none");
}

// The control that a point of the window shows.
QString ControlAt(const TMainForm& form, QPoint point)
{
    return OwnerOf(form, form.childAt(point) ? form.childAt(point) : &form);
}

QPoint CentreOf(const TMainForm& form, const QWidget* control)
{
    return control->mapTo(&form, control->rect().center());
}

// What the user sees: which controls show, and which control is on top at each one's centre.
QStringList Look(const TMainForm& form)
{
    QStringList look;
    for (const QWidget* control : Controls(form)) {
        look << control->objectName()
                + (control->isVisible()
                        ? QStringLiteral(" shown, top: ") + ControlAt(form, CentreOf(form, control))
                        : QStringLiteral(" hidden"));
    }
    look << QStringLiteral("? down: %1").arg(form.SpeedButton1->isChecked());
    look << QStringLiteral("caption: ") + form.windowTitle();
    look << QStringLiteral("focus: ") + OwnerOf(form, form.focusWidget());
    return look;
}

} // namespace

class TestAboutPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void twoClicksOnHelpReturnToStartLook();
    void helpCoversAllButStatusProgressHelpAndExit();
    void pressReleasedOutsideHelpButtonChangesNothing();
    void linkUnderlinesUnderMouseOnly();
    void linkClickHandsAddressToOpener_data();
    void linkClickHandsAddressToOpener();

private:
    void moveMouseTo(const QWidget* widget, QPoint point);

    std::unique_ptr<tessarin::testing::WindowSeamGuard> seams_;
    std::unique_ptr<TMainForm> form_;
};

void TestAboutPanel::init()
{
    seams_ = std::make_unique<tessarin::testing::WindowSeamGuard>();
    form_ = std::make_unique<TMainForm>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestAboutPanel::cleanup()
{
    form_.reset();
    seams_.reset();
}

// A mouse move through the platform: the offscreen cursor delivers it to whatever widget lies
// under the point, as a real pointer would.
void TestAboutPanel::moveMouseTo(const QWidget* widget, QPoint point)
{
    QCursor::setPos(widget->mapToGlobal(point));
    QCoreApplication::processEvents();
}

void TestAboutPanel::twoClicksOnHelpReturnToStartLook()
{
    const QStringList start = Look(*form_);
    QVERIFY(!form_->RichEdit1->isVisible());
    QVERIFY(!form_->SpeedButton1->isChecked());

    QTest::mouseClick(form_->SpeedButton1, Qt::LeftButton);
    QVERIFY(form_->SpeedButton1->isChecked());
    QVERIFY(form_->RichEdit1->isVisible());
    QVERIFY(Look(*form_) != start);
    // Shown for the first time: the caret is at the start and nothing is selected.
    QCOMPARE(form_->RichEdit1->textCursor().position(), 0);
    QVERIFY(!form_->RichEdit1->textCursor().hasSelection());
    QCOMPARE(form_->RichEdit1->toPlainText(), HelpText());

    QTest::mouseClick(form_->SpeedButton1, Qt::LeftButton);
    QVERIFY(!form_->SpeedButton1->isChecked());
    QCOMPARE(Look(*form_), start);
}

void TestAboutPanel::helpCoversAllButStatusProgressHelpAndExit()
{
    // The status line and the progress bar show only during a run; show them as a run would, so
    // that their place in the stacking can be seen.
    form_->Label1->show();
    form_->CodeProgress->show();
    QTest::mouseClick(form_->SpeedButton1, Qt::LeftButton);
    QVERIFY(form_->RichEdit1->isVisible());

    const QStringList uncovered = { "Label1", "CodeProgress", "SpeedButton1", "ExitBtn" };
    const QList<QWidget*> controls = Controls(*form_);
    QVERIFY(controls.contains(form_->CodeMemo) && controls.contains(form_->Label5));
    for (const QWidget* control : controls) {
        // Stop shows only during a run, in Exit's place.
        if (control == form_->RichEdit1 || control == form_->StopBtn)
            continue;
        const QString name = control->objectName();
        const QString top = ControlAt(*form_, CentreOf(*form_, control));
        const QString wanted = uncovered.contains(name) ? name : QStringLiteral("RichEdit1");
        QVERIFY2(top == wanted, qPrintable(name + QStringLiteral(": ") + top));
    }
}

// A press that ends outside "?" is no click: the help stays as it was.
void TestAboutPanel::pressReleasedOutsideHelpButtonChangesNothing()
{
    QTest::mousePress(form_->SpeedButton1, Qt::LeftButton);
    QTest::mouseRelease(form_->SpeedButton1, Qt::LeftButton, {}, QPoint(-20, -20));
    QVERIFY(!form_->SpeedButton1->isChecked());
    QVERIFY(!form_->RichEdit1->isVisible());
}

void TestAboutPanel::linkUnderlinesUnderMouseOnly()
{
    QLabel* link = form_->Label5;
    QFrame* panel = form_->Panel1;
    const QFont plain = link->font();
    QFont underlined = plain;
    underlined.setUnderline(true);
    const QPalette palette = link->palette();
    QVERIFY(!plain.underline());

    // A point of the panel's own surface, clear of its three labels.
    const QPoint surface(4, panel->height() - 3);
    QVERIFY(!panel->childAt(surface));

    moveMouseTo(panel, surface);
    QCOMPARE(link->font(), plain);

    moveMouseTo(link, link->rect().center());
    QCOMPARE(link->font(), underlined);
    moveMouseTo(link, link->rect().center() + QPoint(1, 0));
    QCOMPARE(link->font(), underlined);

    // Over the other labels nothing happens, and leaving the panel without crossing its own
    // surface keeps the underline too.
    moveMouseTo(form_->Label3, form_->Label3->rect().center());
    QCOMPARE(link->font(), underlined);
    moveMouseTo(form_->Label4, form_->Label4->rect().center());
    QCOMPARE(link->font(), underlined);
    moveMouseTo(form_.get(), QPoint(300, 380));
    QCOMPARE(link->font(), underlined);

    moveMouseTo(panel, surface);
    QCOMPARE(link->font(), plain);
    QCOMPARE(link->palette(), palette);
}

void TestAboutPanel::linkClickHandsAddressToOpener_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("address");
    const QString long248(248, QLatin1Char('x'));
    QTest::newRow("home page") << HomePageHost() << QStringLiteral("http://tessarin.example.org");
    QTest::newRow("over-long caption")
        << long248 + QStringLiteral("-cut-off") << QStringLiteral("http://") + long248;
}

void TestAboutPanel::linkClickHandsAddressToOpener()
{
    QFETCH(QString, caption);
    QFETCH(QString, address);
    struct Call
    {
        std::string document;
        std::string parameters;
    };
    std::vector<Call> calls;
    // The opener fails, as it does without a browser: still nothing may be shown.
    fileio::SetShellOpenFunction([&calls](const std::string& document, const std::string& parameters) {
        calls.push_back({ document, parameters });
        return 0;
    });
    QStringList messages;
    SetErrorMessageSink([&messages](const QString& message) { messages << message; });

    form_->Label5->setText(caption);
    QTest::mouseClick(form_->Label5, Qt::LeftButton, {}, QPoint(2, form_->Label5->height() / 2));

    QCOMPARE(static_cast<int>(calls.size()), 1);
    QCOMPARE(QString::fromStdString(calls[0].document), address);
    QVERIFY(calls[0].document.size() <= 255);
    QCOMPARE(calls[0].parameters, std::string());
    QVERIFY(messages.isEmpty());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

QTEST_MAIN(TestAboutPanel)
#include "test_aboutpanel.moc"
