// The folder dialog: a volume box, the folder list with the path down to the open folder and its
// sub-folders, the open folder's path, and "Include subfolders". It keeps its state between uses.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessarin::app {

class TDirSelect : public QDialog
{
    Q_OBJECT

public:
    explicit TDirSelect(QWidget* parent = nullptr);

    // The folder the list has open (not merely highlighted): the one DirLbl names.
    QString currentFolder() const { return m_currentFolder; }
    // Opens folder; a folder that is gone opens its nearest existing parent.
    void setCurrentFolder(const QString& folder);

    QTreeWidget* DirectoryListBox1; // the folder list; a double click opens a folder
    QComboBox* DriveComboBox1; // the list of disks (volumes) at the top
    QPushButton* DirOKBtn;
    QPushButton* DirCancelBtn;
    QLabel* Label1; // "Disks" above the disk list
    QLabel* Label2; // "Folders" above the folder list
    QCheckBox* CheckBox1; // "Include subfolders"
    QLabel* Label3; // "Selected folder" above the open folder's name (DirLbl)
    QLabel* DirLbl;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void fillVolumes();
    void fillFolderList();
    void showFolderLabel();
    void selectVolumeOf(const QString& folder);
    QString volumeOf(const QString& folder) const;
    void openItem(QTreeWidgetItem* item);
    void openVolume(int index);
    // Enter, Space and Right open the highlighted entry, Left and Backspace the parent folder.
    bool folderListKey(const QKeyEvent* key);

    QString m_currentFolder;
    // The last folder opened on each volume, so that choosing a volume returns there.
    QMap<QString, QString> m_folderOfVolume;
    bool m_shownBefore = false;
};

} // namespace tessarin::app
