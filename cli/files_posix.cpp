/*
 * Gives the command line its target, its code file and its redirected input on POSIX.
 * ResolveTarget joins the target to the shell's logical current folder and cleans it by text,
 * keeping links as they are. It then checks through the platform file layer that the cleaned path
 * still names the entry the target names on disk. AmongRewrittenFiles compares an identity for a
 * file target, and fully resolved paths for a folder target. ReadCodeFile reads raw bytes through
 * a descriptor, and RedirectedInputPath asks /proc which file is on descriptor 0.
 */
#include "cli/exitstatus.h"
#include "cli/files.h"
#include "fileio/filelayer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessarin::cli {

namespace {

// Closes the descriptor it owns.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Splits on '/' and drops empty pieces, so "//a//b/" gives {"a", "b"} and "/" gives nothing.
// Looping while start <= size still takes the piece after the last slash, and start = end + 1 then
// passes the end.
std::vector<std::string> Components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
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

// What the entry at path is (links followed), through the platform's own file layer for the
// reason ResolvedPath gives.
fileio::Status EntryInfo(const std::string& path, fileio::FileInfo& info)
{
    return fileio::PlatformFiles().pathInfo(path, info);
}

// False whenever either lookup fails, so an entry that cannot be looked up never counts as the
// same.
bool SameEntry(const std::string& a, const std::string& b)
{
    fileio::FileInfo first;
    fileio::FileInfo second;
    return EntryInfo(a, first).ok() && EntryInfo(b, second).ok() && first.sameEntry(second);
}

// Through the platform's own file layer, which alone wraps realpath; a layer a test installs to
// fail the run's accesses does not change which files the tool counts as rewritten.
std::string ResolvedPath(const std::string& path)
{
    std::string resolved;
    if (!fileio::PlatformFiles().resolve(path, resolved).ok())
        return {};
    return resolved;
}

// "/a/b" gives "/a", "/a" gives "/", and a path with no slash gives empty.
std::string ParentOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string LogicalCurrentFolder()
{
    // $PWD is taken only when cleaning it changes nothing (no ".", "..", doubled or trailing "/")
    // and it is the same entry as "."; a stale or untidy $PWD falls back to getcwd.
    if (const char* pwd = std::getenv("PWD"); pwd && pwd[0] == '/') {
        const std::string shellFolder = pwd;
        if (MakeAbsolute(shellFolder, "/") == shellFolder && SameEntry(shellFolder, "."))
            return shellFolder;
    }
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles until the path
    // fits; any other error gives empty.
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string MakeAbsolute(const std::string& path, const std::string& currentFolder)
{
    // Example: "../x/./y" in "/home/a" joins to "/home/a/../x/./y"; the components home, a, .., x,
    // ., y keep home, x, y and give "/home/x/y". A ".." at the root is dropped, so "/.." gives
    // "/".
    const std::string joined = !path.empty() && path[0] == '/' ? path : currentFolder + "/" + path;
    std::vector<std::string> kept;
    for (std::string& part : Components(joined)) {
        if (part == ".")
            continue;
        if (part == "..") {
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

Target ResolveTarget(const std::string& target)
{
    // An absolute target needs no current folder. The target must be non-empty here, which
    // ParseCommand ensures for the command line.
    const std::string current = target[0] == '/' ? std::string("/") : LogicalCurrentFolder();
    if (current.empty())
        throw UsageError(std::string("cannot tell the current folder: ") + std::strerror(errno));
    const std::string absolute = MakeAbsolute(target, current);
    fileio::FileInfo given;
    // The target as given is looked up on disk, with its links and ".." followed as the system
    // follows them; this is the entry the run would really touch.
    if (const fileio::Status looked = EntryInfo(target, given); !looked.ok())
        throw UsageError("cannot use '" + target + "': " + looked.reason());
    fileio::FileInfo cleaned;
    // Taking ".." away by text and by the disk part ways only when a link comes before it: then
    // the path without ".." names another entry, or none. Any other failure has its own reason.
    const fileio::Status found = EntryInfo(absolute, cleaned);
    if (!found.ok() && !fileio::IsGone(found))
        throw UsageError("cannot use '" + target + "' (as '" + absolute + "'): " + found.reason());
    // Example: if "l" links to "/a/b", then "l/../x" is "/a/x" on disk but "<current>/x" by text.
    // The two entries differ, or the second is gone, so the target is refused.
    if (!found.ok() || !given.sameEntry(cleaned))
        throw UsageError(
            "'" + target + "' passes through a symbolic link before '..'; give the path without '..'");
    if (given.kind == fileio::EntryKind::Directory)
        return { FolderMask(absolute), true, absolute };
    if (given.kind != fileio::EntryKind::File)
        throw UsageError("'" + target + "' is neither a regular file nor a folder");
    return { absolute, false, absolute };
}

bool AmongRewrittenFiles(const std::string& file, const std::string& target, bool isFolder, bool recursive)
{
    if (!isFolder)
        return SameEntry(file, target);
    const std::string resolvedFile = ResolvedPath(file);
    const std::string resolvedFolder = ResolvedPath(target);
    if (resolvedFile.empty() || resolvedFolder.empty())
        return false;
    if (ParentOf(resolvedFile) == resolvedFolder)
        return true;
    if (!recursive)
        return false;
    // The trailing "/" stops "/data2/f" from counting as below "/data"; the root already ends in
    // "/".
    const std::string prefix = resolvedFolder == "/" ? resolvedFolder : resolvedFolder + "/";
    return resolvedFile.compare(0, prefix.size(), prefix) == 0;
}

// An interrupt (EINTR) ends the reading too: the run then reports the interrupt, not the error.
std::string ReadCodeFile(const std::string& path)
{
    // O_CLOEXEC keeps the descriptor from child processes; Descriptor closes it on every throw
    // below.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw UsageError("cannot open the code file '" + path + "': " + std::strerror(errno));
    struct stat info
    {
    };
    // Opening a folder read-only succeeds, so the folder case is caught here with its own message;
    // a failing fstat is not an error by itself.
    if (::fstat(file.get(), &info) == 0 && S_ISDIR(info.st_mode))
        throw UsageError("the code file '" + path + "' is a folder");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // Reads until read returns 0, so the code is every byte up to the end of the file.
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0)
            throw UsageError("cannot read the code from '" + path + "': " + std::strerror(errno));
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string RedirectedInputPath()
{
    struct stat input
    {
    };
    // Only a regular file counts; a pipe or terminal on standard input gives empty.
    if (::fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode))
        return {};
    std::string path(PATH_MAX, '\0');
    // readlink adds no terminator; a length that fills the buffer may be cut short, so it gives
    // empty.
    const ssize_t length = ::readlink("/proc/self/fd/0", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

} // namespace tessarin::cli
