// The main window driven as a person would: clicks, typing and keys on the real controls. The
// file-open dialog, the folder dialog's answer and the error box are answered through the seams.

#include "app/codememo.h"
#include "app/dirsel.h"
#include "app/mainunit.h"
#include "app/seams.h"
#include "engine/conversionrun.h"
#include "fileio/filelayer.h"
#include "tests/app/support.h"
#include "tests/support/runviews.h"
#include "tests/support/seams.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <random>

using tessarin::app::TDirSelect;
using tessarin::app::TMainForm;
namespace app = tessarin::app;
namespace engine = tessarin::engine;
namespace fileio = tessarin::fileio;
using tessarin::testing::DenyOpen;
using tessarin::testing::OnOpen;
using tessarin::testing::RandomByteArray;
using tessarin::testing::ReadByteArray;
using tessarin::testing::ShowMainWindow;
using tessarin::testing::SilentView;
using tessarin::testing::TempHome;
using tessarin::testing::WindowSeamGuard;
using tessarin::testing::WriteByteArray;

namespace {

// Every file left in the tree whose name marks it as a run's temporary copy.
QStringList TemporaryFiles(const QString& folder)
{
    // Walks one folder level at a time and recurses into each subfolder, so a leftover copy
    // anywhere below the test folder is found; an empty result is what the tests compare against
    // after every run.
    QStringList found;
    // Hidden keeps hidden entries in the walk, and NoDotAndDotDot keeps the recursion from
    // re-entering the folder itself or its parent.
    const QDir::Filters all = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden;
    // Only file names are matched against the prefix; folders are descended into but never
    // reported themselves.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(all)) {
        if (entry.isDir())
            found += TemporaryFiles(entry.filePath());
        else if (entry.fileName().startsWith(QLatin1String(fileio::kTempPrefix)))
            found += entry.filePath();
    }
    return found;
}

// A read that throws something no one expects, after the window has turned busy.
class ThrowOnRead : public fileio::ForwardingFileLayer
{
public:
    // Throws an int, which is not derived from std::exception; the test that uses it still expects
    // one error message and an idle window, so whatever catches it has to accept any exception
    // type.
    fileio::Status read(fileio::NativeHandle, void*, std::size_t, std::size_t&) override { throw 42; }

private:
    // Built with the object itself, so this layer is held by the scoped member for exactly the
    // lifetime of a ThrowOnRead; a test keeps one as a local across the Convert click.
    fileio::ScopedFileLayer m_installed { *this };
};

} // namespace

// Qt Test runs each private slot as a test function, a slot with the _data suffix supplies its
// rows, and init and cleanup wrap every function and every row.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Gives each test a fresh folder, seam guard, message sink and an active main window, so no
    // state carries over between rows.
    void init();
    // Tears down in an order where nothing still in use is destroyed first: the open hook, then
    // the window, then the seams, then the folder.
    void cleanup();

    void initialState();
    void targetAndEnableRule_data();
    void targetAndEnableRule();
    void commandKeys_data();
    void commandKeys();
    void codeBytes_data();
    void codeBytes();
    void typedLineBreaksReachTheRunAsCrLf();
    void convertAndDeconvertFolder_data();
    void convertAndDeconvertFolder();
    void wholeCaptionReachesTheRun();
    void inputGivenDuringARunIsDropped();
    void failureIsShownAndWindowIdle();
    void unexpectedExceptionIsCaught();
    void abortRetryPrompt_data();
    void abortRetryPrompt();
    void pauseLetsEventsThrough();
    void exitClosesTheWindow();
    void helpTakesTheKeysWhileShown();
    void f1TogglesTheHelp();
    void focusAfterARun_data();
    void focusAfterARun();
    void stopLeavesAWholePrefixConverted();
    void closeDuringARunStopsThenCloses();
    void closeDuringThePromptAnswersAbort();
    void retriesShowInTheStatusLine();

private:
    // Interprets a small step language so the enable-rule rows can describe user actions as plain
    // strings; the words are listed above its definition.
    void runSteps(const QStringList& steps);
    // Answers the next file dialog with path and clicks Select File, as a user picking that file
    // would.
    void chooseFile(const QString& path);
    // Preselects folder in the folder dialog, has it accepted and clicks Select Folder.
    void chooseFolder(const QString& folder);
    // Clicks near the left edge of the button, where the indicator is, since a click further right
    // on a wide box may not toggle it.
    void clickButton(QAbstractButton* button);
    // Gives the memo the focus and types text key by key, so it goes through the memo's key
    // handling.
    void typeCode(const QString& text);
    // Clicks Convert and, asked for the masked code once more, types the same code.
    void clickConvert();
    // Checks that the idle controls show and the busy ones are hidden, with the normal arrow
    // cursor.
    void verifyIdleLook();
    // Five files of 3000 bytes, 1.bin to 5.bin, in the test folder; their contents.
    QList<QByteArray> makeFiveFiles();
    // Runs action on the GUI thread, from the run's worker, while the worker waits for it: the
    // moment a run opens the file named name.
    void onOpenDuringTheRun(const QString& name, std::function<void()> action);

    // Redirects the home folder for the whole test object, so an error log never lands in the real
    // one.
    TempHome m_home; // where a run that meets an I/O failure may write the error log
    // Held in a unique_ptr so init and cleanup can create and drop it per test.
    std::unique_ptr<WindowSeamGuard> m_seams;
    // A new temporary folder per test; resetting it in cleanup removes its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainForm> m_form;
    // Filled by ShowMainWindow along with the form; a plain pointer because the form side holds
    // the dialog.
    TDirSelect* m_dirSelect = nullptr;
    // Every text the error sink receives during the current test, cleared in init.
    QStringList m_messages;
    // Optional hook on a file open; only the run-interruption tests set it.
    std::unique_ptr<OnOpen> m_onOpen;
};

void TestMainWindow::init()
{
    // The folder comes first, since everything later may write into it.
    m_dir = std::make_unique<QTemporaryDir>();
    // QVERIFY returns from init on failure, so a test never runs without its folder.
    QVERIFY(m_dir->isValid());
    m_seams = std::make_unique<WindowSeamGuard>();
    m_messages.clear();
    // Error boxes are routed into m_messages, so a failure shows up as a list entry rather than a
    // modal box that would block the test.
    app::SetErrorMessageSink([this](const QString& message) { m_messages << message; });

    // ShowMainWindow also sets m_dirSelect through its reference argument.
    m_form = ShowMainWindow(m_dirSelect);
    // Waiting for activation makes later focus checks and key clicks land in this window.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestMainWindow::cleanup()
{
    // The hook's callback calls into m_form, so it is dropped before the form is destroyed.
    m_onOpen.reset();
    // The form goes before the seams, so it never runs without them in place.
    m_form.reset();
    m_seams.reset();
    m_dir.reset();
}

void TestMainWindow::chooseFile(const QString& path)
{
    // Sets what the file dialog seam returns for the next Select File click.
    app::SetNextFileName(path);
    QTest::mouseClick(m_form->OpenBtn, Qt::LeftButton);
}

void TestMainWindow::chooseFolder(const QString& folder)
{
    // Chosen in the dialog before it opens, so the accepted answer returns this folder.
    m_dirSelect->setCurrentFolder(folder);
    // The dialog's exec is answered Accepted through the seam instead of waiting for a user.
    app::SetNextAnswer(QDialog::Accepted);
    QTest::mouseClick(m_form->DirSelectBtn, Qt::LeftButton);
}

void TestMainWindow::clickButton(QAbstractButton* button)
{
    // On the indicator: the rest of a wide check box or radio button is not part of its click area.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

void TestMainWindow::typeCode(const QString& text)
{
    // The focus is set first so the memo behaves as it would when a person types into it.
    m_form->CodeMemo->setFocus();
    QTest::keyClicks(m_form->CodeMemo, text);
}

void TestMainWindow::clickConvert()
{
    // Convert asks for the code a second time; the seam is answered with the memo's current code
    // so the two match and the run starts.
    app::SetNextCodeAgain(m_form->CodeMemo->code());
    QTest::mouseClick(m_form->ConvBtn, Qt::LeftButton);
}

void TestMainWindow::verifyIdleLook()
{
    // All five command buttons must show again once the window is idle; the object name in the
    // message tells which one did not.
    for (QWidget* button : std::initializer_list<QWidget*> {
             m_form->OpenBtn, m_form->DirSelectBtn, m_form->ConvBtn, m_form->DeConvBtn, m_form->ExitBtn })
        QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
    QVERIFY(!m_form->Label1->isVisible());
    QVERIFY(!m_form->CodeProgress->isVisible());
    // The busy look uses the wait cursor, so the arrow here shows the busy state has ended.
    QCOMPARE(m_form->cursor().shape(), Qt::ArrowCursor);
}

// Steps: "type:TEXT", "enter", "backspace" in the memo; "file" (Select File confirmed with
// target.txt), "cancelFile"; "folder" (Select Folder confirmed with the test folder), "root",
// "cancelFolder"; "fileBox", "folderBox" (a click on a locking box).
void TestMainWindow::runSteps(const QStringList& steps)
{
    // Steps run in order, and later steps see the state earlier ones left, so the same steps in
    // another order can give another result.
    for (const QString& step : steps) {
        if (step.startsWith(QLatin1String("type:"))) {
            // mid(5) removes the five characters of "type:", so "type:abc" types abc.
            typeCode(step.mid(5));
        } else if (step == QLatin1String("enter")) {
            m_form->CodeMemo->setFocus();
            QTest::keyClick(m_form->CodeMemo, Qt::Key_Return);
        } else if (step == QLatin1String("backspace")) {
            m_form->CodeMemo->setFocus();
            QTest::keyClick(m_form->CodeMemo, Qt::Key_Backspace);
        } else if (step == QLatin1String("file")) {
            chooseFile(m_dir->filePath(QStringLiteral("target.txt")));
        } else if (step == QLatin1String("cancelFile")) {
            // An empty answer makes the file dialog behave as cancelled.
            app::SetNextFileName(std::nullopt);
            QTest::mouseClick(m_form->OpenBtn, Qt::LeftButton);
        } else if (step == QLatin1String("folder")) {
            chooseFolder(m_dir->path());
        } else if (step == QLatin1String("root")) {
            chooseFolder(QStringLiteral("/"));
        } else if (step == QLatin1String("cancelFolder")) {
            app::SetNextAnswer(QDialog::Rejected);
            QTest::mouseClick(m_form->DirSelectBtn, Qt::LeftButton);
        } else if (step == QLatin1String("fileBox")) {
            clickButton(m_form->UseFileName);
        } else if (step == QLatin1String("folderBox")) {
            clickButton(m_form->UseFolderName);
        } else {
            // An unknown word fails the row at once instead of being skipped.
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
}

void TestMainWindow::initialState()
{
    QCOMPARE(m_form->windowTitle(), QString());
    // The fixed size: minimum and maximum are equal, so the window cannot be resized.
    QCOMPARE(m_form->size(), QSize(536, 421));
    QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
    QVERIFY(m_form->CodeMemo->toPlainText().isEmpty());
    // The memo holds the focus when the window opens, so typing starts there.
    QCOMPARE(QApplication::focusWidget(), m_form->CodeMemo);
    // With no code and no target, Convert and Deconvert both start disabled.
    QVERIFY(!m_form->ConvBtn->isEnabled());
    QVERIFY(!m_form->DeConvBtn->isEnabled());
    QVERIFY(m_form->OpenBtn->isEnabled());
    QVERIFY(m_form->DirSelectBtn->isEnabled());
    QVERIFY(m_form->ExitBtn->isEnabled());
    // Index 1 is the second algorithm button, the one selected by default.
    QCOMPARE(m_form->convAlgIndex(), 1);
    QVERIFY(!m_form->UseFileName->isChecked());
    QVERIFY(!m_form->UseFolderName->isChecked());
    QVERIFY(!m_form->Label1->isVisible());
    QVERIFY(!m_form->CodeProgress->isVisible());
    QVERIFY(!m_form->RichEdit1->isVisible());
    // The help toggle starts unchecked, and the help text is hidden.
    QVERIFY(!m_form->SpeedButton1->isChecked());
    QCOMPARE(m_form->SpeedButton1->focusPolicy(), Qt::NoFocus);
    // A typed name of a file that does not exist yet is accepted.
    QCOMPARE(m_form->OpenDialog1->fileMode(), QFileDialog::AnyFile);

    QVERIFY(!m_dirSelect->isVisible());
    // Subfolders are included by default.
    QVERIFY(m_dirSelect->CheckBox1->isChecked());
    // The folder dialog starts at the process's current folder.
    QCOMPARE(m_dirSelect->currentFolder(), QDir::currentPath());

    // In Qt button text "&&" shows one literal ampersand.
    QCOMPARE(m_form->ConvAlgItems->button(1)->text(), QStringLiteral("New && Improved (ver. 1.1)"));
    QCOMPARE(m_form->OpenBtn->toolTip(), QStringLiteral("Click here to select a file for convertion"));
}

void TestMainWindow::targetAndEnableRule_data()
{
    // Each row lists steps, whether Convert and Deconvert end enabled, and a key for the expected
    // window title.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("caption"); // "", "file", "folder" or "root"

    QTest::newRow("typing without a target") << QStringList { "type:abc" } << false << "";
    QTest::newRow("code, then a file") << QStringList { "type:abc", "file" } << true << "file";
    QTest::newRow("a file, then code") << QStringList { "file", "type:abc" } << true << "file";
    // Backspace removes the only typed character, so the code is empty again and both buttons turn
    // off.
    QTest::newRow("code erased again") << QStringList { "file", "type:a", "backspace" } << false << "file";
    // A single line break already counts as a code.
    QTest::newRow("line breaks only are a code") << QStringList { "file", "enter" } << true << "file";
    // Ticking a box and choosing a file without any code leaves the buttons off, and unticking it
    // changes nothing.
    QTest::newRow("box ticked, then a file: first form")
        << QStringList { "fileBox", "file" } << false << "file";
    QTest::newRow("then that box unticked")
        << QStringList { "fileBox", "file", "fileBox" } << false << "file";
    // Ticking the other box then enables them, with still no code typed.
    QTest::newRow("then the other box ticked")
        << QStringList { "fileBox", "file", "folderBox" } << true << "file";
    QTest::newRow("folder chosen applies the second form")
        << QStringList { "type:abc", "folder" } << true << "folder";
    // After a folder, a ticked box enables the buttons even with no code; with no box and no code
    // they stay off.
    QTest::newRow("folder chosen with a box ticked and no code")
        << QStringList { "fileBox", "folder" } << true << "folder";
    QTest::newRow("folder chosen without a code") << QStringList { "folder" } << false << "folder";
    QTest::newRow("root folder") << QStringList { "type:abc", "root", "type:d" } << true << "root";
    QTest::newRow("folder, then an edit")
        << QStringList { "type:abc", "folder", "type:d" } << true << "folder";
    QTest::newRow("folder, then a box click")
        << QStringList { "type:abc", "folder", "fileBox" } << true << "folder";
    QTest::newRow("folder, then Select File cancelled")
        << QStringList { "type:abc", "folder", "cancelFile" } << true << "folder";
    // A cancelled Select File leaves the folder as target but reruns the enable check, which turns
    // off with an empty code and the box state left by these clicks.
    QTest::newRow("cancelled Select File disables with an empty code")
        << QStringList { "folderBox", "folder", "fileBox", "cancelFile" } << false << "folder";
    // Cancelling Select File with nothing chosen before leaves no target, so the code alone does
    // not enable.
    QTest::newRow("cancelled Select File without a target")
        << QStringList { "type:abc", "cancelFile" } << false << "";
    QTest::newRow("cancelled folder dialog changes nothing")
        << QStringList { "type:abc", "file", "cancelFolder" } << true << "file";
    // A cancelled folder dialog sets no target, so typing afterwards does not enable.
    QTest::newRow("cancelled folder dialog keeps no target")
        << QStringList { "cancelFolder", "type:a" } << false << "";
}

// Runs one row's steps and checks both command buttons and the window title.
void TestMainWindow::targetAndEnableRule()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, enabled);
    QFETCH(QString, caption);

    runSteps(steps);
    QCOMPARE(m_form->ConvBtn->isEnabled(), enabled);
    // Convert and Deconvert follow one rule, so both are compared with the same expected value.
    QCOMPARE(m_form->DeConvBtn->isEnabled(), enabled);

    QString expected;
    if (caption == QLatin1String("file"))
        expected = m_dir->filePath(QStringLiteral("target.txt"));
    else if (caption == QLatin1String("folder"))
        expected = m_dir->path() + QStringLiteral("/*.*");
    else if (caption == QLatin1String("root"))
        expected = QStringLiteral("//*.*");
    QCOMPARE(m_form->windowTitle(), expected);
}

void TestMainWindow::commandKeys_data()
{
    // Rows cover the window's state, the focused control, the key with its modifiers and which
    // button the key should click.
    QTest::addColumn<QString>("setup"); // "ready", "noTarget" or "busy"
    QTest::addColumn<QString>("focus"); // "memo", "box", "radio", "openBtn"
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("clicked"); // "convert", "deconvert", "open" or "none"

    // Stored as int because the row columns are ints.
    const int none = Qt::NoModifier;
    // In the memo Enter adds a line break (checked below) and Escape does nothing.
    QTest::newRow("Enter in the memo") << "ready"
                                       << "memo" << int(Qt::Key_Return) << none << "none";
    QTest::newRow("Escape in the memo") << "ready"
                                        << "memo" << int(Qt::Key_Escape) << none << "none";
    // Outside the memo Enter clicks Convert and Escape clicks Deconvert; keypad Enter counts as
    // Enter.
    QTest::newRow("Enter on a check box") << "ready"
                                          << "box" << int(Qt::Key_Return) << none << "convert";
    QTest::newRow("keypad Enter on a check box")
        << "ready"
        << "box" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "convert";
    QTest::newRow("Escape on a check box") << "ready"
                                           << "box" << int(Qt::Key_Escape) << none << "deconvert";
    QTest::newRow("Enter on the radio group") << "ready"
                                              << "radio" << int(Qt::Key_Return) << none << "convert";
    QTest::newRow("Escape on the radio group") << "ready"
                                               << "radio" << int(Qt::Key_Escape) << none << "deconvert";
    // On Select File Enter clicks that button itself, while Escape still goes to Deconvert.
    QTest::newRow("Enter on another button") << "ready"
                                             << "openBtn" << int(Qt::Key_Return) << none << "open";
    QTest::newRow("Escape on another button") << "ready"
                                              << "openBtn" << int(Qt::Key_Escape) << none << "deconvert";
    // Any of Shift, Ctrl or Alt stops the key from clicking anything.
    QTest::newRow("Shift+Enter") << "ready"
                                 << "box" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "none";
    QTest::newRow("Ctrl+Escape") << "ready"
                                 << "box" << int(Qt::Key_Escape) << int(Qt::ControlModifier) << "none";
    QTest::newRow("Alt+Enter on a button")
        << "ready"
        << "openBtn" << int(Qt::Key_Return) << int(Qt::AltModifier) << "none";
    // Without a target Convert is disabled, so Enter clicks nothing.
    QTest::newRow("Enter with Convert disabled") << "noTarget"
                                                 << "box" << int(Qt::Key_Return) << none << "none";
    // During a run Deconvert is hidden, so Escape clicks nothing.
    QTest::newRow("Escape with Deconvert hidden") << "busy"
                                                  << "box" << int(Qt::Key_Escape) << none << "none";
}

void TestMainWindow::commandKeys()
{
    QFETCH(QString, setup);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, clicked);

    // Every row starts with the code "k", so only the target and busy state differ between setups.
    typeCode(QStringLiteral("k"));
    if (setup != QLatin1String("noTarget"))
        chooseFile(m_dir->filePath(QStringLiteral("missing.txt"))); // a run on it does nothing
    if (setup == QLatin1String("busy"))
        m_form->showBusy();
    // Confirms the setup before the key is pressed, so a wrong setup is not mistaken for a
    // key-handling result.
    QCOMPARE(m_form->ConvBtn->isEnabled(), setup != QLatin1String("noTarget"));
    app::SetNextFileName(std::nullopt); // Select File, if clicked, is cancelled
    app::SetNextCodeAgain(QStringLiteral("k")); // Convert, if clicked, is confirmed

    // The memo is the default; the other keys pick a check box, the third algorithm button or
    // Select File.
    QWidget* target = m_form->CodeMemo;
    if (focus == QLatin1String("box"))
        target = m_form->UseFileName;
    else if (focus == QLatin1String("radio"))
        target = m_form->ConvAlgItems->button(2);
    else if (focus == QLatin1String("openBtn"))
        target = m_form->OpenBtn;
    target->setFocus();
    // setFocus fails silently on a hidden or disabled widget, so the focus is checked before the
    // key is sent.
    QCOMPARE(QApplication::focusWidget(), target);

    // Spies count clicked signals, so a key that clicks is told apart from one that only changes
    // state.
    QSignalSpy convert(m_form->ConvBtn, &QPushButton::clicked);
    QSignalSpy deconvert(m_form->DeConvBtn, &QPushButton::clicked);
    QSignalSpy open(m_form->OpenBtn, &QPushButton::clicked);
    const QString memoBefore = m_form->CodeMemo->toPlainText();
    // The int columns are cast back to Qt's key and modifier types.
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(convert.count(), clicked == QLatin1String("convert") ? 1 : 0);
    QCOMPARE(deconvert.count(), clicked == QLatin1String("deconvert") ? 1 : 0);
    QCOMPARE(open.count(), clicked == QLatin1String("open") ? 1 : 0);
    // Only Enter in the memo edits the text: exactly one line feed appended.
    if (focus == QLatin1String("memo") && key == Qt::Key_Return)
        QCOMPARE(m_form->CodeMemo->toPlainText(), memoBefore + QLatin1Char('\n'));
    // The runs these keys start are on a file that does not exist and must show no error.
    QVERIFY(m_messages.isEmpty());
}

void TestMainWindow::codeBytes_data()
{
    // Each row pairs memo text with the bytes the run receives as its code.
    QTest::addColumn<QString>("memoText");
    QTest::addColumn<QByteArray>("code");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("one line") << QStringLiteral("abc") << QByteArray("abc");
    // U+2029 and U+2028, the two Unicode break characters, each become CR LF.
    QTest::newRow("paragraph break") << QStringLiteral("a\u2029b") << QByteArray("a\r\nb");
    QTest::newRow("line break within a paragraph") << QStringLiteral("a\u2028b") << QByteArray("a\r\nb");
    QTest::newRow("line breaks only") << QStringLiteral("\u2029\u2029") << QByteArray("\r\n\r\n");
    // A pasted CR LF stays one break, while a lone LF or CR each become CR LF, so every break ends
    // up as the same two bytes.
    QTest::newRow("pasted CR LF stays one break")
        << QStringLiteral("a\r\nb\nc\rd") << QByteArray("a\r\nb\r\nc\r\nd");
    // Text is encoded as UTF-8: é becomes C3 A9 and Ж becomes D0 96.
    QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("\u00e9\u0416") << QByteArray("\xc3\xa9\xd0\x96");
    // The literal is split because "\xa0b" would read as one longer hex escape and swallow the b.
    QTest::newRow("no-break space kept") << QStringLiteral("a\u00a0b")
                                         << QByteArray("a\xc2\xa0"
                                                       "b");
}

void TestMainWindow::codeBytes()
{
    QFETCH(QString, memoText);
    QFETCH(QByteArray, code);
    // Compares the conversion alone, without the window.
    QCOMPARE(tessarin::testing::CodeBytes(memoText), code);
}

// Types three lines with two different kinds of break and checks the run got CR LF for both.
void TestMainWindow::typedLineBreaksReachTheRunAsCrLf()
{
    const QString path = m_dir->filePath(QStringLiteral("letter.txt"));
    const QByteArray original = RandomByteArray(777, 7);
    WriteByteArray(path, original);

    typeCode(QStringLiteral("first"));
    QTest::keyClick(m_form->CodeMemo, Qt::Key_Return);
    QTest::keyClicks(m_form->CodeMemo, QStringLiteral("second"));
    // Shift+Return gives a different break from plain Return; both must reach the run as CR LF.
    QTest::keyClick(m_form->CodeMemo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(m_form->CodeMemo, QStringLiteral("third"));
    chooseFile(path);
    clickConvert();
    // Converting must change the file, or the restore below would prove nothing.
    QVERIFY(ReadByteArray(path) != original);

    // The same code given to the run directly, as a Windows memo would hand it over.
    SilentView view;
    engine::RunSettings settings;
    // The code written out with CR LF breaks: the deconversion restores the file only if it equals
    // what the window handed to the run.
    settings.code = "first\r\nsecond\r\nthird";
    // encodeName gives the local 8-bit form of the path that the engine takes.
    const engine::RunResult result = engine::ConvertFiles(
        QFile::encodeName(path).toStdString(), engine::Direction::Deconvert, settings, view);
    QVERIFY(result.ok);
    QCOMPARE(ReadByteArray(path), original);
}

void TestMainWindow::convertAndDeconvertFolder_data()
{
    // Algorithm indexes 0 to 2 name the three algorithm buttons; the subfolders column toggles the
    // dialog's check box.
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<bool>("subfolders");

    QTest::newRow("Original, with subfolders") << 0 << true;
    QTest::newRow("New & Improved, with subfolders") << 1 << true;
    QTest::newRow("New & Improved, without subfolders") << 1 << false;
    QTest::newRow("Exchange, with subfolders") << 2 << true;
}

void TestMainWindow::convertAndDeconvertFolder()
{
    QFETCH(int, algorithm);
    QFETCH(bool, subfolders);

    const QString top = m_dir->filePath(QStringLiteral("a.txt"));
    const QString nested = m_dir->filePath(QStringLiteral("sub/b.bin"));
    // Seeds 1 and 2 make the two files differ, so a mix-up between them would be noticed.
    const QByteArray topBytes = RandomByteArray(5000, 1);
    const QByteArray nestedBytes = RandomByteArray(20000, 2);
    WriteByteArray(top, topBytes);
    WriteByteArray(nested, nestedBytes);

    typeCode(QStringLiteral("secret"));
    // The box is ticked before the folder is chosen; UseFolderName is ticked afterwards, and
    // Convert must stay enabled through both.
    clickButton(m_form->UseFileName);
    clickButton(m_form->ConvAlgItems->button(algorithm));
    QCOMPARE(m_form->convAlgIndex(), algorithm);
    // Unticking the check box keeps the run out of sub/, so b.bin must stay as it was.
    if (!subfolders)
        clickButton(m_dirSelect->CheckBox1);
    QCOMPARE(m_dirSelect->CheckBox1->isChecked(), subfolders);
    chooseFolder(m_dir->path());
    QVERIFY(m_form->ConvBtn->isEnabled()); // the folder dialog's OK applies the second form
    clickButton(m_form->UseFolderName);
    QVERIFY(m_form->ConvBtn->isEnabled());

    // The first chance the event loop gets is right after the busy look is set up: the run counts.
    QStringList seen;
    // The zero timer fires on the first event loop pass during the run, so it sees the busy look
    // without any hook in the run.
    QTimer::singleShot(0, this, [&] {
        seen << m_form->Label1->text();
        seen << (m_form->Label1->isVisible() && m_form->CodeProgress->isVisible() ? "status shown"
                                                                                  : "status hidden");
        seen << (m_form->ConvBtn->isVisible() || m_form->OpenBtn->isVisible() || m_form->ExitBtn->isVisible()
                ? "buttons shown"
                : "buttons hidden");
        seen << (m_form->StopBtn->isVisible() ? "Stop shown" : "Stop hidden");
        seen << (m_form->cursor().shape() == Qt::WaitCursor ? "wait cursor" : "other cursor");
    });
    clickConvert();
    // The status reads "Counting" plus U+2026, the one-character ellipsis.
    QCOMPARE(seen,
        (QStringList { QStringLiteral("Counting\u2026"), "status shown", "buttons hidden", "Stop shown",
            "wait cursor" }));
    // Stop shows only while a run is going.
    QVERIFY(!m_form->StopBtn->isVisible());
    verifyIdleLook();
    QVERIFY(m_messages.isEmpty());
    QVERIFY(ReadByteArray(top) != topBytes);
    // Conversion keeps the length: 5000 bytes in, 5000 out.
    QCOMPARE(ReadByteArray(top).size(), topBytes.size());
    // The nested file changes exactly when subfolders are included.
    QCOMPARE(ReadByteArray(nested) != nestedBytes, subfolders);
    // No temporary copies may remain after a run that finished.
    QCOMPARE(TemporaryFiles(m_dir->path()), QStringList());

    // Deconvert is clicked directly; no second code is set up for it, and it restores both files.
    QTest::mouseClick(m_form->DeConvBtn, Qt::LeftButton);
    verifyIdleLook();
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(ReadByteArray(top), topBytes);
    QCOMPARE(ReadByteArray(nested), nestedBytes);
    QCOMPARE(TemporaryFiles(m_dir->path()), QStringList());
}

void TestMainWindow::wholeCaptionReachesTheRun()
{
    // Far beyond the old 255-character bound: a cut path would name another file, or none.
    QString folder = m_dir->path();
    // Six levels of 50 letters, a through f, each with its slash add 306 characters, so the path
    // passes 300 before the folder and "/deep.txt" are added.
    for (int level = 0; level < 6; ++level)
        folder += QLatin1Char('/') + QString(50, QLatin1Char('a' + level));
    const QString path = folder + QStringLiteral("/deep.txt");
    QVERIFY(path.size() > 300);
    const QByteArray original = RandomByteArray(3000, 3);
    WriteByteArray(path, original);

    typeCode(QStringLiteral("code"));
    chooseFile(path);
    // The title holds the whole path, so nothing is cut before the run reads it.
    QCOMPARE(m_form->windowTitle(), path);
    clickConvert();
    QVERIFY(m_messages.isEmpty());
    QVERIFY(ReadByteArray(path) != original);
    QTest::mouseClick(m_form->DeConvBtn, Qt::LeftButton);
    // The round trip proves the run worked on this file and not on a cut path.
    QCOMPARE(ReadByteArray(path), original);
}

void TestMainWindow::inputGivenDuringARunIsDropped()
{
    const QString path = m_dir->filePath(QStringLiteral("once.bin"));
    const QByteArray original = RandomByteArray(4000, 6);
    WriteByteArray(path, original);
    typeCode(QStringLiteral("code"));
    chooseFile(path);

    // A click on the spot where Convert was, queued while the run works, as the desktop queues it.
    QTimer::singleShot(0, this, [&] {
        // A press and a release at Convert's centre, posted rather than sent, so they wait in the
        // queue until the run lets events through.
        QPushButton* button = m_form->ConvBtn;
        const QPointF centre = QRectF(button->rect()).center();
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            // The press holds the left button; the release holds none, as a real click does.
            const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QCoreApplication::postEvent(button,
                new QMouseEvent(
                    type, centre, button->mapToGlobal(centre), Qt::LeftButton, held, Qt::NoModifier));
        }
    });
    // The spy counts every clicked signal from the moment Convert is pressed.
    QSignalSpy convert(m_form->ConvBtn, &QPushButton::clicked);
    clickConvert();
    // Delivers anything still queued after the run, so a click that was held back would be counted
    // now.
    QCoreApplication::processEvents();
    // One click: the one from clickConvert. The posted click reached no second run.
    QCOMPARE(convert.count(), 1);

    // Converted once: one deconversion restores it.
    QTest::mouseClick(m_form->DeConvBtn, Qt::LeftButton);
    // One deconversion restores the file only if it was converted exactly once.
    QCOMPARE(ReadByteArray(path), original);
}

// Three files in the folder, the middle one refusing to open, to check the error shown and what
// the run left behind.
void TestMainWindow::failureIsShownAndWindowIdle()
{
    const QString first = m_dir->filePath(QStringLiteral("1.txt"));
    const QString refused = m_dir->filePath(QStringLiteral("2.txt"));
    const QString last = m_dir->filePath(QStringLiteral("3.txt"));
    const QByteArray bytes = RandomByteArray(1000, 4);
    for (const QString& path : { first, refused, last })
        WriteByteArray(path, bytes);

    typeCode(QStringLiteral("code"));
    chooseFolder(m_dir->path());
    // Typing after the folder is chosen keeps the folder as target; the code becomes "code!".
    typeCode(QStringLiteral("!"));
    // Opening the middle file fails while this object lives; the message must name it and include
    // strerror(EACCES).
    DenyOpen deny(QFile::encodeName(refused).toStdString());
    clickConvert();

    // One failure gives one message.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().contains(refused), qPrintable(m_messages.first()));
    QVERIFY2(m_messages.first().contains(QString::fromLocal8Bit(strerror(EACCES))),
        qPrintable(m_messages.first()));
    verifyIdleLook();
    // The first file converted, the refused one and the last one untouched: the run stops at the
    // failure.
    QVERIFY(ReadByteArray(first) != bytes);
    QCOMPARE(ReadByteArray(refused), bytes);
    QCOMPARE(ReadByteArray(last), bytes);
    QCOMPARE(TemporaryFiles(m_dir->path()), QStringList());
}

void TestMainWindow::unexpectedExceptionIsCaught()
{
    const QString path = m_dir->filePath(QStringLiteral("x.txt"));
    WriteByteArray(path, RandomByteArray(100, 5));
    typeCode(QStringLiteral("code"));
    chooseFile(path);

    // The local keeps the throwing layer in place only for this Convert.
    ThrowOnRead thrower;
    clickConvert();
    // The thrown int still ends in one message, the window idle and no run marked as going.
    QCOMPARE(m_messages.size(), 1);
    verifyIdleLook();
    QVERIFY(!m_form->isRunning());
    QCOMPARE(TemporaryFiles(m_dir->path()), QStringList());
}

void TestMainWindow::abortRetryPrompt_data()
{
    // Rows give how the prompt is answered and whether that answer means Retry.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("retry");

    QTest::newRow("Enter takes the default") << "enter" << true;
    QTest::newRow("Retry clicked") << "clickRetry" << true;
    QTest::newRow("Abort clicked") << "clickAbort" << false;
    QTest::newRow("Escape") << "escape" << false;
    // Closing the box counts as Abort.
    QTest::newRow("closed") << "close" << false;
}

void TestMainWindow::abortRetryPrompt()
{
    QFETCH(QString, action);
    QFETCH(bool, retry);

    QStringList seen;
    // The zero timer fires inside the prompt's modal loop, so it finds the box as the active modal
    // widget.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no box the seen list has only "no box" and the compare below fails.
        if (!box) {
            seen << "no box";
            return;
        }
        seen << box->windowTitle() << box->text()
             << (box->icon() == QMessageBox::Critical ? "error icon" : "other");
        const QList<QAbstractButton*> buttons = box->buttons();
        QAbstractButton* abort = nullptr;
        QAbstractButton* retryButton = nullptr;
        // Buttons are found by their text, mnemonic ampersand included.
        for (QAbstractButton* button : buttons) {
            if (button->text() == QLatin1String("&Abort"))
                abort = button;
            else if (button->text() == QLatin1String("&Retry"))
                retryButton = button;
        }
        seen << QString::number(buttons.size());
        // Without both buttons the box is closed so the call returns and the compare reports it,
        // instead of the test hanging.
        if (!abort || !retryButton) {
            box->close();
            return;
        }
        // Abort must stand to the left of Retry, and Retry is the default button.
        seen << (abort->x() < retryButton->x() ? "Abort first" : "Retry first");
        seen << (box->defaultButton() == retryButton ? "Retry default" : "other default");
        if (action == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (action == QLatin1String("clickRetry"))
            QTest::mouseClick(retryButton, Qt::LeftButton);
        else if (action == QLatin1String("clickAbort"))
            QTest::mouseClick(abort, Qt::LeftButton);
        else if (action == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    });
    // Called directly and synchronously; it returns only after the timer's action has answered the
    // box.
    const fileio::PromptAnswer answer = app::AskAbortRetry("I/O error 5 on a file");
    QCOMPARE(seen,
        (QStringList {
            "Error", "I/O error 5 on a file", "error icon", "2", "Abort first", "Retry default" }));
    QCOMPARE(answer, retry ? fileio::PromptAnswer::Retry : fileio::PromptAnswer::Abort);
}

void TestMainWindow::pauseLetsEventsThrough()
{
    bool delivered = false;
    QTimer::singleShot(0, this, [&] { delivered = true; });
    QElapsedTimer clock;
    clock.start();
    // Must wait at least 60 ms and still deliver events meanwhile: the zero timer has fired by the
    // time it returns.
    app::PauseKeepingWindowsPainted(60);
    QVERIFY(clock.elapsed() >= 60);
    QVERIFY(delivered);
}

void TestMainWindow::exitClosesTheWindow()
{
    // Unsaved text in the memo does not stop the window closing or raise a message.
    typeCode(QStringLiteral("unsaved"));
    QTest::mouseClick(m_form->ExitBtn, Qt::LeftButton);
    QVERIFY(!m_form->isVisible());
    QVERIFY(m_messages.isEmpty());
}

QList<QByteArray> TestMainWindow::makeFiveFiles()
{
    QList<QByteArray> contents;
    // Files 1.bin to 5.bin from seeds 101 to 105, so each has its own contents.
    for (int i = 1; i <= 5; ++i) {
        contents << RandomByteArray(3000, 100 + i);
        WriteByteArray(m_dir->filePath(QStringLiteral("%1.bin").arg(i)), contents.last());
    }
    return contents;
}

void TestMainWindow::onOpenDuringTheRun(const QString& name, std::function<void()> action)
{
    // The hook runs on the run's worker; the blocking queued call runs action on the form's thread
    // and holds the worker until it returns, so action sees the window mid-run. It would deadlock
    // if the open happened on the GUI thread.
    m_onOpen = std::make_unique<OnOpen>(name.toStdString(),
        [this, action] { QMetaObject::invokeMethod(m_form.get(), action, Qt::BlockingQueuedConnection); });
}

// While the help shows, it takes the typing, Tab cycles only over visible controls, and the memo
// keeps its text.
void TestMainWindow::helpTakesTheKeysWhileShown()
{
    typeCode(QStringLiteral("abc"));
    // Clicking the help button shows the text and moves the focus into it.
    QTest::mouseClick(m_form->SpeedButton1, Qt::LeftButton);
    QVERIFY(m_form->RichEdit1->isVisible());
    QCOMPARE(QApplication::focusWidget(), m_form->RichEdit1);

    // Typed while the help shows: nothing reaches the hidden memo. Tab moves only among what shows.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("HIDDEN"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Four Tabs, with a letter after each, must stay on the help or Exit and never reach a hidden
    // control.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        QVERIFY2(QApplication::focusWidget() == m_form->RichEdit1
                || QApplication::focusWidget() == m_form->ExitBtn,
            qPrintable(QApplication::focusWidget()->objectName()));
    }
    // The memo still holds abc: nothing typed above reached it.
    QCOMPARE(m_form->CodeMemo->code(), QStringLiteral("abc"));
    m_form->RichEdit1->setFocus();

    // The keys scroll it: a text taller than the box, as at a larger font.
    for (int i = 0; i < 40; ++i)
        m_form->RichEdit1->append(QStringLiteral("more"));
    // Scrolls from the top; PageDown must move the bar, and Down then PageUp must move it back up.
    QScrollBar* bar = m_form->RichEdit1->verticalScrollBar();
    bar->setValue(0);
    QTest::keyClick(m_form->RichEdit1, Qt::Key_PageDown);
    const int afterPage = bar->value();
    QVERIFY(afterPage > 0);
    QTest::keyClick(m_form->RichEdit1, Qt::Key_Down);
    QTest::keyClick(m_form->RichEdit1, Qt::Key_PageUp);
    QVERIFY(bar->value() < afterPage);

    // Closed again, the memo has the focus back.
    QTest::mouseClick(m_form->SpeedButton1, Qt::LeftButton);
    // Hiding the help gives the focus back to the memo, where typing carries on at the end: abc
    // becomes abcd.
    QVERIFY(!m_form->RichEdit1->isVisible());
    QCOMPARE(QApplication::focusWidget(), m_form->CodeMemo);
    QTest::keyClicks(m_form->CodeMemo, QStringLiteral("d"));
    QCOMPARE(m_form->CodeMemo->code(), QStringLiteral("abcd"));
}

void TestMainWindow::f1TogglesTheHelp()
{
    // F1 works from any control, here a check box, and toggles the help and its button together.
    m_form->UseFileName->setFocus();
    QTest::keyClick(m_form->UseFileName, Qt::Key_F1);
    QVERIFY(m_form->RichEdit1->isVisible());
    QVERIFY(m_form->SpeedButton1->isChecked());
    QCOMPARE(QApplication::focusWidget(), m_form->RichEdit1);
    QTest::keyClick(m_form->RichEdit1, Qt::Key_F1);
    QVERIFY(!m_form->RichEdit1->isVisible());
    QVERIFY(!m_form->SpeedButton1->isChecked());
    // Closing with F1 returns the focus to the control that had it before the help opened.
    QCOMPARE(QApplication::focusWidget(), m_form->UseFileName);
    // "?" itself still never takes the focus.
    QCOMPARE(m_form->SpeedButton1->focusPolicy(), Qt::NoFocus);
}

void TestMainWindow::focusAfterARun_data()
{
    // Rows pair how Convert is pressed with the object name expected to hold the focus afterwards.
    QTest::addColumn<QString>("how"); // how Convert is pressed
    QTest::addColumn<QString>("focus"); // where the focus is after the run

    QTest::newRow("Enter on the Exchange button goes to the memo") << "radio"
                                                                   << "CodeMemo";
    QTest::newRow("Enter on a locking box goes to the memo") << "box"
                                                             << "CodeMemo";
    QTest::newRow("a click on Convert stays on Convert") << "click"
                                                         << "ConvBtn";
}

// After a run started from the keyboard the focus goes to the memo, while a mouse click leaves it
// on Convert.
void TestMainWindow::focusAfterARun()
{
    QFETCH(QString, how);
    QFETCH(QString, focus);

    const QString path = m_dir->filePath(QStringLiteral("f.bin"));
    WriteByteArray(path, RandomByteArray(2000, 9));
    typeCode(QStringLiteral("code"));
    chooseFile(path);
    // Set here and not through clickConvert, because Convert may be pressed by key.
    app::SetNextCodeAgain(m_form->CodeMemo->code());
    if (how == QLatin1String("click")) {
        QTest::mouseClick(m_form->ConvBtn, Qt::LeftButton);
    } else {
        // button(1) is the algorithm already selected by default, so the focus alone leaves the
        // choice unchanged.
        QWidget* target = how == QLatin1String("radio")
            ? static_cast<QWidget*>(m_form->ConvAlgItems->button(1))
            : m_form->UseFolderName;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
    }
    verifyIdleLook();
    // Compared with a fresh RandomByteArray(2000, 9), the same call that wrote the file.
    QVERIFY(ReadByteArray(path) != RandomByteArray(2000, 9));
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // An arrow key now changes no option; Escape deconverts only when the focus is off the memo.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(m_form->convAlgIndex(), 1);
}

void TestMainWindow::stopLeavesAWholePrefixConverted()
{
    // Five files and a hook that presses Stop as 3.bin is opened.
    const QList<QByteArray> contents = makeFiveFiles();
    typeCode(QStringLiteral("code"));
    chooseFolder(m_dir->path());
    // Stop is pressed as the third file is opened.
    onOpenDuringTheRun(QStringLiteral("3.bin"), [this] {
        QVERIFY(m_form->StopBtn->isVisible());
        QTest::mouseClick(m_form->StopBtn, Qt::LeftButton);
    });
    clickConvert();
    verifyIdleLook();
    // Stop reports how many files were done: two, since 3.bin was only being opened.
    QCOMPARE(m_messages,
        QStringList { QStringLiteral(
            "Stopped: 2 files were converted. The file in progress and the rest were left as they were.") });
    // Files 1 and 2 differ from their originals, 3 to 5 are equal.
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(ReadByteArray(m_dir->filePath(QStringLiteral("%1.bin").arg(i))) != contents[i - 1], i <= 2);
    QCOMPARE(TemporaryFiles(m_dir->path()), QStringList());

    // The two converted files come back with one deconversion of the folder's first two.
    m_onOpen.reset();
    // Only the two converted files stay, so the folder Deconvert meets only them.
    for (int i = 3; i <= 5; ++i)
        QFile::remove(m_dir->filePath(QStringLiteral("%1.bin").arg(i)));
    // Cleared so only messages from the deconversion count.
    m_messages.clear();
    QTest::mouseClick(m_form->DeConvBtn, Qt::LeftButton);
    QVERIFY(m_messages.isEmpty());
    for (int i = 1; i <= 2; ++i)
        QCOMPARE(ReadByteArray(m_dir->filePath(QStringLiteral("%1.bin").arg(i))), contents[i - 1]);
}

void TestMainWindow::closeDuringARunStopsThenCloses()
{
    const QList<QByteArray> contents = makeFiveFiles();
    typeCode(QStringLiteral("code"));
    chooseFolder(m_dir->path());
    bool openDuringRun = false;
    // Closing during the run at 4.bin: the window stays visible until the run ends, then closes.
    onOpenDuringTheRun(QStringLiteral("4.bin"), [&] {
        m_form->close();
        openDuringRun = m_form->isVisible(); // it closes once the run has ended
    });
    clickConvert();
    // The window was still shown right after close was asked, then gone once the run returned.
    QVERIFY(openDuringRun);
    QVERIFY(!m_form->isVisible());
    QVERIFY(!m_form->isRunning());
    QVERIFY(m_messages.isEmpty());
    // Three files converted, since the stop came as the fourth was opened, and no message shown.
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(ReadByteArray(m_dir->filePath(QStringLiteral("%1.bin").arg(i))) != contents[i - 1], i <= 3);
    QCOMPARE(TemporaryFiles(m_dir->path()), QStringList());
}

// Closing the window while the abort/retry prompt shows must answer Abort and leave the file
// untouched.
void TestMainWindow::closeDuringThePromptAnswersAbort()
{
    const QString path = m_dir->filePath(QStringLiteral("held.dat"));
    const QByteArray original = RandomByteArray(1000, 11);
    WriteByteArray(path, original);
    typeCode(QStringLiteral("code"));
    chooseFile(path);
    clickButton(m_form->ConvAlgItems->button(2));
    // A zero pause makes the prompt come up without a wait.
    m_form->runController().setPauseLength(0);
    // Every open of the file fails, so the run reaches the prompt.
    DenyOpen deny(QFile::encodeName(path).toStdString());

    // The real box comes up; the window is closed while it shows.
    QString boxText;
    QTimer poll;
    // Polls every 5 ms for the modal box, records its text, stops polling and closes the window.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            poll.stop();
            m_form->close();
        }
    });
    poll.start(5);
    clickConvert();
    QVERIFY2(boxText.contains(QStringLiteral("held.dat")), qPrintable(boxText));
    // No modal box remains after the run.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!m_form->isVisible());
    // Unlike an Abort chosen in the box, closing the window adds no message.
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(ReadByteArray(path), original);
    QCOMPARE(TemporaryFiles(m_dir->path()), QStringList());
}

// With a 40 ms pause and a denied open, the status line counts down before the prompt, whose
// answer here is Abort.
void TestMainWindow::retriesShowInTheStatusLine()
{
    const QString path = m_dir->filePath(QStringLiteral("locked.dat"));
    WriteByteArray(path, RandomByteArray(1000, 12));
    typeCode(QStringLiteral("code"));
    chooseFile(path);
    clickButton(m_form->ConvAlgItems->button(2));
    m_form->runController().setPauseLength(40);
    DenyOpen deny(QFile::encodeName(path).toStdString());
    // The prompt seam answers Abort, so no real box appears.
    app::SetNextPromptAnswer(fileio::PromptAnswer::Abort);

    QStringList retries;
    QTimer poll;
    // Records each new "Retrying" status once; equal texts in a row are dropped.
    connect(&poll, &QTimer::timeout, this, [&] {
        const QString status = m_form->Label1->text();
        if (m_form->Label1->isVisible() && status.startsWith(QStringLiteral("Retrying "))
            && (retries.isEmpty() || retries.last() != status))
            retries << status;
    });
    poll.start(5);
    clickConvert();
    // Stops before the checks so the list stays as the run left it.
    poll.stop();
    // At least three distinct countdown texts, starting at 10 s left and ending at 1 s left, with
    // the file named.
    QVERIFY(retries.size() >= 3);
    QVERIFY2(retries.first().contains(QStringLiteral("locked.dat")), qPrintable(retries.first()));
    QVERIFY2(retries.first().endsWith(QStringLiteral(", 10 s left")), qPrintable(retries.first()));
    QVERIFY2(retries.last().endsWith(QStringLiteral(", 1 s left")), qPrintable(retries.last()));
    // Aborted: the failure is told, the window idle.
    QCOMPARE(m_messages.size(), 1);
    verifyIdleLook();
}

// Creates the application, runs every test slot and returns the result; the moc include follows
// because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
