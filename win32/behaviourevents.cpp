#include "win32/behaviourevents.h"

#include "win32/mainwindow.h"

namespace tessarin::win32 {

void BehaviourEvents::helpButtonClicked(bool down)
{
    if (down != m_form.helpVisible())
        m_behaviour.toggleHelp();
    // The click has flipped the button already; when the behaviour would not follow (a run is
    // under way), the button goes back to what the help box shows.
    m_form.setHelpVisible(m_form.helpVisible());
}

void BehaviourEvents::pathsGiven(const std::vector<std::string>& paths)
{
    m_behaviour.startFromPaths(paths);
}

} // namespace tessarin::win32
