// How the command line names its target: an absolute path built the way the window's dialogs
// build one, so that "Add folder name to the code" appends the same text whichever folder the
// command is started from.
#pragma once

#include <string>

namespace tessarin::app {

// The current folder as the user's shell names it: $PWD when it is absolute, clean and names the
// current folder, the system's own path otherwise (empty when even that is unknown, as for a
// folder that was removed). Links along $PWD stay as they are.
std::string LogicalCurrentFolder();

// Joins a relative path to currentFolder and cleans the result without touching the disk: runs of
// "/" become one, "." components go, ".." takes away the component before it, and no trailing
// "/" remains except for the root itself.
std::string MakeAbsolute(const std::string& path, const std::string& currentFolder);

// The target a folder stands for: all of its files, as Select Folder gives it.
std::string FolderMask(const std::string& folder);

// True when path lies in folder itself, or anywhere below it when recursive is set; both are
// compared as the absolute paths with every link resolved. False when either cannot be resolved.
bool LiesInFolder(const std::string& path, const std::string& folder, bool recursive);

} // namespace tessarin::app
