/*
 * Answers the form's events while no shared behaviour is attached, and each handler only changes
 * what the form shows.
 */
#include "win32/standalone.h"

#include "win32/mainwindow.h"

namespace tessarin::win32 {

void StandaloneEvents::fileDialogClosed(std::optional<std::string> path)
{
    if (path)
        m_form.showCaption(*path);
}

void StandaloneEvents::folderButtonClicked()
{
    if (auto choice = m_form.askFolder({})) {
        std::string caption = choice->folder;
        // A chosen folder "C:\Data" shows as "C:\Data\*.*", and one already ending in a backslash
        // gets no second one.
        if (caption.empty() || caption.back() != '\\')
            caption += '\\';
        m_form.showCaption(caption + "*.*");
    }
}

void StandaloneEvents::helpButtonClicked(bool down)
{
    m_form.setHelpVisible(down);
}

void StandaloneEvents::helpKeyPressed()
{
    const bool show = !m_form.helpVisible();
    m_form.setHelpVisible(show);
    m_form.setFocus(show ? ui::FocusTarget::Help : ui::FocusTarget::Restore);
}

void StandaloneEvents::closeRequested()
{
    m_form.closeWindow();
}

void StandaloneEvents::pathsGiven(const std::vector<std::string>& paths)
{
    // Several paths, or none, leave the caption unchanged.
    if (paths.size() == 1)
        m_form.showCaption(paths.front());
}

} // namespace tessarin::win32
