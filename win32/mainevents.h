// What the user does in the Win32 window, handed to whoever decides what it means (the shared
// behaviour, through BehaviourEvents).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessarin::win32 {

class MainEvents
{
public:
    virtual ~MainEvents() = default;

    virtual void convertClicked() = 0;
    virtual void deconvertClicked() = 0;
    // The file-open dialog was closed: the chosen file's full path (UTF-8), or nothing on Cancel.
    virtual void fileDialogClosed(std::optional<std::string> path) = 0;
    virtual void folderButtonClicked() = 0;
    // The code changed (typing, paste, undo...), or a locking box was clicked.
    virtual void codeChanged() = 0;
    virtual void lockingBoxClicked() = 0;
    // "?" was clicked; it is already flipped to `down`.
    virtual void helpButtonClicked(bool down) = 0;
    virtual void helpKeyPressed() = 0;
    virtual void stopClicked() = 0;
    // The close box or Exit: the window closes only through MainPort::closeWindow.
    virtual void closeRequested() = 0;
    // Files dropped from the desktop, or the path given on the command line (UTF-8).
    virtual void pathsGiven(const std::vector<std::string>& paths) = 0;
};

} // namespace tessarin::win32
