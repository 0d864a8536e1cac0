// The file layer on POSIX systems: result codes from errno, EINTR retried inside every call.
#include "fileio/filelayer.h"
#include "fileio/qz95_io.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarin::fileio {

int ResultCode(int sysError, Access access)
{
    switch (sysError) {
    case 0:
        return 0;
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return 5;
    case EBADF:
        return 6;
    case ENOMEM:
        return 8;
    case EXDEV:
        return 17;
    case EROFS:
        return 150;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 101;
    default:
        return access == Access::Reading ? 100 : 101;
    }
}

namespace {

// Every call below restarts on EINTR so no rule ever sees it.
template <typename Call> auto RetryOnInterrupt(Call call)
{
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

bool IsTemporaryName(const std::string& name)
{
    return name.compare(0, std::strlen(kTempPrefix), kTempPrefix) == 0;
}

} // namespace

Status FileLayer::openExisting(const std::string& path, int& fd)
{
    fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); });
    return fd < 0 ? Status::fromErrno(errno, Access::Reading) : Status {};
}

Status FileLayer::create(const std::string& path, int& fd)
{
    fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    return fd < 0 ? Status::fromErrno(errno, Access::Writing) : Status {};
}

Status FileLayer::openForAppend(const std::string& path, int& fd)
{
    fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC); });
    return fd < 0 ? Status::fromErrno(errno, Access::Writing) : Status {};
}

Status FileLayer::createPrivate(const std::string& path, int& fd)
{
    fd = RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); });
    return fd < 0 ? Status::fromErrno(errno, Access::Writing) : Status {};
}

Status FileLayer::createTemporary(const std::string& folder, std::string& path, int& fd)
{
    std::string pattern = JoinPath(folder, std::string(kTempPrefix) + "XXXXXX");
    // mkostemp opens with O_EXCL and mode 0600, so an existing file is never taken over.
    fd = RetryOnInterrupt([&] { return ::mkostemp(pattern.data(), O_CLOEXEC); });
    if (fd < 0)
        return Status::fromErrno(errno, Access::Writing);
    path = pattern;
    return {};
}

Status FileLayer::seek(int fd, std::int64_t position)
{
    if (position < 0)
        return Status::fromErrno(EINVAL, Access::Reading);
    if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0)
        return Status::fromErrno(errno, Access::Reading);
    return {};
}

Status FileLayer::read(int fd, void* buffer, std::size_t size, std::size_t& got)
{
    got = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = RetryOnInterrupt([&] { return ::read(fd, bytes + got, size - got); });
        if (n < 0)
            return Status::fromErrno(errno, Access::Reading);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

Status FileLayer::write(int fd, const void* buffer, std::size_t size)
{
    std::size_t put = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    while (put < size) {
        ssize_t n = RetryOnInterrupt([&] { return ::write(fd, bytes + put, size - put); });
        if (n < 0)
            return Status::fromErrno(errno, Access::Writing);
        if (n == 0)
            return Status { 101, 0 };
        put += static_cast<std::size_t>(n);
    }
    return {};
}

Status FileLayer::sync(int fd)
{
    if (RetryOnInterrupt([&] { return ::fsync(fd); }) < 0)
        return Status::fromErrno(errno, Access::Writing);
    return {};
}

Status FileLayer::close(int fd)
{
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (::close(fd) < 0 && errno != EINTR)
        return Status::fromErrno(errno, Access::Writing);
    return {};
}

Status FileLayer::replace(const std::string& temporary, const std::string& target)
{
    struct stat original
    {
    };
    if (::stat(target.c_str(), &original) < 0)
        return Status::fromErrno(errno, Access::Writing);
    if (::chmod(temporary.c_str(), original.st_mode & 07777) < 0)
        return Status::fromErrno(errno, Access::Writing);
    // Only root or the owner may hand the file back; an ordinary user's file already belongs to them.
    if (::chown(temporary.c_str(), original.st_uid, original.st_gid) < 0) {
        // A plain user cannot give a file away; the owner stays the user, which is what they had.
    }
    if (::rename(temporary.c_str(), target.c_str()) < 0)
        return Status::fromErrno(errno, Access::Writing);
    std::string folder = DirectoryPart(target);
    int dirFd = RetryOnInterrupt(
        [&] { return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dirFd >= 0) {
        // The rename is done; a folder that cannot be synced (some file systems refuse) loses nothing.
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

Status FileLayer::remove(const std::string& path)
{
    if (::unlink(path.c_str()) < 0)
        return Status::fromErrno(errno, Access::Writing);
    return {};
}

Status FileLayer::renameNoReplace(const std::string& from, const std::string& to)
{
    // link() refuses an existing name, as a rename that must not replace anything has to.
    if (::link(from.c_str(), to.c_str()) < 0)
        return Status::fromErrno(errno, Access::Writing);
    if (::unlink(from.c_str()) < 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return Status::fromErrno(err, Access::Writing);
    }
    return {};
}

std::string FileLayer::homeFolder()
{
    if (const char* variable = std::getenv("HOME"); variable && *variable)
        return variable;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return {};
}

Status FileLayer::fileSize(const std::string& path, std::int64_t& size)
{
    struct stat info
    {
    };
    size = 0;
    if (::stat(path.c_str(), &info) < 0)
        return Status::fromErrno(errno, Access::Reading);
    if (!S_ISREG(info.st_mode))
        return Status::fromErrno(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, Access::Reading);
    size = static_cast<std::int64_t>(info.st_size);
    return {};
}

Status FileLayer::readDirectory(const std::string& folder, std::vector<DirEntry>& entries)
{
    entries.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
    if (!dir)
        return Status::fromErrno(errno, Access::Reading);
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0)
                return Status::fromErrno(errno, Access::Reading);
            break;
        }
        std::string name = item->d_name;
        if (name == "." || name == ".." || IsTemporaryName(name))
            continue;
        DirEntry entry { name, EntryKind::Other };
        if (item->d_type == DT_REG)
            entry.kind = EntryKind::File;
        else if (item->d_type == DT_DIR)
            entry.kind = EntryKind::Directory;
        else if (item->d_type == DT_UNKNOWN)
            entryKind(JoinPath(folder, name), entry.kind);
        entries.push_back(std::move(entry));
    }
    SortEntries(entries);
    return {};
}

bool FileLayer::entryKind(const std::string& path, EntryKind& kind)
{
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) < 0)
        return false;
    kind = S_ISREG(info.st_mode) ? EntryKind::File
        : S_ISDIR(info.st_mode)  ? EntryKind::Directory
                                 : EntryKind::Other;
    return true;
}

Status FileLayer::resolve(const std::string& path, std::string& resolved)
{
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return Status::fromErrno(errno, Access::Reading);
    resolved = real.get();
    return {};
}

} // namespace tessarin::fileio
