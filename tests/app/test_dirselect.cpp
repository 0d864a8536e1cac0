// The folder dialog: its folder list, its state between uses, and its keys when shown for real.

#include "app/dirsel.h"
#include "app/looks.h"
#include "app/mainunit.h"
#include "app/seams.h"
#include "tests/app/support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <memory>

using tessarin::app::TDirSelect;
using tessarin::app::TMainForm;
namespace app = tessarin::app;

class TestDirSelect : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initialState();
    void listShowsPathThenSubfolders();
    void doubleClickOpensFolder();
    void keysOpenFolders_data();
    void keysOpenFolders();
    void enterOnTheOpenFolderConfirms();
    void goneFolderOpensNearestParent();
    void volumesStartWithRoot();
    void okFromTheMainWindowSetsTheCaption();
    void cancelKeepsWhatChangedInside();
    void elidePathMiddle_data();
    void elidePathMiddle();

private:
    // Absolute, cleaned path under the temporary tree; cleanPath drops the trailing "/." that
    // filePath(".") gives, so folder(".") equals the tree's own path, which the "." rows of
    // keysOpenFolders_data rely on.
    QString folder(const QString& relative) const { return QDir::cleanPath(m_dir->filePath(relative)); }
    // Returns null unless exactly one item anywhere in the list bears the text, so a duplicated
    // name makes the caller's check fail instead of picking one of them.
    QTreeWidgetItem* itemNamed(const QString& text) const;
    // Texts of every item in depth-first order, which is top to bottom as the tree shows them.
    QStringList listedTexts() const;
    void doubleClick(QTreeWidgetItem* item);
    // Clicks DirSelectBtn and, while the dialog is shown modally, does what `inside` says.
    void useDialogFromMainWindow(const std::function<void()>& inside);

    // Holds a/b, a/c, a/.hidden and a/b/deeper. init makes a fresh one before each test and
    // cleanup removes it, so no test sees folders another test removed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Made before the form and reset after it in cleanup, so it spans the form's whole life.
    std::unique_ptr<tessarin::testing::WindowSeamGuard> m_seams;
    std::unique_ptr<TMainForm> m_form;
    // Made with m_form as its parent and never deleted by the test itself; cleanup only resets the
    // form.
    TDirSelect* m_dialog = nullptr;
};

void TestDirSelect::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // mkpath makes missing parents too, so "a/b" creates both a and a/b; a/.hidden exists only to
    // show that hidden folders stay out of the list.
    for (const char* path : { "a/b", "a/c", "a/.hidden", "a/b/deeper" })
        QVERIFY(QDir(m_dir->path()).mkpath(QLatin1String(path)));
    // The guard comes before the form here, and cleanup resets it after the form, the reverse
    // order.
    m_seams = std::make_unique<tessarin::testing::WindowSeamGuard>();
    m_form = std::make_unique<TMainForm>();
    m_dialog = new TDirSelect(m_form.get());
    // Registers this dialog so that DirSelectBtn opens this instance.
    m_form->setDirSelect(m_dialog);
}

void TestDirSelect::cleanup()
{
    // Form first, taking the dialog with it while the seam guard and the temporary folders still
    // exist.
    m_form.reset();
    m_seams.reset();
    m_dir.reset();
}

QTreeWidgetItem* TestDirSelect::itemNamed(const QString& text) const
{
    const QList<QTreeWidgetItem*> found
        = m_dialog->DirectoryListBox1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.size() == 1 ? found.first() : nullptr;
}

QStringList TestDirSelect::listedTexts() const
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(m_dialog->DirectoryListBox1); *it; ++it)
        texts << (*it)->text(0);
    return texts;
}

void TestDirSelect::doubleClick(QTreeWidgetItem* item)
{
    QVERIFY(item);
    QTreeWidget* list = m_dialog->DirectoryListBox1;
    // Scrolled into view first, because the rectangle of an item outside the viewport gives a
    // point the click would miss.
    list->scrollToItem(item);
    const QPoint centre = list->visualItemRect(item).center();
    // A double click as the desktop delivers it: press, release, the second press as the double
    // click, release. (QTest's double click alone sends only the third.)
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre);
}

// The click at the end only returns once the modal dialog has closed, so the work inside has to be
// queued first, on a zero timer that the dialog's own event loop runs.
void TestDirSelect::useDialogFromMainWindow(const std::function<void()>& inside)
{
    bool shown = false;
    QTimer::singleShot(0, this, [&] {
        // Checked here, while the dialog runs; once the click has returned it is closed again.
        shown = m_dialog->isVisible() && m_dialog->isModal();
        if (!QTest::qWaitForWindowExposed(m_dialog))
            shown = false;
        inside();
        if (m_dialog->isVisible())
            m_dialog->reject(); // a failed step must not leave the test waiting
    });
    QTest::mouseClick(m_form->DirSelectBtn, Qt::LeftButton);
    // False when the timer found no modal, exposed dialog, for example when the button opened
    // nothing.
    QVERIFY(shown);
}

void TestDirSelect::initialState()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Select the directory..."));
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(m_dialog->CheckBox1->isChecked());
    QCOMPARE(m_dialog->CheckBox1->text(), QStringLiteral("Include &subfolders"));
    // Before any setCurrentFolder, the dialog starts at the process's working folder.
    QCOMPARE(m_dialog->currentFolder(), QDir::currentPath());
    QVERIFY(m_dialog->DirOKBtn->isDefault());
    QCOMPARE(m_dialog->DirectoryListBox1->toolTip(), QStringLiteral("Double click to select a folder"));

    // Sizable, and the controls keep their place and size.
    const QRect list = m_dialog->DirectoryListBox1->geometry();
    // Enlarged by 200 x 100; the list must neither move nor stretch.
    m_dialog->resize(m_dialog->width() + 200, m_dialog->height() + 100);
    QCOMPARE(m_dialog->DirectoryListBox1->geometry(), list);
    // The list is 233 pixels wide, the same width the path label is elided to in the other tests.
    QCOMPARE(list, QRect(32, 72, 233, 297));
}

void TestDirSelect::listShowsPathThenSubfolders()
{
    m_dialog->setCurrentFolder(folder("a"));
    QCOMPARE(m_dialog->currentFolder(), folder("a"));

    // The list runs from the root down, one item per path component, then the open folder's
    // visible subfolders; for a tree at /tmp/x that gives "/", "tmp", "x", "a", "b", "c".
    QStringList expected { QStringLiteral("/") };
    expected += folder("a").split(QLatin1Char('/'), Qt::SkipEmptyParts);
    expected << QStringLiteral("b") << QStringLiteral("c"); // no hidden folders
    QCOMPARE(listedTexts(), expected);

    QTreeWidgetItem* current = m_dialog->DirectoryListBox1->currentItem();
    QVERIFY(current);
    // The current item is the open folder itself, and only its two visible subfolders hang under
    // it.
    QCOMPARE(current->text(0), QStringLiteral("a"));
    QCOMPARE(current->childCount(), 2);
    // The label shows the open folder's path, elided in the middle to the list's 233-pixel width.
    QCOMPARE(
        m_dialog->DirLbl->text(), app::ElidePathMiddle(folder("a"), m_dialog->DirLbl->fontMetrics(), 233));
}

void TestDirSelect::doubleClickOpensFolder()
{
    // Shown for real, because the double click travels through the viewport's mouse events at an
    // item's on-screen position.
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
    m_dialog->setCurrentFolder(folder("a"));

    doubleClick(itemNamed(QStringLiteral("b")));
    QCOMPARE(m_dialog->currentFolder(), folder("a/b"));
    // Once b is open, its subfolder is listed and its sibling c is not.
    QVERIFY(itemNamed(QStringLiteral("deeper")));
    QVERIFY(!itemNamed(QStringLiteral("c")));

    // Up the path again: the item of the folder that holds "a".
    doubleClick(itemNamed(QFileInfo(m_dir->path()).fileName()));
    // Opening the folder above "a" leaves the list at the temporary folder's own path, and the
    // label follows it.
    QCOMPARE(m_dialog->currentFolder(), QDir::cleanPath(m_dir->path()));
    QCOMPARE(m_dialog->DirLbl->text(),
        app::ElidePathMiddle(m_dialog->currentFolder(), m_dialog->DirLbl->fontMetrics(), 233));
}

void TestDirSelect::keysOpenFolders_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("opened"); // relative to the test folder; "." is the test folder

    // From a's item, one Down reaches b, the first subfolder under it.
    const QList<int> toB { Qt::Key_Down };
    QTest::newRow("Enter on a sub-folder") << (toB + QList<int> { Qt::Key_Return }) << "a/b";
    QTest::newRow("keypad Enter") << (toB + QList<int> { Qt::Key_Enter }) << "a/b";
    QTest::newRow("Space") << (toB + QList<int> { Qt::Key_Space }) << "a/b";
    QTest::newRow("Right") << (toB + QList<int> { Qt::Key_Right }) << "a/b";
    // Right on the open folder moves the highlight to its first child, b; Return then opens it.
    QTest::newRow("Right on the open folder steps into it, Enter opens")
        << QList<int> { Qt::Key_Right, Qt::Key_Return } << "a/b";
    QTest::newRow("Down twice, Enter") << QList<int> { Qt::Key_Down, Qt::Key_Down, Qt::Key_Return } << "a/c";
    // Up from a highlights the temporary folder one step up the path, and Return opens it.
    QTest::newRow("Enter on a folder up the path") << QList<int> { Qt::Key_Up, Qt::Key_Return } << ".";
    QTest::newRow("Left goes up") << QList<int> { Qt::Key_Left } << ".";
    QTest::newRow("Backspace goes up") << QList<int> { Qt::Key_Backspace } << ".";
    // Down to b, Return opens b, Down to deeper, Space opens deeper, and Left goes back up to b.
    QTest::newRow("down, in, and up again")
        << QList<int> { Qt::Key_Down, Qt::Key_Return, Qt::Key_Down, Qt::Key_Space, Qt::Key_Left } << "a/b";
    // The current folder stays a: Space on the folder that is already open changes nothing.
    QTest::newRow("Space on the open folder does nothing") << QList<int> { Qt::Key_Space } << "a";
}

void TestDirSelect::keysOpenFolders()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, opened);

    m_dialog->show();
    // Waits for activation rather than exposure alone, because the key clicks below need keyboard
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(m_dialog));
    m_dialog->setCurrentFolder(folder("a"));
    m_dialog->DirectoryListBox1->setFocus();
    for (const int key : keys)
        QTest::keyClick(m_dialog->DirectoryListBox1, Qt::Key(key));
    QCOMPARE(m_dialog->currentFolder(), folder(opened));
    // None of these keys may close the dialog; only Return on the already open folder does, as the
    // next test shows.
    QVERIFY(m_dialog->isVisible());
    // The current item's UserRole data holds its full path, so the highlight must sit on the
    // opened folder's own item.
    QCOMPARE(m_dialog->DirectoryListBox1->currentItem()->data(0, Qt::UserRole).toString(), folder(opened));
}

void TestDirSelect::enterOnTheOpenFolderConfirms()
{
    m_dialog->setCurrentFolder(folder("a"));
    useDialogFromMainWindow([&] {
        m_dialog->DirectoryListBox1->setFocus();
        QTest::keyClick(m_dialog->DirectoryListBox1, Qt::Key_Down);
        // The first Return opens the highlighted b; the second lands on b, now the open folder,
        // and so accepts the dialog.
        QTest::keyClick(m_dialog->DirectoryListBox1, Qt::Key_Return); // opens a/b
        QTest::keyClick(m_dialog->DirectoryListBox1, Qt::Key_Return); // confirms it
    });
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_form->windowTitle(), folder("a/b") + QStringLiteral("/*.*"));
}

void TestDirSelect::goneFolderOpensNearestParent()
{
    m_dialog->setCurrentFolder(folder("a/b/deeper"));
    // Removes b together with deeper, so neither the remembered folder nor its parent exists any
    // more.
    QVERIFY(QDir(folder("a/b")).removeRecursively());
    m_dialog->show(); // the list is read anew at every showing
    // The dialog walks up to a, the nearest folder that still exists.
    QCOMPARE(m_dialog->currentFolder(), folder("a"));
    // The last two items are a and its one remaining visible subfolder, c.
    QCOMPARE(listedTexts().mid(listedTexts().size() - 2), (QStringList { "a", "c" }));
}

void TestDirSelect::volumesStartWithRoot()
{
    QVERIFY(m_dialog->DriveComboBox1->count() >= 1);
    QCOMPARE(m_dialog->DriveComboBox1->itemText(0), QStringLiteral("/"));

    // Choosing the volume the list is on keeps the folder opened there.
    m_dialog->setCurrentFolder(folder("a"));
    const int index = m_dialog->DriveComboBox1->currentIndex();
    QVERIFY(index >= 0);
    // Emits the combo box's activated signal through the meta-object system, as a user's choice of
    // that entry would.
    QMetaObject::invokeMethod(m_dialog->DriveComboBox1, "activated", Q_ARG(int, index));
    QCOMPARE(m_dialog->currentFolder(), folder("a"));
}

void TestDirSelect::okFromTheMainWindowSetsTheCaption()
{
    m_dialog->setCurrentFolder(folder("a"));
    useDialogFromMainWindow([&] {
        // The double click opens a/c and makes it the choice.
        doubleClick(itemNamed(QStringLiteral("c")));
        // A highlighted entry is not the choice: only the open folder is.
        m_dialog->DirectoryListBox1->setCurrentItem(itemNamed(QStringLiteral("a")));
        QTest::mouseClick(m_dialog->DirOKBtn, Qt::LeftButton);
    });
    QVERIFY(!m_dialog->isVisible());
    // The caption takes the open folder, a/c, and not the highlighted a.
    QCOMPARE(m_form->windowTitle(), folder("a/c") + QStringLiteral("/*.*"));
}

void TestDirSelect::cancelKeepsWhatChangedInside()
{
    m_dialog->setCurrentFolder(folder("a"));
    useDialogFromMainWindow([&] {
        // Clicked 8 pixels in from the left, at half the box's height, rather than at its centre.
        QTest::mouseClick(
            m_dialog->CheckBox1, Qt::LeftButton, {}, QPoint(8, m_dialog->CheckBox1->height() / 2));
        doubleClick(itemNamed(QStringLiteral("b")));
        // Escape rejects the dialog, just as Cancel does.
        QTest::keyClick(m_dialog->DirectoryListBox1, Qt::Key_Escape);
    });
    // After a cancel the caption stays empty, while the unticked box and the folder opened inside
    // are kept.
    QCOMPARE(m_form->windowTitle(), QString());
    QVERIFY(!m_dialog->CheckBox1->isChecked());
    // The main window reads the unticked box through readInputs.
    QVERIFY(!m_form->readInputs().includeSubfolders);
    QCOMPARE(m_dialog->currentFolder(), folder("a/b"));

    // The next showing shows it so; Cancel's button does the same as Escape.
    bool stillUnticked = false;
    useDialogFromMainWindow([&] {
        stillUnticked = !m_dialog->CheckBox1->isChecked();
        QTest::mouseClick(m_dialog->DirCancelBtn, Qt::LeftButton);
    });
    // On the second showing the box is still unticked, so that state survives between uses.
    QVERIFY(stillUnticked);
    QCOMPARE(m_form->windowTitle(), QString());
}

void TestDirSelect::elidePathMiddle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("ends");

    // U+2026, the single-character ellipsis.
    const QString ellipsis(QChar(0x2026));
    // A path that fits comes back unchanged; the empty end string always matches.
    QTest::newRow("fits") << QStringLiteral("/home/user") << QStringLiteral("/home/user") << QString();
    // The five middle folders give way to one ellipsis, while the first and last components stay
    // whole.
    QTest::newRow("middle folders give way")
        << QStringLiteral("/first/aaaaaaaaaaaa/bbbbbbbbbbbbbbb/cccccccccccccccccc/dddddddddddddddddd/last")
        << QStringLiteral("/first/") + ellipsis + QStringLiteral("/") << QStringLiteral("/last");
    // 200 x's cannot fit in 233 pixels, so the cut falls inside that one name, keeping "/x" at the
    // start and "x" at the end.
    QTest::newRow("one long name is cut in its middle")
        << QStringLiteral("/") + QString(200, QLatin1Char('x')) << QStringLiteral("/x")
        << QStringLiteral("x");
}

void TestDirSelect::elidePathMiddle()
{
    QFETCH(QString, path);
    QFETCH(QString, starts);
    QFETCH(QString, ends);

    // An 11-pixel sans font, measured with the same metrics the elision uses.
    const QFontMetrics metrics(app::SansFont(11));
    const QString shown = app::ElidePathMiddle(path, metrics, 233);
    // Whatever is cut, the result must fit the 233-pixel width.
    QVERIFY2(metrics.horizontalAdvance(shown) <= 233, qPrintable(shown));
    QVERIFY2(shown.startsWith(starts), qPrintable(shown));
    QVERIFY2(shown.endsWith(ends), qPrintable(shown));
    // The path comes back unchanged exactly when it fits as a whole, and shortened otherwise.
    QCOMPARE(shown == path, metrics.horizontalAdvance(path) <= 233);
    if (shown != path)
        QVERIFY(shown.contains(QChar(0x2026)));
}

QTEST_MAIN(TestDirSelect)
#include "test_dirselect.moc"
