/*
 * Splits, joins and regularizes path text by the POSIX and the Windows rules, and the free
 * functions forward to whichever set PlatformPaths names. Both RegularTarget forms end in
 * CollapseRuns, so separator runs merge the same way on each platform.
 */
#include "fileio/paths.h"

namespace tessarin::fileio {

namespace {

// Copies the first keepFrom characters untouched, then drops each separator that directly follows
// one already copied; "a//b" with keepFrom 0 gives "a/b".
std::string CollapseRuns(const std::string& path, char separator, std::string::size_type keepFrom)
{
    std::string result = path.substr(0, keepFrom);
    result.reserve(path.size());
    for (std::string::size_type i = keepFrom; i < path.size(); ++i) {
        if (path[i] == separator && !result.empty() && result.back() == separator && result.size() > keepFrom)
            continue;
        result += path[i];
    }
    return result;
}

} // namespace

std::string PosixPaths::DirectoryPart(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    // No separator at all gives "", which FolderOf turns into ".".
    if (slash == std::string::npos)
        return {};
    // A file in the root keeps the root's own separator, as does a run of separators.
    if (slash == 0 || path[slash - 1] == '/')
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::string PosixPaths::NamePart(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PosixPaths::JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string PosixPaths::RegularTarget(const std::string& path)
{
    return CollapseRuns(path, '/', 0);
}

std::string WindowsPaths::DirectoryPart(const std::string& path)
{
    const std::string::size_type found = path.find_last_of("\\:");
    if (found == std::string::npos)
        return {};
    // A backslash after a drive's colon or another backslash is kept: "C:\f" finds 2, sees ':'
    // before it, and gives "C:\"; "a\b\f" finds 3 and gives "a\b". A colon found ("C:name") always
    // keeps itself.
    if (path[found] == '\\' && found > 0 && path[found - 1] != '\\' && path[found - 1] != ':')
        return path.substr(0, found);
    return path.substr(0, found + 1);
}

std::string WindowsPaths::NamePart(const std::string& path)
{
    const std::string::size_type found = path.find_last_of("\\:");
    return found == std::string::npos ? path : path.substr(found + 1);
}

std::string WindowsPaths::JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '\\' || folder.back() == ':')
        return folder + name;
    return folder + "\\" + name;
}

std::string WindowsPaths::RegularTarget(const std::string& path)
{
    // Slashes become backslashes first, so that a typed "//server/share" is also seen as a share
    // by the prefix test below.
    std::string typed = path;
    for (char& c : typed) {
        if (c == '/')
            c = '\\';
    }
    // "\\server\share" and "\\?\C:\..." begin with two separators that are part of the name.
    const std::string::size_type keep = typed.rfind("\\\\", 0) == 0 ? 2 : 0;
    return CollapseRuns(typed, '\\', keep);
}

// Each free function hands its path to the rule set of the platform the program is built for.
std::string DirectoryPart(const std::string& path)
{
    return PlatformPaths::DirectoryPart(path);
}

std::string NamePart(const std::string& path)
{
    return PlatformPaths::NamePart(path);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return PlatformPaths::JoinPath(folder, name);
}

std::string RegularTarget(const std::string& path)
{
    return PlatformPaths::RegularTarget(path);
}

std::string FolderOf(const std::string& path)
{
    // A bare name such as "f.txt" has the empty folder part, returned here as ".".
    const std::string folder = DirectoryPart(path);
    return folder.empty() ? "." : folder;
}

} // namespace tessarin::fileio
