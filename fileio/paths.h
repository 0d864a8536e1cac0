// Paths as text: the separator, the folder part of a path, joining a folder and a name, and the
// target as the user typed it made regular. Both rule sets are compiled everywhere so that each can
// be tested on any machine; the program uses the one of the platform it runs on.
#pragma once

#include <string>

namespace tessarin::fileio {

// "/" separates, "/" alone is the root.
struct PosixPaths
{
    static constexpr char kSeparator = '/';
    // "/home/a/f.txt" gives "/home/a", "/f.txt" gives "/", "f.txt" gives "".
    static std::string DirectoryPart(const std::string& path);
    // What follows the last separator.
    static std::string NamePart(const std::string& path);
    // Joins without doubling the separator ("/" + "a" gives "/a").
    static std::string JoinPath(const std::string& folder, const std::string& name);
    // Runs of separators become one: they name the same folder, and the paths built from the
    // target (the root's "//*.*" among them) stay free of doubled separators.
    static std::string RegularTarget(const std::string& path);
    // The folder a file lies in, as a path that can be opened: "." for a bare name.
    std::string FolderOf(const std::string& path);
};

// "\" separates; a drive's letter and colon ("C:") or a share ("\\server\share") begin a path.
struct WindowsPaths
{
    static constexpr char kSeparator = '\\';
    // The last "\" or ":" decides: a file in a folder gives the folder without a trailing "\", a
    // file in a drive's root gives the root with its "\" ("C:\f" gives "C:\"), "C:name" gives
    // "C:", a name alone gives "".
    static std::string DirectoryPart(const std::string& path);
    // What follows the last "\" or ":".
    static std::string NamePart(const std::string& path);
    // Joins without doubling the separator; a bare drive ("C:") takes the name as it is.
    static std::string JoinPath(const std::string& folder, const std::string& name);
    // A typed "/" is taken as "\", and runs of separators become one, except the two that begin a
    // share's path ("\\server\share") or the long form ("\\?\").
    static std::string RegularTarget(const std::string& path);
    // The folder a file lies in, as a path that can be opened: "." for a bare name.
    std::string FolderOf(const std::string& path);
};

#ifdef _WIN32
using PlatformPaths = WindowsPaths;
#else
using PlatformPaths = PosixPaths;
#endif

inline constexpr char kSeparator = PlatformPaths::kSeparator;

// The folder part of a path by the platform's rule.
std::string DirectoryPart(const std::string& path);
std::string NamePart(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);
std::string RegularTarget(const std::string& path);
// The folder a file lies in, as a path that can be opened: "." for a bare name.
std::string FolderOf(const std::string& path);

} // namespace tessarin::fileio
