/*
 * Resolves command-line paths on POSIX systems. It finds the current folder, preferring the
 * shell's PWD, and turns relative paths into normalized absolute ones by text alone. It also tests
 * whether a file lies inside a folder after realpath has resolved both. LogicalCurrentFolder uses
 * MakeAbsolute to check that PWD is already in normal form.
 */
#include "tools/cli_paths.h"

#include "fileio/filelayer.h"
#include "fileio/qz95_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessarin::app {

namespace {

std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // Using <= lets the last component be read, and empty pieces from leading, doubled or trailing
    // slashes are skipped, so "/a//b/" gives {"a","b"}.
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool SameEntry(const std::string& a, const std::string& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    // Matching device and inode treats two spellings of one entry, such as a symlink and its
    // target, as equal. A failed stat on either side gives false.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

std::string ResolvedPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

} // namespace

std::string LogicalCurrentFolder()
{
    if (const char* pwd = std::getenv("PWD"); pwd && pwd[0] == '/') {
        const std::string shellFolder = pwd;
        // PWD is kept only if it is already normalized and still names the same folder as ".".
        if (MakeAbsolute(shellFolder, "/") == shellFolder && SameEntry(shellFolder, "."))
            return shellFolder;
    }
    std::vector<char> buffer(PATH_MAX);
    // ERANGE means the buffer was too small, so it is doubled and tried again. Any other error
    // returns an empty string.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string MakeAbsolute(const std::string& path, const std::string& currentFolder)
{
    const std::string joined = !path.empty() && path[0] == '/' ? path : currentFolder + "/" + path;
    std::vector<std::string> kept;
    for (std::string& part : Components(joined)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // A ".." at the root is dropped, so "/../a" becomes "/a".
            if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::string result;
    for (const std::string& part : kept)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

std::string FolderMask(const std::string& folder)
{
    return fileio::JoinPath(folder, "*.*");
}

bool LiesInFolder(const std::string& path, const std::string& folder, bool recursive)
{
    const std::string resolvedPath = ResolvedPath(path);
    const std::string resolvedFolder = ResolvedPath(folder);
    if (resolvedPath.empty() || resolvedFolder.empty())
        return false;
    const std::string parent = fileio::DirectoryPart(resolvedPath);
    if (parent == resolvedFolder)
        return true;
    if (!recursive)
        return false;
    // The trailing slash stops "/a/bc" from matching folder "/a/b".
    const std::string prefix = resolvedFolder == "/" ? resolvedFolder : resolvedFolder + "/";
    return resolvedPath.compare(0, prefix.size(), prefix) == 0;
}

} // namespace tessarin::app
