// How the command line names its target and reads its code file. The target becomes the absolute
// path the window's dialogs would give, so that "Add folder name to the code" appends the same
// text whichever folder the command is started from. One implementation per platform
// (files_posix.cpp, files_windows.cpp); paths are UTF-8. All of it runs before any file is touched
// and stays beside the installed file layer (fileio/filelayer.h): a layer a test installs to fail
// the run's accesses must not change which target or code the command names.
#pragma once

#include <string>

namespace tessarin::cli {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

struct Target
{
    std::string mask; // a file's absolute path, or a folder's followed by the all-files mask
    bool isFolder = false;
    std::string path; // the absolute path of the file or folder itself
};

// Makes the target absolute without resolving links and checks that it is a file or a folder.
// Throws UsageError when it is missing, of another kind, or cannot be named without ambiguity.
Target ResolveTarget(const std::string& target);

// The target a folder stands for: all of its files, as Select Folder gives it, the separator not
// doubled after a root.
std::string FolderMask(const std::string& folder);

// True when the file lies among the files a run over the target rewrites: the target file itself,
// or a file in the target folder (or below it when recursive). Compared with every link resolved;
// false when either cannot be resolved.
bool AmongRewrittenFiles(const std::string& file, const std::string& target, bool isFolder, bool recursive);

// The code file's bytes as they stand (binary, nothing translated). Throws UsageError when it
// cannot be read or is a folder.
std::string ReadCodeFile(const std::string& path);

// The file that standard input was redirected from; empty when it is no file or cannot be told.
std::string RedirectedInputPath();

#ifndef _WIN32
// The current folder as the user's shell names it: $PWD when it is absolute, clean and names the
// current folder, the system's own path otherwise (empty when even that is unknown, as for a
// folder that was removed). Links along $PWD stay as they are.
std::string LogicalCurrentFolder();

// Joins a relative path to currentFolder and cleans the result without touching the disk: runs of
// "/" become one, "." components go, ".." takes away the component before it, and no trailing
// "/" remains except for the root itself.
std::string MakeAbsolute(const std::string& path, const std::string& currentFolder);
#else
// The system's own full path of the target (GetFullPathNameW): "/" taken as "\", "." and ".."
// resolved by text, a relative path joined to the current folder of its drive.
std::string MakeAbsolute(const std::string& path);
#endif

} // namespace tessarin::cli
