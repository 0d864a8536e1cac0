// The window started from a path, as `tessarin PATH` and a drop from the file manager start it: a
// file is chosen, a folder offered in the real folder dialog, and what cannot be used is said.
#include "app/codememo.h"
#include "app/dirsel.h"
#include "app/mainunit.h"
#include "app/seams.h"
#include "tests/app/support.h"
#include "ui/starttarget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using tessarin::app::TDirSelect;
using tessarin::app::TMainForm;
namespace app = tessarin::app;
namespace ui = tessarin::ui;
using tessarin::testing::RandomByteArray;
using tessarin::testing::ReadByteArray;
using tessarin::testing::ShowMainWindow;
using tessarin::testing::TempHome;
using tessarin::testing::WindowSeamGuard;
using tessarin::testing::WriteByteArray;

namespace {

// What the folder dialog showed when it came up, and the answer it was given.
struct DialogSeen
{
    bool shown = false;
    QString folder;
    QString label;
};

// Answers the folder dialog the next time it is shown for real: OK or Cancel clicked.
void AnswerFolderDialog(QObject* context, DialogSeen& seen, bool ok)
{
    QTimer::singleShot(0, context, [&seen, ok] {
        auto* dialog = qobject_cast<TDirSelect*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = { true, dialog->currentFolder(), dialog->DirLbl->text() };
        QTest::mouseClick(ok ? dialog->DirOKBtn : dialog->DirCancelBtn, Qt::LeftButton);
    });
}

// The words of a table row with the test's own places put in.
std::vector<std::string> Paths(const QStringList& words, const QString& file, const QString& folder)
{
    std::vector<std::string> paths;
    for (QString word : words)
        paths.push_back(QFile::encodeName(word.replace("FILE", file).replace("DIR", folder)).toStdString());
    return paths;
}

} // namespace

class TestStartFrom : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void drop_data();
    void drop();
    void dropDuringARunIsRefused();
    void dropIsNeverAMove();
    void sameCodeAsTheTerminalToolThroughALink();

private:
    QString file() const { return m_dir->filePath(QStringLiteral("a.bin")); }
    QString folder() const { return m_dir->filePath(QStringLiteral("dir")); }
    QString expand(QString text) const { return text.replace("FILE", file()).replace("DIR", folder()); }
    void typeCode(const QString& text);
    // Drags urls onto the window at point and lets go, through the window as the desktop does;
    // true when the window took the drop. The start it makes is then let run.
    bool dropOn(const QStringList& urls, QPoint point, Qt::DropActions offered = Qt::CopyAction,
        Qt::DropAction* taken = nullptr);
    QString runCli(const QStringList& arguments, const QString& currentFolder);

    TempHome m_home;
    std::unique_ptr<WindowSeamGuard> m_seams;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainForm> m_form;
    TDirSelect* m_dirSelect = nullptr;
    QStringList m_messages;
    QByteArray m_original;
};

void TestStartFrom::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_original = RandomByteArray(3000, 21);
    WriteByteArray(file(), m_original);
    QVERIFY(QDir().mkpath(folder()));
    m_seams = std::make_unique<WindowSeamGuard>();
    m_messages.clear();
    app::SetErrorMessageSink([this](const QString& message) { m_messages << message; });

    m_form = ShowMainWindow(m_dirSelect);
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestStartFrom::cleanup()
{
    m_form.reset();
    m_seams.reset();
    m_dir.reset();
}

void TestStartFrom::typeCode(const QString& text)
{
    m_form->CodeMemo->setFocus();
    QTest::keyClicks(m_form->CodeMemo, text);
}

bool TestStartFrom::dropOn(
    const QStringList& urls, QPoint point, Qt::DropActions offered, Qt::DropAction* taken)
{
    QList<QUrl> list;
    for (const QString& url : urls)
        list << (url.contains(QLatin1String("://")) ? QUrl(url) : QUrl::fromLocalFile(expand(url)));
    QMimeData data;
    data.setUrls(list);
    // Through the window, as the platform delivers a drag: the window finds the widget under the
    // point, or the nearest one above it that takes drops.
    QWindow* window = m_form->windowHandle();
    QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    // Let go even where the window refused: its drop handler must refuse as well.
    QDropEvent drop(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    if (taken)
        *taken = drop.dropAction();
    QCoreApplication::processEvents();
    return enter.isAccepted() && drop.isAccepted();
}

// ---- tessarin PATH ----

void TestStartFrom::commandLine_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("dialog"); // "ok", "cancel" or "" (not expected to show)
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("message"); // a part of the one message, or "" for none

    // With only "Add folder name" ticked, the first form of the enable rule disables, the second
    // enables: the two forms tell themselves apart.
    QTest::newRow("file: first form") << QStringList { "FILE" } << ""
                                      << ""
                                      << "FILE" << false << "";
    QTest::newRow("file with a code") << QStringList { "FILE" } << ""
                                      << "k"
                                      << "FILE" << true << "";
    QTest::newRow("folder, OK: second form") << QStringList { "DIR" } << "ok"
                                             << ""
                                             << "DIR/*.*" << true << "";
    QTest::newRow("folder, Cancel") << QStringList { "DIR" } << "cancel"
                                    << "k"
                                    << "" << false << "";
    QTest::newRow("missing") << QStringList { "DIR/gone.txt" } << ""
                             << "k"
                             << "" << false
                             << "Cannot use 'DIR/gone.txt': " + QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("two paths") << QStringList { "FILE", "DIR" } << ""
                               << "k"
                               << "FILE" << true << "'FILE' is used, the other path is not.";
}

void TestStartFrom::commandLine()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, dialog);
    QFETCH(QString, code);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(QString, message);

    typeCode(code);
    QTest::mouseClick(
        m_form->UseFolderName, Qt::LeftButton, {}, QPoint(8, m_form->UseFolderName->height() / 2));
    QVERIFY(m_form->UseFolderName->isChecked());
    QCOMPARE(m_form->ConvBtn->isEnabled(), false); // no target yet

    DialogSeen seen;
    AnswerFolderDialog(this, seen, dialog == QLatin1String("ok"));
    m_form->startFrom(ui::ChooseStartTarget(Paths(paths, file(), folder())));

    QCOMPARE(seen.shown, !dialog.isEmpty());
    if (seen.shown) {
        QCOMPARE(seen.folder, folder());
        QCOMPARE(seen.label, folder());
    }
    QCOMPARE(m_form->windowTitle(), expand(caption));
    QCOMPARE(m_form->ConvBtn->isEnabled(), enabled);
    QCOMPARE(m_form->DeConvBtn->isEnabled(), enabled);
    if (message.isEmpty()) {
        QCOMPARE(m_messages, QStringList());
    } else {
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().contains(expand(message)), qPrintable(m_messages.first()));
    }
    // Nothing is converted before Convert is pressed.
    QCOMPARE(ReadByteArray(file()), m_original);
}

// ---- drops ----

void TestStartFrom::drop_data()
{
    QTest::addColumn<QStringList>("urls"); // FILE, DIR, or an address
    QTest::addColumn<QString>("where"); // "window", "button" or "memo"
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("message");

    QTest::newRow("file") << QStringList { "FILE" } << "window" << true << "FILE"
                          << "";
    QTest::newRow("file on a button") << QStringList { "FILE" } << "button" << true << "FILE"
                                      << "";
    QTest::newRow("folder") << QStringList { "DIR" } << "window" << true << "DIR/*.*"
                            << "";
    QTest::newRow("not a local file")
        << QStringList { "https://example.org/a.bin" } << "window" << false << ""
        << "";
    QTest::newRow("an address and a file")
        << QStringList { "https://example.org/a.bin", "FILE" } << "window" << true << "FILE"
        << "";
    QTest::newRow("two files") << QStringList { "FILE", "DIR" } << "window" << true << "FILE"
                               << "'FILE' is used, the other path is not.";
    QTest::newRow("on the memo") << QStringList { "FILE" } << "memo" << false << ""
                                 << "";
}

void TestStartFrom::drop()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, where);
    QFETCH(bool, taken);
    QFETCH(QString, caption);
    QFETCH(QString, message);

    QPoint point(140, 28); // between Select File and Select Folder
    if (where == QLatin1String("button"))
        point = m_form->OpenBtn->geometry().center();
    else if (where == QLatin1String("memo"))
        point = m_form->CodeMemo->geometry().center();
    typeCode(QStringLiteral("k"));
    app::SetNextAnswer(QDialog::Accepted);

    QCOMPARE(dropOn(urls, point), taken);
    QCOMPARE(m_form->windowTitle(), expand(caption));
    QCOMPARE(m_form->ConvBtn->isEnabled(), !caption.isEmpty());
    QCOMPARE(m_form->CodeMemo->code(), QStringLiteral("k"));
    QCOMPARE(m_messages.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QVERIFY2(m_messages.first().contains(expand(message)), qPrintable(m_messages.first()));
}

void TestStartFrom::dropDuringARunIsRefused()
{
    // Large enough that the run is still at work when the queued drop comes.
    WriteByteArray(file(), RandomByteArray(4 << 20, 22));
    typeCode(QStringLiteral("k"));
    m_form->startFrom(ui::ChooseStartTarget({ QFile::encodeName(file()).toStdString() }));
    QCOMPARE(m_form->windowTitle(), file());

    bool running = false;
    bool taken = true;
    QTimer::singleShot(0, this, [&] {
        running = m_form->isRunning();
        app::SetNextAnswer(QDialog::Accepted);
        taken = dropOn({ "DIR" }, QPoint(140, 28));
    });
    app::SetNextCodeAgain(m_form->CodeMemo->code());
    QTest::mouseClick(m_form->ConvBtn, Qt::LeftButton);
    QCoreApplication::processEvents();

    QVERIFY(running);
    QVERIFY(!taken);
    QCOMPARE(m_form->windowTitle(), file());
    QCOMPARE(m_messages, QStringList());
}

// A move would let the file manager remove the dropped file from its place.
void TestStartFrom::dropIsNeverAMove()
{
    Qt::DropAction taken = Qt::MoveAction;
    QVERIFY(dropOn({ "FILE" }, QPoint(140, 28), Qt::MoveAction | Qt::CopyAction, &taken));
    QCOMPARE(taken, Qt::CopyAction);
    QCOMPARE(m_form->windowTitle(), file());

    QVERIFY(!dropOn({ "DIR" }, QPoint(140, 28), Qt::MoveAction));
    QCOMPARE(m_form->windowTitle(), file());
}

// ---- the same code as tessarin-cli ----

QString TestStartFrom::runCli(const QStringList& arguments, const QString& currentFolder)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PWD"), currentFolder);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(currentFolder);
    process.start(QStringLiteral(TESSARIN_CLI_PATH), arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("did not finish");
    return QString::number(process.exitCode()) + QString::fromLocal8Bit(process.readAllStandardError());
}

// From a current folder reached through a link, `tessarin dir` and `tessarin-cli
// --add-folder-name dir` add the same folder path to the code, links kept.
void TestStartFrom::sameCodeAsTheTerminalToolThroughALink()
{
    const QString real = m_dir->filePath(QStringLiteral("real"));
    const QString link = m_dir->filePath(QStringLiteral("links/link"));
    const QString target = real + QStringLiteral("/dir/x.bin");
    const QString codeFile = m_dir->filePath(QStringLiteral("code"));
    WriteByteArray(target, m_original);
    WriteByteArray(codeFile, "k");
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("links"))));
    QVERIFY(QFile::link(real, link));

    const QString before = QDir::currentPath();
    const QByteArray savedPwd = qgetenv("PWD");
    QVERIFY(QDir::setCurrent(link));
    qputenv("PWD", QFile::encodeName(link));
    app::SetNextAnswer(QDialog::Accepted);
    m_form->startFrom(ui::ChooseStartTarget({ "dir" }));
    QDir::setCurrent(before);
    qputenv("PWD", savedPwd);
    QCOMPARE(m_form->windowTitle(), link + QStringLiteral("/dir/*.*"));

    QTest::mouseClick(
        m_form->UseFolderName, Qt::LeftButton, {}, QPoint(8, m_form->UseFolderName->height() / 2));
    typeCode(QStringLiteral("k"));
    app::SetNextCodeAgain(m_form->CodeMemo->code());
    QTest::mouseClick(m_form->ConvBtn, Qt::LeftButton);
    const QByteArray byWindow = ReadByteArray(target);
    QVERIFY(byWindow != m_original);

    const QStringList convert { "convert", "-q", "--add-folder-name", "--code-file", codeFile };
    WriteByteArray(target, m_original);
    QCOMPARE(runCli(convert + QStringList { "dir" }, link), QStringLiteral("0"));
    QCOMPARE(ReadByteArray(target), byWindow);

    // The link matters: through the folder's own path the code, and so the bytes, differ.
    WriteByteArray(target, m_original);
    QCOMPARE(runCli(convert + QStringList { real + QStringLiteral("/dir") }, before), QStringLiteral("0"));
    QVERIFY(ReadByteArray(target) != byWindow);
}

QTEST_MAIN(TestStartFrom)
#include "test_startfrom.moc"
