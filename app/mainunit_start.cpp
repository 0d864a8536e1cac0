// Starting from a path the desktop hands over, on the command line or dropped onto the window: a
// file is chosen as Select File chooses it, a folder is offered in the folder dialog, whose OK
// alone chooses it.
#include "app/codememo.h"
#include "app/dirsel.h"
#include "app/mainunit.h"
#include "app/seams.h"
#include "ui/starttarget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <string>
#include <vector>

namespace tessarin::app {

namespace {

// Only files on this computer can be chosen; addresses of any other kind are passed over.
std::vector<std::string> LocalPaths(const QMimeData* data)
{
    std::vector<std::string> paths;
    if (!data)
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    return paths;
}

} // namespace

void TMainForm::startFrom(const ui::StartTarget& start)
{
    if (m_running)
        return;
    const QString path = QFile::decodeName(QByteArray::fromStdString(start.path));
    switch (start.kind) {
    case ui::StartKind::File:
        setWindowTitle(path);
        applyEnableRule(false);
        break;
    case ui::StartKind::Folder:
        if (!m_dirSelect)
            break;
        m_dirSelect->setCurrentFolder(path);
        DirSelectBtnClick();
        if (m_dirSelect->result() == QDialog::Accepted)
            applyEnableRule(true);
        break;
    case ui::StartKind::Nothing:
        break;
    }
    if (!start.notice.empty())
        ShowNotice(this, QFile::decodeName(QByteArray::fromStdString(start.notice)));
}

bool TMainForm::takesDropAt(const QPointF& position, const QMimeData* data) const
{
    if (m_running || LocalPaths(data).empty())
        return false;
    // The memo refuses drops of its own: nothing dragged becomes part of the code, and a file
    // let go over it is not taken as a target either.
    const QWidget* under = childAt(position.toPoint());
    return !(under && (under == CodeMemo || CodeMemo->isAncestorOf(under)));
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (takesDropAt(event->position(), event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (takesDropAt(event->position(), event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    if (!takesDropAt(event->position(), event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The folder dialog is modal: shown from the event loop, not inside the drop, so that the
    // file manager learns at once that the drop is done.
    const std::vector<std::string> paths = LocalPaths(event->mimeData());
    QTimer::singleShot(0, this, [this, paths] { guarded([&] { startFrom(ui::ChooseStartTarget(paths)); }); });
}

} // namespace tessarin::app
