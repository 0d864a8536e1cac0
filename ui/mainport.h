// The main window as the shared behaviour sees it. Each front end (the Qt window on Linux, the
// Win32 window on Windows) implements this port and nothing more: it draws and reads its widgets,
// while what the window does for the user is decided once, in ui/, through these calls.
// Texts cross the port as UTF-8. Every call is made on the GUI thread.
#pragma once

#include "engine/runsettings.h"
#include "fileio/qz95_io.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tessarin::ui {

// What the user has set in the window, read when a run starts (a snapshot: the run never reads
// the window again).
struct WindowInputs
{
    std::string memoText; // the memo's real text (never the bullets), UTF-8, any line breaks
    engine::Algorithm algorithm = engine::Algorithm::Improved;
    bool useFileName = false;
    bool useFolderName = false;
    bool includeSubfolders = false; // the folder dialog's "Include subfolders"
};

// Where the keyboard focus goes.
enum class FocusTarget { Memo, Help, Restore };

// The answer of the folder dialog.
struct FolderChoice
{
    std::string folder; // the folder the dialog has open, as the platform writes it
};

class MainPort
{
public:
    virtual ~MainPort() = default;

    // ---- reading the window ----
    virtual WindowInputs readInputs() = 0;
    // True while the memo masks the code (the eye toggle is up).
    virtual bool codeIsMasked() = 0;

    // ---- showing state ----
    // The caption, which is the target: a file's full path or a folder's path + separator + "*.*".
    virtual void showCaption(const std::string& caption) = 0;
    // Convert and Deconvert are always enabled and disabled together.
    virtual void setConvertEnabled(bool enabled) = 0;
    // The busy look: hourglass, status line and bar shown, the five command buttons hidden, Stop
    // shown; input other than Stop held off.
    virtual void showBusy() = 0;
    // Back to idle: the five buttons shown, Stop, status line and bar hidden, default pointer.
    virtual void showIdle() = 0;
    virtual void showStatus(const std::string& text) = 0;
    // The bar over the whole run, in thousandths.
    virtual void showProgress(int thousandths) = 0;
    virtual void setHelpVisible(bool visible) = 0;
    virtual void setFocus(FocusTarget target) = 0;

    // ---- asking the user (modal; tests answer through the front end's seams) ----
    // "Confirm the code": the text typed again (UTF-8), or nothing when cancelled.
    virtual std::optional<std::string> askCodeAgain() = 0;
    virtual void showFailure(const std::string& message) = 0;
    // A message that is not a failure (a stopped run's count, paths not used).
    virtual void showNotice(const std::string& message) = 0;
    virtual fileio::PromptAnswer askAbortRetry(const std::string& message) = 0;
    // Shows the folder dialog opened at startFolder (empty: where it was); nothing on Cancel.
    virtual std::optional<FolderChoice> askFolder(const std::string& startFolder) = 0;

    // ---- the GUI thread ----
    // Runs task on the GUI thread soon, from any thread; never waits for it.
    virtual void postToGuiThread(std::function<void()> task) = 0;
    // Closes the window for good (after a run stopped by the close box).
    virtual void closeWindow() = 0;
};

} // namespace tessarin::ui
