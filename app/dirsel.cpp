/*
 * A folder picker with a combo box of mounted volumes, a tree from "/" down to the open folder
 * plus that folder's sub-folders, a label with the open folder's path, and a subfolders checkbox.
 * setCurrentFolder is the one route that changes the open folder. It normalises the path, climbs
 * to an existing directory, records it as the last folder of its volume, rebuilds the tree,
 * relabels DirLbl and syncs the volume box. Double clicks, volume choices, keys filtered from the
 * tree and each showing all pass through it. Because the open folder and the per-volume memory
 * live in members, a later showing starts where the last use left off.
 */
#include "app/dirsel.h"

#include "app/glyphs.h"
#include "app/lightpalette.h"
#include "app/looks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

namespace tessarin::app {

namespace {

// Shared by the list, the combo box, the checkbox, each item's size hint and the width DirLbl's
// path is elided to.
constexpr int kFolderListWidth = 233;
constexpr int kItemHeight = 16;
// Each tree item keeps its full path under this role; openItem reads it back.
constexpr int kPathRole = Qt::UserRole;

// Cuts at the last slash, and a cut at index 0 or none gives the root: "/usr/lib" gives "/usr",
// and "/usr" gives "/".
QString ParentFolder(const QString& folder)
{
    const int cut = folder.lastIndexOf(QLatin1Char('/'));
    return cut <= 0 ? QStringLiteral("/") : folder.left(cut);
}

// Folder paths kept in one form, so that equal folders compare equal and the root is "/".
QString NormalFolder(const QString& folder)
{
    // Relative paths are resolved against the working directory, and cleanPath removes ".", ".."
    // and doubled or trailing slashes, so "/usr//lib/" becomes "/usr/lib".
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Besides equality, the root must be followed by a slash, so "/media/disk2" is not taken to lie
// inside "/media/disk".
bool IsInsideVolume(const QString& folder, const QString& root)
{
    if (root == QLatin1String("/"))
        return true;
    return folder == root || folder.startsWith(root + QLatin1Char('/'));
}

// Every level is always open: the indentation alone shows the path, without branch marks.
class FolderList : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Drawing nothing here removes the branch lines and expand marks.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override { }
};

} // namespace

TDirSelect::TDirSelect(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select the directory..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
        | Qt::WindowCloseButtonHint);
    setFont(SansFont(11));
    UseLightPalette(this, false);
    // The client area of a 304 x 506 outer frame; the dialog stays where it was put, not centred.
    resize(296, 479);
    move(238, 62);
    // The volume box must be filled before setCurrentFolder, because volumeOf and selectVolumeOf
    // read its items.
    createControls();
    fillVolumes();
    setCurrentFolder(QDir::currentPath());
}

void TDirSelect::createControls()
{
    DirectoryListBox1 = new FolderList(this);
    DirectoryListBox1->setGeometry(32, 72, kFolderListWidth, 297);
    DirectoryListBox1->setHeaderHidden(true);
    DirectoryListBox1->setRootIsDecorated(false);
    DirectoryListBox1->setItemsExpandable(false);
    DirectoryListBox1->setUniformRowHeights(true);
    DirectoryListBox1->setIndentation(10);
    DirectoryListBox1->setExpandsOnDoubleClick(false);
    DirectoryListBox1->setIconSize(QSize(kItemHeight - 2, kItemHeight - 2));
    DirectoryListBox1->setToolTip(QStringLiteral("Double click to select a folder"));
    connect(DirectoryListBox1, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem* item) { openItem(item); });
    // Lets folderListKey take keys before the tree's own navigation handles them.
    DirectoryListBox1->installEventFilter(this);

    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setGeometry(32, 24, kFolderListWidth, 19);
    // activated fires only on a user's choice, not on setCurrentIndex, so selectVolumeOf does not
    // loop back into openVolume.
    connect(DriveComboBox1, qOverload<int>(&QComboBox::activated), this,
        [this](int index) { openVolume(index); });

    DirOKBtn = new QPushButton(Glyph(GlyphKind::Ok), QStringLiteral("OK"), this);
    DirOKBtn->setGeometry(40, 440, 75, 25);
    // As the default button, OK receives any Enter that folderListKey leaves to the dialog.
    DirOKBtn->setDefault(true);
    connect(DirOKBtn, &QPushButton::clicked, this, &QDialog::accept);

    DirCancelBtn = new QPushButton(Glyph(GlyphKind::Cancel), QStringLiteral("Cancel"), this);
    DirCancelBtn->setGeometry(176, 440, 75, 25);
    connect(DirCancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    Label1 = new QLabel(QStringLiteral("Disks"), this);
    Label1->move(32, 8);
    Label2 = new QLabel(QStringLiteral("Folders"), this);
    Label2->move(32, 56);

    CheckBox1 = new QCheckBox(QStringLiteral("Include &subfolders"), this);
    CheckBox1->setGeometry(32, 416, kFolderListWidth, 17);
    CheckBox1->setChecked(true);

    Label3 = new QLabel(QStringLiteral("Selected folder"), this);
    Label3->move(32, 376);
    DirLbl = new QLabel(this);
    DirLbl->move(32, 392);
    QPalette blue = DirLbl->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    DirLbl->setPalette(blue);

    for (QLabel* label : { Label1, Label2, Label3 })
        label->adjustSize();

    const std::pair<QObject*, const char*> names[] = {
        { DirectoryListBox1, "DirectoryListBox1" },
        { DriveComboBox1, "DriveComboBox1" },
        { DirOKBtn, "DirOKBtn" },
        { DirCancelBtn, "DirCancelBtn" },
        { Label1, "Label1" },
        { Label2, "Label2" },
        { CheckBox1, "CheckBox1" },
        { Label3, "Label3" },
        { DirLbl, "DirLbl" },
    };
    for (const auto& [control, name] : names)
        control->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("DirSelect"));

    setTabOrder(DirectoryListBox1, DriveComboBox1);
    setTabOrder(DriveComboBox1, DirOKBtn);
    setTabOrder(DirOKBtn, DirCancelBtn);
    setTabOrder(DirCancelBtn, CheckBox1);
}

void TDirSelect::fillVolumes()
{
    QStringList roots;
    // The same root path can be listed by more than one mount; the contains check keeps one entry
    // per root.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // Containers mount single files too; only folders can be opened.
        if (volume.isValid() && volume.isReady() && QFileInfo(root).isDir() && !roots.contains(root))
            roots << root;
    }
    // The root is removed and put back first, so it heads the list even when no volume reported
    // it, and the others follow sorted.
    roots.removeAll(QStringLiteral("/"));
    std::sort(roots.begin(), roots.end());
    roots.prepend(QStringLiteral("/"));
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    for (const QString& root : roots)
        DriveComboBox1->addItem(icon, root, root);
}

QString TDirSelect::volumeOf(const QString& folder) const
{
    // The longest root containing the folder wins: for "/media/disk/docs" with roots "/" and
    // "/media/disk" the result is "/media/disk". Starting from "/" means the result is never
    // empty.
    QString best = QStringLiteral("/");
    for (int i = 0; i < DriveComboBox1->count(); ++i) {
        const QString root = DriveComboBox1->itemData(i).toString();
        if (IsInsideVolume(folder, root) && root.size() > best.size())
            best = root;
    }
    return best;
}

void TDirSelect::setCurrentFolder(const QString& folder)
{
    // An empty argument means the process's working directory.
    QString path = NormalFolder(folder.isEmpty() ? QDir::currentPath() : folder);
    // Each step shortens the path by one component, so the loop ends at the nearest existing
    // directory or at "/".
    while (!QFileInfo(path).isDir() && path != QLatin1String("/"))
        path = ParentFolder(path);
    m_currentFolder = path;
    // Remembered so that choosing this volume again in the box returns to this folder.
    m_folderOfVolume[volumeOf(path)] = path;
    fillFolderList();
    showFolderLabel();
    selectVolumeOf(path);
}

void TDirSelect::fillFolderList()
{
    // The whole list is rebuilt on every change; no item survives from the previous folder.
    DirectoryListBox1->clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QSize itemSize(kFolderListWidth, kItemHeight);

    auto addItem = [&](QTreeWidgetItem* parent, const QString& text, const QString& path, const QIcon& icon) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(DirectoryListBox1);
        item->setText(0, text);
        item->setIcon(0, icon);
        item->setData(0, kPathRole, path);
        // A deep folder's name is cut to fit the list; its whole path is there to read.
        item->setToolTip(0, path);
        item->setSizeHint(0, itemSize);
        return item;
    };

    // The path from the root down to the open folder, each one a level deeper...
    QTreeWidgetItem* current = addItem(nullptr, QStringLiteral("/"), QStringLiteral("/"), openIcon);
    QString path;
    // Skipping empty parts drops the piece before the leading slash: "/usr/lib" adds "usr" with
    // path "/usr", then "lib" with path "/usr/lib", one level deeper each.
    for (const QString& part : m_currentFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        current = addItem(current, part, path, openIcon);
    }
    // ...then the open folder's own sub-folders.
    const QDir folder(m_currentFolder);
    const QStringList children
        = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& child : children)
        addItem(current, child, folder.filePath(child), closedIcon);

    // Items cannot be expanded by the user, so everything is opened once here.
    DirectoryListBox1->expandAll();
    // The highlight starts on the open folder, so folderListKey counts nothing as moved until the
    // user moves it.
    DirectoryListBox1->setCurrentItem(current);
    DirectoryListBox1->scrollToItem(current);
}

void TDirSelect::showFolderLabel()
{
    // The path is elided in the middle to the list's width, so both its start and its end stay
    // readable.
    DirLbl->setText(ElidePathMiddle(m_currentFolder, DirLbl->fontMetrics(), kFolderListWidth));
    DirLbl->adjustSize();
}

void TDirSelect::selectVolumeOf(const QString& folder)
{
    const int index = DriveComboBox1->findData(volumeOf(folder));
    if (index >= 0)
        DriveComboBox1->setCurrentIndex(index);
}

void TDirSelect::openItem(QTreeWidgetItem* item)
{
    if (item)
        setCurrentFolder(item->data(0, kPathRole).toString());
}

void TDirSelect::openVolume(int index)
{
    // An unknown index gives an empty string, which is ignored.
    const QString root = DriveComboBox1->itemData(index).toString();
    if (!root.isEmpty())
        setCurrentFolder(m_folderOfVolume.value(root, root));
}

bool TDirSelect::eventFilter(QObject* watched, QEvent* event)
{
    // A key that folderListKey handled is consumed, so the tree's default handling does not also
    // act on it.
    if (watched == DirectoryListBox1 && event->type() == QEvent::KeyPress
        && folderListKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TDirSelect::folderListKey(const QKeyEvent* key)
{
    // Any modifier other than the keypad flag leaves the key to the tree.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    QTreeWidgetItem* highlighted = DirectoryListBox1->currentItem();
    // "Moved" means the highlight is on an entry other than the open folder.
    const bool moved = highlighted && highlighted->data(0, kPathRole).toString() != m_currentFolder;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Nothing highlighted apart from the open folder: Enter goes on to the OK button.
        if (!moved)
            return false;
        openItem(highlighted);
        return true;
    // Space is always consumed, and it opens only a moved highlight.
    case Qt::Key_Space:
        if (moved)
            openItem(highlighted);
        return true;
    case Qt::Key_Right:
        if (!moved)
            return false; // on the open folder, Right steps down into its sub-folders
        openItem(highlighted);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Backspace:
        // At "/" the key is still consumed but does nothing.
        if (m_currentFolder != QLatin1String("/"))
            setCurrentFolder(ParentFolder(m_currentFolder));
        return true;
    default:
        return false;
    }
}

void TDirSelect::showEvent(QShowEvent* event)
{
    // Folders may have come and gone since the last showing.
    setCurrentFolder(m_currentFolder);
    // Only the first showing moves focus to the folder list.
    if (!m_shownBefore) {
        m_shownBefore = true;
        DirectoryListBox1->setFocus();
    }
    QDialog::showEvent(event);
}

} // namespace tessarin::app
