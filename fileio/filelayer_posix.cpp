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
#include <random>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// Uniqueness comes from O_EXCL, not from the randomness; the generator is seeded once from the
// system so that names cannot be guessed ahead, without a system call per file.
std::string RandomLettersAndDigits(std::size_t length)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 generator = [] {
        std::uint32_t seed[8] = {};
        if (::getrandom(seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
            std::random_device device;
            for (std::uint32_t& word : seed)
                word = device();
        }
        std::seed_seq sequence(std::begin(seed), std::end(seed));
        return std::mt19937_64(sequence);
    }();
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string text(length, 'A');
    for (char& c : text)
        c = kAlphabet[pick(generator)];
    return text;
}

std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileInfo InfoOf(const struct stat& st)
{
    FileInfo info;
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    info.size = static_cast<std::int64_t>(st.st_size);
    info.modifiedNs = Nanoseconds(st.st_mtim);
    info.changedNs = Nanoseconds(st.st_ctim);
    info.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    info.owner = static_cast<std::uint32_t>(st.st_uid);
    info.group = static_cast<std::uint32_t>(st.st_gid);
    info.links = static_cast<std::uint64_t>(st.st_nlink);
    info.kind = S_ISREG(st.st_mode) ? EntryKind::File
        : S_ISDIR(st.st_mode)       ? EntryKind::Directory
                                    : EntryKind::Other;
    return info;
}

// A file system that keeps no extended attributes has none to copy.
bool NoAttributesHere(int err)
{
    return err == ENOTSUP || err == ENOSYS;
}

// Reads an attribute whose size may change between the size query and the read.
template <typename Get> Status ReadAttributeValue(Get get, std::string& value, bool& found)
{
    found = false;
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno == ENODATA ? Status {} : Status::fromErrno(errno, Access::Reading);
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            found = true;
            return {};
        }
        if (errno != ERANGE)
            return errno == ENODATA ? Status {} : Status::fromErrno(errno, Access::Reading);
    }
}

} // namespace

bool IsTemporaryFileName(const std::string& name)
{
    const std::size_t prefix = std::strlen(kTempPrefix);
    const std::size_t suffix = std::strlen(kTempSuffix);
    if (name.size() != prefix + kTempRandomLength + suffix || name.compare(0, prefix, kTempPrefix) != 0
        || name.compare(prefix + kTempRandomLength, suffix, kTempSuffix) != 0)
        return false;
    for (std::size_t i = prefix; i < prefix + kTempRandomLength; ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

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

Status FileLayer::openLog(const std::string& path, int& fd)
{
    // O_NONBLOCK keeps a FIFO planted under the log's name from blocking the open.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        fd = RetryOnInterrupt([&] { return ::open(path.c_str(), kFlags); });
        if (fd < 0 && errno == ENOENT)
            fd = RetryOnInterrupt([&] { return ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600); });
        if (fd >= 0)
            break;
        if (errno != EEXIST) // created by someone else in between: open it as it is
            return Status::fromErrno(errno, Access::Writing);
    }
    if (fd < 0)
        return Status::fromErrno(EEXIST, Access::Writing);
    struct stat info
    {
    };
    Status refused;
    if (::fstat(fd, &info) < 0)
        refused = Status::fromErrno(errno, Access::Writing);
    else if (!S_ISREG(info.st_mode))
        refused = Status::refusal(5, EPERM, "it is not a regular file");
    else if (info.st_uid != ::geteuid())
        refused = Status::refusal(5, EPERM, "it belongs to another user");
    else if ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) < 0)
        refused = Status::fromErrno(errno, Access::Writing);
    if (refused.ok()) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return {};
    }
    ::close(fd);
    fd = -1;
    return refused;
}

Status FileLayer::createTemporary(const std::string& folder, std::string& path, int& fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate
            = JoinPath(folder, kTempPrefix + RandomLettersAndDigits(kTempRandomLength) + kTempSuffix);
        fd = RetryOnInterrupt([&] {
            return ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd >= 0) {
            path = std::move(candidate);
            return {};
        }
        if (errno != EEXIST)
            return Status::fromErrno(errno, Access::Writing);
    }
    return Status::fromErrno(EEXIST, Access::Writing);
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

Status FileLayer::startWriteback(int fd, std::int64_t offset, std::int64_t length)
{
    if (RetryOnInterrupt([&] {
            return ::sync_file_range(
                fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
        })
        == 0)
        return {};
    // Not offered by this system or file system: the final flush does all the work instead.
    if (errno == EINVAL || errno == ENOSYS || errno == ESPIPE)
        return {};
    return Status::fromErrno(errno, Access::Writing);
}

Status FileLayer::close(int fd)
{
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (::close(fd) < 0 && errno != EINTR)
        return Status::fromErrno(errno, Access::Writing);
    return {};
}

Status FileLayer::fileInfo(int fd, FileInfo& info)
{
    struct stat st
    {
    };
    if (::fstat(fd, &st) < 0)
        return Status::fromErrno(errno, Access::Reading);
    info = InfoOf(st);
    return {};
}

Status FileLayer::pathInfo(const std::string& path, FileInfo& info, bool followLinks)
{
    struct stat st
    {
    };
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) < 0)
        return Status::fromErrno(errno, Access::Reading);
    info = InfoOf(st);
    return {};
}

Status FileLayer::setOwner(int fd, std::uint32_t owner, std::uint32_t group)
{
    if (::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) < 0)
        return Status::fromErrno(errno, Access::Writing);
    return {};
}

Status FileLayer::setMode(int fd, std::uint32_t mode)
{
    if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) < 0)
        return Status::fromErrno(errno, Access::Writing);
    return {};
}

Status FileLayer::listAttributes(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    std::string list;
    for (;;) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return NoAttributesHere(errno) ? Status {} : Status::fromErrno(errno, Access::Reading);
        if (size == 0)
            return {}; // the common case: nothing to copy
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return Status::fromErrno(errno, Access::Reading);
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        const std::size_t stop = end == std::string::npos ? list.size() : end;
        if (stop > at)
            names.push_back(list.substr(at, stop - at));
        at = stop + 1;
    }
    return {};
}

Status FileLayer::readAttribute(
    const std::string& path, const std::string& name, std::string& value, bool& found)
{
    return ReadAttributeValue(
        [&](char* into, std::size_t size) { return ::getxattr(path.c_str(), name.c_str(), into, size); },
        value, found);
}

Status FileLayer::readAttribute(int fd, const std::string& name, std::string& value, bool& found)
{
    return ReadAttributeValue(
        [&](char* into, std::size_t size) { return ::fgetxattr(fd, name.c_str(), into, size); }, value,
        found);
}

Status FileLayer::writeAttribute(int fd, const std::string& name, const std::string& value)
{
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) < 0)
        return Status::fromErrno(errno, Access::Writing);
    return {};
}

Status FileLayer::rename(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) < 0)
        return Status::fromErrno(errno, Access::Writing);
    return {};
}

Status FileLayer::syncFolder(const std::string& folder)
{
    const int fd
        = RetryOnInterrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return Status::fromErrno(errno, Access::Writing);
    const int synced = RetryOnInterrupt([&] { return ::fsync(fd); });
    const int err = errno;
    ::close(fd);
    // Some file systems cannot flush a folder at all; there is nothing more to do for it there.
    if (synced < 0 && err != EINVAL && err != ENOTSUP)
        return Status::fromErrno(err, Access::Writing);
    return {};
}

Status FileLayer::lockFolder(const std::string& folder, int& lockFd)
{
    lockFd = RetryOnInterrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (lockFd < 0)
        return Status::fromErrno(errno, Access::Reading);
    if (RetryOnInterrupt([&] { return ::flock(lockFd, LOCK_EX | LOCK_NB); }) == 0)
        return {};
    const int err = errno;
    ::close(lockFd);
    lockFd = -1;
    if (err == EWOULDBLOCK)
        return Status { 5, EWOULDBLOCK, {} };
    // Some network and FUSE file systems cannot lock folders; they are worked without the lock.
    if (err == EBADF || err == ENOLCK || err == EOPNOTSUPP)
        return {};
    return Status::fromErrno(err, Access::Reading);
}

Status FileLayer::listTemporaries(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir)
        return Status::fromErrno(errno, Access::Reading);
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item)
            return errno != 0 ? Status::fromErrno(errno, Access::Reading) : Status {};
        if (IsTemporaryFileName(item->d_name))
            names.emplace_back(item->d_name);
    }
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
