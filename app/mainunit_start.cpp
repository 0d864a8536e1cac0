// Files and folders dropped onto the window: only local paths are taken, as a copy, never over the
// memo; what they start (a file chosen, a folder offered in the folder dialog) is the shared
// behaviour's startFrom, as for paths on the command line.
#include "app/codememo.h"
#include "app/mainunit.h"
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

// The drop only names the file: taken as a copy (or a link), never as a move, which would tell the
// file manager that the file now lies elsewhere and may be removed from where it is.
Qt::DropAction ActionLeavingTheFile(Qt::DropActions offered)
{
    if (offered & Qt::CopyAction)
        return Qt::CopyAction;
    if (offered & Qt::LinkAction)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// Takes the drag as a copy or a link when it may; refuses it otherwise.
bool TakeLeavingTheFile(QDropEvent* event, bool wanted)
{
    const Qt::DropAction action = ActionLeavingTheFile(event->possibleActions());
    if (!wanted || action == Qt::IgnoreAction) {
        event->ignore();
        return false;
    }
    event->setDropAction(action);
    event->accept();
    return true;
}

} // namespace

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
    TakeLeavingTheFile(event, takesDropAt(event->position(), event->mimeData()));
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event)
{
    TakeLeavingTheFile(event, takesDropAt(event->position(), event->mimeData()));
}

void TMainForm::dropEvent(QDropEvent* event)
{
    if (!TakeLeavingTheFile(event, takesDropAt(event->position(), event->mimeData())))
        return;
    // The folder dialog is modal: shown from the event loop, not inside the drop, so that the
    // file manager learns at once that the drop is done.
    const std::vector<std::string> paths = LocalPaths(event->mimeData());
    QTimer::singleShot(0, this, [this, paths] { guarded([&] { startFrom(ui::ChooseStartTarget(paths)); }); });
}

} // namespace tessarin::app
