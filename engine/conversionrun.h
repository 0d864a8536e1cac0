// The conversion run: walks the chosen target and converts or deconverts every matching file in
// place, through a temporary file in the file's own folder. Knows nothing of windows: it drives
// whatever implements RunView.
// The file format, the key assembly and the walk order are written down in doc/file-format.md.
#pragma once

#include "engine/runsettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessarin::engine {

// What a run shows and asks while it works. The window implements it; the view may let paint
// events through in setProgress/setStatus, but must not deliver user input.
class RunView
{
public:
    virtual ~RunView() = default;
    // "Include subfolders": asked at every sub-folder entry met.
    virtual bool includeSubfolders() = 0;
    // The busy look for one file: hourglass, status line, progress bar at 0 of totalBytes, the five
    // command buttons hidden, the window repainted.
    virtual void showBusy(const std::string& status, std::uint64_t totalBytes) = 0;
    virtual void setStatus(const std::string& status) = 0;
    // Bytes done of the current stage; called per block, never per byte.
    virtual void setProgress(std::uint64_t doneBytes) = 0;
    // Back to the idle look: buttons shown, status line and progress bar hidden, default pointer.
    virtual void showIdle() = 0;
    // The file last shown busy is converted: its new content waits, complete, to be committed with
    // its folder's batch (also when the run is stopped or fails later).
    virtual void fileConverted() { }
};

struct RunResult
{
    bool ok = true;
    int code = 0; // the result code of the failure
    std::string path; // the file the run stopped at
    std::string message; // names the file, what was being done and the system's reason
    // What the user should know whatever the outcome: files the run found and left alone.
    std::vector<std::string> notes;
};

// Converts (Direction::Convert) or deconverts every file that maskPath names: one file's path, or
// a folder's path followed by the separator and "*.*" ("/" on POSIX; "\\" or "/" on Windows). Stops at the
// first failure, leaving that file and every later one untouched and the files before it done; the view is
// idle again when it returns.
RunResult ConvertFiles(
    const std::string& maskPath, Direction direction, const RunSettings& settings, RunView& view);

// The status texts of a run.
std::string BusyText(Direction direction, const std::string& path); // "Converting "/"Deconverting " + path
std::string ExchangingText(const std::string& path); // "Exchanging " + path

} // namespace tessarin::engine
