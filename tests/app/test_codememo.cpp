// The code memo: masked by default, changed only by what the user types, pastes or composes, and
// asked for once more before a masked code converts anything.

#include "app/codeconfirm.h"
#include "app/codememo.h"
#include "app/dirsel.h"
#include "app/mainunit.h"
#include "app/seams.h"
#include "tests/app/support.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <memory>

using tessarin::app::TCodeMemo;
using tessarin::app::TDirSelect;
using tessarin::app::TMainForm;
namespace app = tessarin::app;

namespace {

// Put on the clipboard at the end of each init, so a test can see whether any copy or cut of the
// masked code reached the clipboard by comparing its text with this one.
const QString kSentinel = QStringLiteral("clipboard as it was");

bool ShowsAnyOf(const QString& shown, const QString& code)
{
    for (const QChar ch : code) {
        if (ch != QChar::ParagraphSeparator && ch != QChar::LineSeparator && shown.contains(ch))
            return true;
    }
    return false;
}

// Typed on a keyboard whose layout gives these letters (QTest's own typing knows only ASCII).
void TypeLetters(QWidget* widget, const QString& letters)
{
    // Each letter goes out as its own press and release carrying Key_unknown and the letter as
    // text, so the widget can only take the character from the event's text; sendEvent is
    // synchronous, so the letter is in the memo before the next one is sent.
    for (const QChar letter : letters) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(letter));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace

// Each test gets a fresh temporary file, seam guard and main form from init, and cleanup drops
// them again; m_home lives as long as the test object.
class TestCodeMemo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void altCombinationsNeverType_data();
    void altCombinationsNeverType();
    void accessKeyOfAnEnabledButtonStillWorks();
    void maskedByDefault();
    void maskedCodeCannotBeCopied();
    void eyeShowsAndMasksAgain();
    void eyeFollowsTheMemoInTabOrder();
    void noDrops();
    // QtTest runs the private slots in their declared order and pairs each X_data with X by name,
    // so a slot declared between confirmationEnter_data and confirmationEnter does not break that
    // pairing.
    void confirmation_data();
    void confirmation();
    void confirmationBox();
    void confirmationEnter_data();
    void screenReadersSeeNoCodeCharacter();
    void confirmationEnter();

private:
    // Keys sent to the QWindow rather than to a widget go through Qt's platform key path, where
    // shortcuts and access keys are tried before the focus widget sees the key.
    QWindow* window() const { return m_form->windowHandle(); }
    void typeInMemo(const QString& text);
    void chooseFile(const QString& path);
    QByteArray fileBytes() const;

    // Fields reset by init: m_seams, m_dir and m_form are made anew and dropped by cleanup,
    // m_messages collects what the error sink is told, and m_path names the file used as the
    // target.
    tessarin::testing::TempHome m_home;
    std::unique_ptr<tessarin::testing::WindowSeamGuard> m_seams;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainForm> m_form;
    QStringList m_messages;
    QString m_path;
};

void TestCodeMemo::init()
{
    // The temporary directory is removed when it is destroyed; cleanup resets it last, after the
    // form is gone.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("plain.txt"));
    // These bytes are the file before any run; confirmation compares against them to tell whether
    // anything was converted.
    tessarin::testing::WriteByteArray(m_path, "The files a typo would lock away.");

    m_seams = std::make_unique<tessarin::testing::WindowSeamGuard>();
    m_messages.clear();
    // The sink is set before the form exists, so messages from its construction on are collected;
    // m_messages is cleared first because it outlives each test.
    app::SetErrorMessageSink([this](const QString& message) { m_messages << message; });
    m_form = std::make_unique<TMainForm>();
    m_form->setDirSelect(new TDirSelect(m_form.get()));
    m_form->show();
    // Waiting for the window to become active, not just exposed, matters because the key clicks
    // sent to window() go to the focus widget of the active window.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QApplication::clipboard()->setText(kSentinel);
}

void TestCodeMemo::cleanup()
{
    m_form.reset();
    m_seams.reset();
    m_dir.reset();
}

void TestCodeMemo::typeInMemo(const QString& text)
{
    // Focus first, so that later key clicks sent to the window land in the memo; keyClicks itself
    // types only ASCII.
    m_form->CodeMemo->setFocus();
    QTest::keyClicks(m_form->CodeMemo, text);
}

void TestCodeMemo::chooseFile(const QString& path)
{
    // The path is handed over before Open is clicked; after this the tests expect Convert and
    // Deconvert enabled.
    app::SetNextFileName(path);
    QTest::mouseClick(m_form->OpenBtn, Qt::LeftButton);
}

QByteArray TestCodeMemo::fileBytes() const
{
    return tessarin::testing::ReadByteArray(m_path);
}

void TestCodeMemo::altCombinationsNeverType_data()
{
    // Keys and modifiers are stored as ints and cast back, covering access keys of disabled
    // buttons, a letter with no access key, extra modifiers, Meta and Alt+Enter.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("Alt+C, Convert disabled") << int(Qt::Key_C) << int(Qt::AltModifier);
    QTest::newRow("Alt+D, Deconvert disabled") << int(Qt::Key_D) << int(Qt::AltModifier);
    QTest::newRow("Alt+Q, no access key") << int(Qt::Key_Q) << int(Qt::AltModifier);
    QTest::newRow("Alt+Shift+C") << int(Qt::Key_C) << int(Qt::AltModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Alt+E") << int(Qt::Key_E) << int(Qt::AltModifier | Qt::ControlModifier);
    QTest::newRow("Meta+C") << int(Qt::Key_C) << int(Qt::MetaModifier);
    QTest::newRow("Alt+Enter") << int(Qt::Key_Return) << int(Qt::AltModifier);
}

void TestCodeMemo::altCombinationsNeverType()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    // No target: Convert and Deconvert stay disabled with a code typed.
    typeInMemo(QStringLiteral("code"));
    // No file has been chosen, so Convert is disabled; an Alt combination that its access key
    // cannot take must still not type a letter.
    QVERIFY(!m_form->ConvBtn->isEnabled());
    const QString shown = m_form->CodeMemo->toPlainText();
    m_form->CodeMemo->setFocus();

    // Both the code and what the memo shows must stay exactly as typed.
    QTest::keyClick(window(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(m_form->CodeMemo->code(), QStringLiteral("code"));
    QCOMPARE(m_form->CodeMemo->toPlainText(), shown);

    // The same in the field of the confirmation box.
    app::TCodeConfirm box(m_form.get());
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QTest::keyClicks(box.CodeField, QStringLiteral("again"));
    QTest::keyClick(box.windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box.CodeField->code(), QStringLiteral("again"));
    // Still open: the combination neither typed into the field nor closed the box.
    QVERIFY(box.isVisible());
}

void TestCodeMemo::accessKeyOfAnEnabledButtonStillWorks()
{
    typeInMemo(QStringLiteral("code"));
    chooseFile(m_path);
    // With a target chosen, Deconvert is enabled, so Alt+D now belongs to it.
    QVERIFY(m_form->DeConvBtn->isEnabled());
    QSignalSpy deconvert(m_form->DeConvBtn, &QPushButton::clicked);
    m_form->CodeMemo->setFocus();
    QTest::keyClick(window(), Qt::Key_D, Qt::AltModifier);
    // A button's access key presses it through animateClick, which emits clicked only after a
    // short timer, so the count is polled instead of read at once.
    QTRY_COMPARE(deconvert.count(), 1);
    // The memo keeps "code": the D of Alt+D was not typed as well.
    QCOMPARE(m_form->CodeMemo->code(), QStringLiteral("code"));
}

void TestCodeMemo::maskedByDefault()
{
    // Trace of the edits below: "Café", Return gives U+2029, "Жи", Shift+Return gives U+2028, the
    // input method commits "ü", Home puts the caret before "ü", the paste makes "päst|ü", and
    // Backspace removes the "t", giving the expected string.
    TCodeMemo* memo = m_form->CodeMemo;
    QVERIFY(memo->isMasked());
    QVERIFY(!m_form->ShowCodeBtn->isChecked());

    // Typed, with a new paragraph and a line break inside one; accented and Cyrillic letters.
    typeInMemo(QStringLiteral("Caf"));
    TypeLetters(memo, QStringLiteral("\u00e9"));
    QTest::keyClick(memo, Qt::Key_Return);
    TypeLetters(memo, QStringLiteral("\u0416\u0438"));
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    // Composed by an input method...
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00fc"));
    QApplication::sendEvent(memo, &composed);
    // ...and pasted at the start of the line, in front of it.
    QApplication::clipboard()->setText(QStringLiteral("p\u00e4st"));
    QTest::keyClick(memo, Qt::Key_Home);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    // Edited: the character before the caret goes.
    QTest::keyClick(memo, Qt::Key_Backspace);

    const QString expected = QStringLiteral("Caf\u00e9\u2029\u0416\u0438\u2028p\u00e4s\u00fc");
    QCOMPARE(memo->code(), expected);
    // toRawText keeps U+2029 and U+2028 as they are, whereas toPlainText turns both into '\n', so
    // the separators can be counted here.
    const QString shown = memo->document()->toRawText();
    // One shown character for each character of the code.
    QCOMPARE(shown.size(), expected.size());
    QVERIFY2(!ShowsAnyOf(shown, expected), qPrintable(shown));
    QCOMPARE(shown.count(QChar::ParagraphSeparator), 1);
    QCOMPARE(shown.count(QChar::LineSeparator), 1);
    // CodeBytes writes both the paragraph separator and the line separator as "\r\n".
    QCOMPARE(tessarin::testing::CodeBytes(memo->code()),
        QByteArray("Caf\xc3\xa9\r\n\xd0\x96\xd0\xb8\r\np\xc3\xa4s\xc3\xbc"));
}

void TestCodeMemo::maskedCodeCannotBeCopied()
{
    typeInMemo(QStringLiteral("secret"));
    TCodeMemo* memo = m_form->CodeMemo;
    // Ctrl+A selects everything; then neither Copy nor Cut may change the clipboard, and Cut may
    // not remove the code.
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(memo->textCursor().hasSelection());
    for (const QKeySequence::StandardKey copying : { QKeySequence::Copy, QKeySequence::Cut }) {
        const QKeySequence keys(copying);
        QTest::keySequence(memo, keys);
        QCOMPARE(QApplication::clipboard()->text(), kSentinel);
    }
    QCOMPARE(memo->code(), QStringLiteral("secret"));
    // A press on the selection, which would start dragging it out, only places the caret.
    QTest::keyClick(memo, Qt::Key_Home);
    QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
    // After Shift+End the caret stands at the end of the selected line, so a point 8 pixels to its
    // left lies on the selection.
    const QPoint onSelection = memo->cursorRect(memo->textCursor()).center() - QPoint(8, 0);
    QTest::mousePress(memo->viewport(), Qt::LeftButton, {}, onSelection);
    // Checked between press and release, since in a plain edit a press on a selection keeps it so
    // that it can be dragged.
    QVERIFY(!memo->textCursor().hasSelection());
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, {}, onSelection);
}

void TestCodeMemo::eyeShowsAndMasksAgain()
{
    // Without a target Convert stays disabled; showing the code must not change that.
    typeInMemo(QStringLiteral("ab"));
    QTest::keyClick(m_form->CodeMemo, Qt::Key_Return);
    QTest::keyClicks(m_form->CodeMemo, QStringLiteral("c"));
    QVERIFY(!m_form->ConvBtn->isEnabled());
    // Made after the typing, so it counts only changes from here on; typing "d" adds one, while
    // showing and masking add none.
    QSignalSpy changed(m_form->CodeMemo, &QPlainTextEdit::textChanged);
    QVERIFY(!m_form->ShowCodeBtn->toolTip().isEmpty());

    QTest::mouseClick(m_form->ShowCodeBtn, Qt::LeftButton);
    QVERIFY(!m_form->CodeMemo->isMasked());
    QCOMPARE(m_form->CodeMemo->toPlainText(), QStringLiteral("ab\nc"));
    // Shown, the memo is an ordinary edit again.
    QTest::keyClicks(m_form->CodeMemo, QStringLiteral("d"));
    QTest::keyClick(m_form->CodeMemo, Qt::Key_A, Qt::ControlModifier);
    QTest::keySequence(m_form->CodeMemo, QKeySequence(QKeySequence::Copy));
    // Unmasked, copying works, and the copied text has '\n' for the paragraph separator.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ab\ncd"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!m_form->ConvBtn->isEnabled()); // still no target: the edit applied the rule again

    // Alt+S, the eye's access key, masks it again from within the memo.
    m_form->CodeMemo->setFocus();
    // Sent through the window while the memo has focus; the access key clicks the eye by a timer,
    // hence QTRY_VERIFY.
    QTest::keyClick(window(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(m_form->CodeMemo->isMasked());
    QVERIFY(!m_form->ShowCodeBtn->isChecked());
    QCOMPARE(QApplication::focusWidget(), m_form->CodeMemo);
    // The "d" typed while shown went into the code after "c", and the separator is still U+2029.
    QCOMPARE(m_form->CodeMemo->code(), QStringLiteral("ab\u2029cd"));
    QVERIFY(!ShowsAnyOf(m_form->CodeMemo->toPlainText(), QStringLiteral("abcd")));
    QCOMPARE(changed.count(), 1);
}

void TestCodeMemo::eyeFollowsTheMemoInTabOrder()
{
    m_form->CodeMemo->setFocus();
    // The eye comes right after the memo in tab order, and Space on the focused eye toggles it.
    QTest::keyClick(window(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_form->ShowCodeBtn);
    QTest::keyClick(window(), Qt::Key_Space);
    QVERIFY(!m_form->CodeMemo->isMasked());
}

void TestCodeMemo::noDrops()
{
    typeInMemo(QStringLiteral("code"));
    QWidget* surface = m_form->CodeMemo->viewport();
    QMimeData dragged;
    dragged.setText(QStringLiteral("/home/user/dropped.txt"));
    // Both a text and a file URL are offered, so neither kind of drop can get in.
    dragged.setUrls({ QUrl::fromLocalFile(QStringLiteral("/home/user/dropped.txt")) });
    const QPoint at = surface->rect().center();

    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &enter);
    // The memo refuses the drag; the drop is still sent as if it had come, and must not change the
    // code.
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &drop);
    QCOMPARE(m_form->CodeMemo->code(), QStringLiteral("code"));
    QVERIFY(!m_form->CodeMemo->acceptDrops());
}

void TestCodeMemo::confirmation_data()
{
    QTest::addColumn<QString>("steps"); // "shown": the eye pressed; "box": a locking box ticked
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("button"); // "convert" or "deconvert"
    QTest::addColumn<QVariant>("again"); // what the second ask answers; invalid: cancel
    QTest::addColumn<bool>("converted");
    QTest::addColumn<bool>("told");

    // An invalid QVariant stands for Cancel and is passed on as std::nullopt.
    const QVariant cancel;
    QTest::newRow("the same code converts") << ""
                                            << "key"
                                            << "convert" << QVariant("key") << true << false;
    QTest::newRow("a typo converts nothing and says so") << ""
                                                         << "key"
                                                         << "convert" << QVariant("kye") << false << true;
    QTest::newRow("cancel converts nothing") << ""
                                             << "key"
                                             << "convert" << cancel << false << false;
    QTest::newRow("line breaks compare as CR LF") << ""
                                                  << "a\nb"
                                                  << "convert" << QVariant("a\u2029b") << true << false;
    QTest::newRow("a different line break is another code") << ""
                                                            << "a\nb"
                                                            << "convert" << QVariant("ab") << false << true;
    // In this row and the next two the answer would be Cancel, so a conversion that happens shows
    // that no second ask was made.
    QTest::newRow("empty code, locking only: no second ask") << "box"
                                                             << ""
                                                             << "convert" << cancel << true << false;
    QTest::newRow("a shown code is not asked again") << "shown"
                                                     << "key"
                                                     << "convert" << cancel << true << false;
    QTest::newRow("Deconvert never asks") << ""
                                          << "key"
                                          << "deconvert" << cancel << true << false;
}

void TestCodeMemo::confirmation()
{
    QFETCH(QString, steps);
    QFETCH(QString, code);
    QFETCH(QString, button);
    QFETCH(QVariant, again);
    QFETCH(bool, converted);
    QFETCH(bool, told);

    // Read before any click; converted is then whether the file's bytes changed.
    const QByteArray original = fileBytes();
    // The first line is typed through typeInMemo, which focuses the memo, and each further line
    // after a Return; an empty code types nothing.
    const QStringList lines = code.split(QLatin1Char('\n'));
    typeInMemo(lines.first());
    for (const QString& line : lines.mid(1)) {
        QTest::keyClick(m_form->CodeMemo, Qt::Key_Return);
        QTest::keyClicks(m_form->CodeMemo, line);
    }
    chooseFile(m_path);
    if (steps == QLatin1String("box"))
        QTest::mouseClick(
            m_form->UseFileName, Qt::LeftButton, {}, QPoint(8, m_form->UseFileName->height() / 2));
    if (steps == QLatin1String("shown"))
        QTest::mouseClick(m_form->ShowCodeBtn, Qt::LeftButton);
    // Every row expects Convert enabled here, including the empty code, which has the box ticked.
    QVERIFY(m_form->ConvBtn->isEnabled());

    // The answer is set before the click that may ask for it.
    app::SetNextCodeAgain(again.isValid() ? std::optional<QString>(again.toString()) : std::nullopt);
    QTest::mouseClick(
        button == QLatin1String("convert") ? m_form->ConvBtn : m_form->DeConvBtn, Qt::LeftButton);
    QCOMPARE(fileBytes() != original, converted);
    // Rows that tell expect exactly one message, and it must contain "Nothing was converted".
    QCOMPARE(m_messages.size(), told ? 1 : 0);
    if (told)
        QVERIFY2(m_messages.first().contains(QStringLiteral("Nothing was converted")),
            qPrintable(m_messages.first()));
}

void TestCodeMemo::confirmationBox()
{
    // The real box: masked field, Enter makes a new line, Ctrl+Enter confirms.
    std::optional<QString> answer;
    bool masked = false;
    // AskCodeAgain blocks in the box's modal loop, so this zero timer runs inside that loop and
    // finds the box through activeModalWidget; with no box it returns, and the compare of answer
    // fails.
    QTimer::singleShot(0, this, [&] {
        auto* box = QApplication::activeModalWidget()
            ? qobject_cast<app::TCodeConfirm*>(QApplication::activeModalWidget())
            : nullptr;
        if (!box)
            return;
        masked = box->CodeField->isMasked();
        QTest::keyClicks(box->CodeField, QStringLiteral("one"));
        QTest::keyClick(box->CodeField, Qt::Key_Return);
        QTest::keyClicks(box->CodeField, QStringLiteral("two"));
        QTest::keyClick(box->windowHandle(), Qt::Key_Return, Qt::ControlModifier);
        if (box->isVisible())
            box->reject(); // a failed step must not leave the test waiting
    });
    answer = app::AskCodeAgain(m_form.get());
    QVERIFY(masked);
    QCOMPARE(answer, std::optional<QString>(QStringLiteral("one\u2029two")));
}

void TestCodeMemo::confirmationEnter_data()
{
    // A plain Enter confirms only when the field already holds the memo's code; otherwise it adds
    // a new line.
    QTest::addColumn<QString>("code"); // the memo's code; "\n" types Enter
    QTest::addColumn<QString>("typed"); // typed in the box, each "\n" as Enter
    QTest::addColumn<bool>("confirmed"); // by the last Enter, with nothing else pressed
    QTest::addColumn<QString>("field"); // what the field then holds

    QTest::newRow("the same code") << "secret"
                                   << "secret\n"
                                   << true << "secret";
    QTest::newRow("another code: a new line") << "secret"
                                              << "secrex\n"
                                              << false << "secrex\u2029";
    QTest::newRow("a prefix: a new line") << "secret"
                                          << "secre\n"
                                          << false << "secre\u2029";
    QTest::newRow("two lines typed as they were") << "one\ntwo"
                                                  << "one\ntwo\n"
                                                  << true << "one\u2029two";
    QTest::newRow("case counts") << "Secret"
                                 << "secret\n"
                                 << false << "secret\u2029";
    QTest::newRow("nothing typed") << "x"
                                   << "\n"
                                   << false << "\u2029";
}

void TestCodeMemo::confirmationEnter()
{
    QFETCH(QString, code);
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);
    QFETCH(QString, field);

    // Each '\n' becomes U+2029, as Return would type it, before conversion to the bytes the box
    // compares against.
    const QByteArray expected
        = tessarin::testing::CodeBytes(QString(code).replace(QLatin1Char('\n'), QChar(0x2029)));
    std::optional<QString> answer;
    QString held;
    bool hintShown = false;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<app::TCodeConfirm*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // The hint is checked before anything is typed.
        hintShown = box->KeysLbl->isVisible() && box->KeysLbl->text().contains(QStringLiteral("Ctrl+Enter"));
        const QStringList lines = typed.split(QLatin1Char('\n'));
        // Return follows every line but the last; typed always ends in "\n", so e.g. "one\ntwo\n"
        // gives "one", Return, "two", Return and an empty last line, and only the second Return
        // finds the code equal.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QTest::keyClicks(box->CodeField, lines[i]);
            if (i + 1 < lines.size())
                QTest::keyClick(box->CodeField, Qt::Key_Return);
        }
        held = box->CodeField->code();
        // What Enter left open, Ctrl+Enter confirms as it stands.
        if (box->isVisible())
            QTest::keyClick(box->windowHandle(), Qt::Key_Return, Qt::ControlModifier);
        if (box->isVisible())
            box->reject();
    });
    answer = app::AskCodeAgain(m_form.get(), expected);
    QVERIFY(hintShown);
    QCOMPARE(held, field);
    QVERIFY(answer.has_value()); // by Enter or by Ctrl+Enter
    QCOMPARE(tessarin::testing::CodeBytes(*answer) == expected, confirmed);
}

namespace {

// Every text an accessibility event carried, as a screen reader would be told it.
QStringList g_toldTexts;
// Kept at namespace scope because the accessibility update handler is a plain function pointer and
// cannot capture.
int g_toldEvents = 0;

// Records the text each event type carries, then the name, value, description and whole text of
// the interface the event is about.
void RecordAccessibleEvent(QAccessibleEvent* event)
{
    ++g_toldEvents;
    switch (event->type()) {
    case QAccessible::TextInserted:
        g_toldTexts << static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        g_toldTexts << static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated:
        g_toldTexts << static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted()
                    << static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved();
        break;
    case QAccessible::ValueChanged:
        g_toldTexts << static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        break;
    default:
        break;
    }
    if (QAccessibleInterface* told = event->accessibleInterface()) {
        for (const QAccessible::Text kind :
            { QAccessible::Name, QAccessible::Value, QAccessible::Description })
            g_toldTexts << told->text(kind);
        if (QAccessibleTextInterface* text = told->textInterface())
            g_toldTexts << text->text(0, text->characterCount());
    }
}

} // namespace

void TestCodeMemo::screenReadersSeeNoCodeCharacter()
{
    g_toldTexts.clear();
    g_toldEvents = 0;
    // Turned off again by the scope guard below, even when a check returns early.
    QAccessible::installUpdateHandler(RecordAccessibleEvent);
    QAccessible::setActive(true);
    const auto restore = qScopeGuard([] {
        QAccessible::setActive(false);
        QAccessible::installUpdateHandler(nullptr);
    });

    // Typed, composed by an input method, and pasted: the code's characters are all of "Zq9\u0416Wk".
    // Every event a screen reader gets about the memo is made from its document when it changes, so
    // the document must never hold one of them either.
    TCodeMemo* memo = m_form->CodeMemo;
    // Records the raw document after every change, which also covers the offscreen case where no
    // accessibility events arrive.
    connect(memo->document(), &QTextDocument::contentsChange, this,
        [memo] { g_toldTexts << memo->document()->toRawText(); });
    typeInMemo(QStringLiteral("Zq"));
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, QStringLiteral("9"));
    // First a preedit with "Ж", then its commit, so the preedit text passes through the document
    // as well.
    QInputMethodEvent compose(QStringLiteral("\u0416"), {});
    QApplication::sendEvent(memo, &compose);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u0416"));
    QApplication::sendEvent(memo, &commit);
    QApplication::clipboard()->setText(QStringLiteral("Wk"));
    QTest::keySequence(memo, QKeySequence(QKeySequence::Paste));
    // "Zq", U+2029 from Return, "9", the committed "Ж" and the pasted "Wk".
    QCOMPARE(memo->code(), QStringLiteral("Zq\u20299\u0416Wk"));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo);
    QVERIFY(accessible);
    QVERIFY(accessible->state().passwordEdit);
    for (const QAccessible::Text kind : { QAccessible::Name, QAccessible::Value, QAccessible::Description })
        g_toldTexts << accessible->text(kind);

    // Without an assistive technology attached (offscreen) the memo sends no events at all; on a
    // desktop with one, the events are checked too.
    QVERIFY(g_toldEvents > 0 || !QAccessible::isActive());
    // The list holds at least the three texts read above and the document after each of its
    // changes.
    QVERIFY(g_toldTexts.size() > 5);
    for (const QString& told : std::as_const(g_toldTexts)) {
        for (const QChar ch : QStringLiteral("Zq9\u0416Wk"))
            QVERIFY2(!told.contains(ch), qPrintable(QStringLiteral("told: ") + told));
    }

    // Shown, it is an ordinary edit again.
    QTest::mouseClick(m_form->ShowCodeBtn, Qt::LeftButton);
    // Showing the code clears the password-edit state.
    QVERIFY(!accessible->state().passwordEdit);
}

// QTEST_MAIN makes the application and runs the slots; the moc include is needed for a Q_OBJECT
// class defined in a .cpp file.
QTEST_MAIN(TestCodeMemo)
#include "test_codememo.moc"
