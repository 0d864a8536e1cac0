// The file layer on POSIX systems: result codes from errno, EINTR retried inside every call.
#include "fileio/filelayer.h"
#include "fileio/lease_posix.h"
#include "fileio/tempname.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <pwd.h>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tessarin::fileio {

// Maps each portable Failure to the errno this backend reports for it, so Status::of(failure,
// access) builds the same Status as fromSystem on that number. HeldByAnotherRun becomes
// EWOULDBLOCK, the same number lockFolder puts in sysError when flock finds the folder taken.
int SystemError(Failure failure)
{
    switch (failure) {
    case Failure::AccessDenied:
        return EACCES;
    case Failure::NotFound:
        return ENOENT;
    case Failure::InvalidArgument:
        return EINVAL;
    case Failure::Overflow:
        return EOVERFLOW;
    case Failure::TooManyLinks:
        return EMLINK;
    case Failure::HeldByAnotherRun:
        return EWOULDBLOCK;
    case Failure::InputOutput:
        return EIO;
    case Failure::DiskFull:
        return ENOSPC;
    case Failure::NotRepresentable:
        return EILSEQ;
    case Failure::NotSupported:
        return EOPNOTSUPP;
    }
    // Reached only for a value outside the enumerators; EIO then goes through ResultCodeFor's
    // default, giving the read or the write code by access.
    return EIO;
}

// Only sysError is tested, not code, so a refusal built with one of these numbers counts as gone
// as well. ENOTDIR covers a folder on the way that exists but is not a folder.
bool IsGone(const Status& status)
{
    return status.sysError == ENOENT || status.sysError == ENOTDIR;
}

std::string SystemReason(int sysError)
{
    return std::strerror(sysError);
}

// Fills all count 32-bit words: getrandom is asked for count * 4 bytes (8 words, 32 bytes), and a
// failed or short answer discards its result and refills every word from std::random_device
// instead.
void SeedFromSystem(std::uint32_t* words, std::size_t count)
{
    const std::size_t bytes = count * sizeof *words;
    if (::getrandom(words, bytes, 0) == static_cast<ssize_t>(bytes))
        return;
    std::random_device device;
    for (std::size_t i = 0; i < count; ++i)
        words[i] = device();
}

// Several errno values fall into one code: EISDIR, ETXTBSY and EBUSY read as access denied, and
// ENOSPC, EDQUOT and EFBIG as a disk write failure. Any number not listed is classed by access, so
// the same EIO is a read failure from read and a write failure from write.
int ResultCodeFor(int sysError, Access access)
{
    switch (sysError) {
    // Zero maps to success, so fromSystem(0, ...) yields a Status whose ok() is true.
    case 0:
        return CodeNumber(ResultCode::Success);
    case ENOENT:
        return CodeNumber(ResultCode::FileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return CodeNumber(ResultCode::PathNotFound);
    case EMFILE:
    case ENFILE:
        return CodeNumber(ResultCode::TooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return CodeNumber(ResultCode::AccessDenied);
    case EBADF:
        return CodeNumber(ResultCode::InvalidHandle);
    case ENOMEM:
        return CodeNumber(ResultCode::NotEnoughMemory);
    case EXDEV:
        return CodeNumber(ResultCode::NotSameDevice);
    case EROFS:
        return CodeNumber(ResultCode::WriteProtected);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return CodeNumber(ResultCode::DiskWrite);
    default:
        return CodeNumber(access == Access::Reading ? ResultCode::DiskRead : ResultCode::DiskWrite);
    }
}

namespace {

// Every call below restarts on EINTR so no rule ever sees it.
template <typename Call> auto RetryOnInterrupt(Call call)
{
    // Call must return a signed value, negative on failure with errno set. Any non-negative
    // result, or any errno other than EINTR, ends the loop, so the caller can read errno right
    // after the call.
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// Compares only the prefix, unlike IsTemporaryFileName, which checks the whole form. readDirectory
// uses this one, so every name beginning with kTempPrefix is left out of the walk. A name shorter
// than the prefix compares unequal and is kept.
bool IsTemporaryName(const std::string& name)
{
    return name.compare(0, std::strlen(kTempPrefix), kTempPrefix) == 0;
}

// Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The mode keeps only the 07777 bits (permissions with setuid, setgid and sticky); the file type
// goes to kind instead, where symbolic links, FIFOs, sockets and devices all become Other.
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
    // listAttributes turns these numbers into an empty list rather than a failure.
    return err == ENOTSUP || err == ENOSYS;
}

// Reads an attribute whose size may change between the size query and the read.
template <typename Get> Status ReadAttributeValue(Get get, std::string& value, bool& found)
{
    // get follows getxattr's contract: given a null buffer and size 0 it returns the value's size,
    // and given a buffer it returns the bytes read, or -1 with ERANGE when the value grew in
    // between. ERANGE restarts with a fresh size query. ENODATA at either step means there is no
    // attribute of that name: success, with found false.
    found = false;
    for (;;) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno == ENODATA ? Status {} : Status::fromSystem(errno, Access::Reading);
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            // Shrinks to the bytes actually read, in case the value got shorter after the size
            // query.
            value.resize(static_cast<std::size_t>(got));
            found = true;
            return {};
        }
        if (errno != ERANGE)
            return errno == ENODATA ? Status {} : Status::fromSystem(errno, Access::Reading);
    }
}

// A run holds two descriptors per file of the batches in flight (the copy and the original's
// hold): some two thousand for the batches under way, where the usual soft limit is 1,024. The
// batches shrink to fit the limit (openFilesAllowed()), and small ones cost time; the hard limit is
// the one that counts, and raising the soft one to it is what any process may do.
void RaiseDescriptorLimit()
{
    // Nothing changes when getrlimit fails or the soft limit already equals the hard one.
    // openFilesAllowed reads the limit afresh, so the batches are sized to whatever limit took
    // effect.
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit); // where it is refused, the batches fit the soft limit
}

// The layer on POSIX systems: descriptors as handles, errno mapped to the result codes.
class PosixFileLayer final : public FileLayer
{
public:
    // Runs once, when PlatformFiles first builds its static layer.
    PosixFileLayer() { RaiseDescriptorLimit(); }
    Status openExisting(const std::string& path, NativeHandle& handle) override;
    Status create(const std::string& path, NativeHandle& handle) override;
    Status openLog(const std::string& path, NativeHandle& handle) override;
    Status openForReading(const std::string& path, NativeHandle& handle) override;
    Status mayWrite(const std::string& path) override;
    Status holdOriginal(const std::string& path, NativeHandle& hold) override;
    Status checkHold(NativeHandle hold) override;
    Status createExclusive(const std::string& path, NativeHandle& handle) override;
    Status runIdentity(std::string& identity) override;
    Status runGone(const std::string& identity, bool& gone) override;
    Status createTemporary(const std::string& folder, std::string& path, NativeHandle& handle) override;
    Status createUnnamed(const std::string& folder, NativeHandle& handle) override;
    Status nameUnnamed(NativeHandle handle, const std::string& path, LinkVia via) override;
    Status seek(NativeHandle handle, std::int64_t position) override;
    Status read(NativeHandle handle, void* buffer, std::size_t size, std::size_t& got) override;
    Status write(NativeHandle handle, const void* buffer, std::size_t size) override;
    Status sync(NativeHandle handle) override;
    Status startWriteback(NativeHandle handle, std::int64_t offset, std::int64_t length) override;
    Status close(NativeHandle handle) override;
    Status fileInfo(NativeHandle handle, FileInfo& info) override;
    Status pathInfo(const std::string& path, FileInfo& info, bool followLinks) override;
    Status setOwner(NativeHandle handle, std::uint32_t owner, std::uint32_t group) override;
    Status setMode(NativeHandle handle, std::uint32_t mode) override;
    Status listAttributes(const std::string& path, std::vector<std::string>& names) override;
    Status readAttribute(
        const std::string& path, const std::string& name, std::string& value, bool& found) override;
    Status readAttribute(
        NativeHandle handle, const std::string& name, std::string& value, bool& found) override;
    Status writeAttribute(NativeHandle handle, const std::string& name, const std::string& value) override;
    Status rename(const std::string& from, const std::string& to) override;
    Status syncFolder(const std::string& folder) override;
    Status openFileSystemFlush(const std::string& folder, NativeHandle& handle) override;
    Status flushFileSystem(NativeHandle handle) override;
    Status lockFolder(const std::string& folder, NativeHandle& lockHandle) override;
    Status listTemporaries(const std::string& folder, std::vector<std::string>& names) override;
    Status remove(const std::string& path) override;
    Status renameNoReplace(const std::string& from, const std::string& to) override;
    std::string homeFolder() override;
    Status fileSize(const std::string& path, std::int64_t& size) override;
    Status readDirectory(const std::string& folder, std::vector<DirEntry>& entries) override;
    bool entryKind(const std::string& path, EntryKind& kind) override;
    Status resolve(const std::string& path, std::string& resolved) override;
    Status lockingText(const std::string& text, std::string& bytes) override;
    std::size_t openFilesAllowed() override;
};

// A handle is the descriptor number itself; Handle turns every negative result into None, so a
// failed open always leaves the caller's handle None.
int Fd(NativeHandle handle)
{
    return static_cast<int>(handle);
}

NativeHandle Handle(int fd)
{
    return fd < 0 ? NativeHandle::None : static_cast<NativeHandle>(fd);
}

// Hands every entry of the folder ("." for the empty path) to visit, in the order the folder
// gives them.
template <typename Visit> Status ForEachEntry(const std::string& folder, const Visit& visit)
{
    // closedir runs on every return through the unique_ptr. Entries are handed over unfiltered,
    // "." and ".." among them.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
    if (!dir)
        return Status::fromSystem(errno, Access::Reading);
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno set during the call
        // tells the two apart, so errno is cleared before each call.
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item)
            return errno != 0 ? Status::fromSystem(errno, Access::Reading) : Status {};
        visit(*item);
    }
}

} // namespace

// A function-local static, built thread-safely on the first call; the descriptor limit is raised
// then.
FileLayer& PlatformFiles()
{
    static PosixFileLayer layer;
    return layer;
}

// O_RDWR makes a read-only file fail with EACCES, hence access denied. A failure is classed as
// reading, so an unlisted errno gives the read code.
Status PosixFileLayer::openExisting(const std::string& path, NativeHandle& handle)
{
    const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); });
    handle = Handle(fd);
    return fd < 0 ? Status::fromSystem(errno, Access::Reading) : Status {};
}

// The 0666 mode is reduced by the umask. O_TRUNC empties an existing file, and without O_NOFOLLOW
// a symbolic link at path is followed.
Status PosixFileLayer::create(const std::string& path, NativeHandle& handle)
{
    const int fd = RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    handle = Handle(fd);
    return fd < 0 ? Status::fromSystem(errno, Access::Writing) : Status {};
}

// The first open is made without O_CREAT; on ENOENT a second one creates the log with O_EXCL. If
// another process creates it between the two, the EEXIST sends the loop round once more to open
// the existing file; EEXIST on both rounds returns EEXIST. O_NOFOLLOW makes a symbolic link at
// path fail instead of being followed.
Status PosixFileLayer::openLog(const std::string& path, NativeHandle& handle)
{
    handle = NativeHandle::None;
    int fd = -1;
    // O_NONBLOCK keeps a FIFO planted under the log's name from blocking the open.
    constexpr int kFlags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        fd = RetryOnInterrupt([&] { return ::open(path.c_str(), kFlags); });
        if (fd < 0 && errno == ENOENT)
            fd = RetryOnInterrupt([&] { return ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600); });
        if (fd >= 0)
            break;
        if (errno != EEXIST) // created by someone else in between: open it as it is
            return Status::fromSystem(errno, Access::Writing);
    }
    if (fd < 0)
        return Status::fromSystem(EEXIST, Access::Writing);
    struct stat info
    {
    };
    Status refused;
    // The checks use fstat on the opened descriptor, so they apply to exactly the file that was
    // opened. A non-regular file, or one whose owner is not the effective user, is refused with
    // EPERM and a reason; any other mode than 0600 is tightened with fchmod.
    if (::fstat(fd, &info) < 0)
        refused = Status::fromSystem(errno, Access::Writing);
    else if (!S_ISREG(info.st_mode))
        refused = Status::refusal(ResultCode::AccessDenied, EPERM, "it is not a regular file");
    else if (info.st_uid != ::geteuid())
        refused = Status::refusal(ResultCode::AccessDenied, EPERM, "it belongs to another user");
    else if ((info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) < 0)
        refused = Status::fromSystem(errno, Access::Writing);
    // O_NONBLOCK is cleared only on the kept descriptor, so later appends block as usual; if
    // F_GETFL fails, the flag stays set.
    if (refused.ok()) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        handle = Handle(fd);
        return {};
    }
    ::close(fd);
    return refused;
}

namespace {

// Renames from to to unless to exists; link and unlink where the file system cannot rename so.
int RenameNoReplace(const std::string& from, const std::string& to)
{
    // RENAME_NOREPLACE fails with EEXIST when to exists. EINVAL (the file system lacks the flag)
    // or ENOSYS (the kernel lacks the call) falls back to link and unlink, where link refuses an
    // existing to as well. Returns -1 with errno set; if unlink fails after link, both names
    // remain.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::link(from.c_str(), to.c_str()) < 0)
        return -1;
    return ::unlink(from.c_str());
}

} // namespace

// Step one creates a provisional name exclusively, with mode 0600 and no link followed. Step two
// renames it, without replacing, to the checked name built from its device and inode. EEXIST on
// the provisional name tries a fresh one, up to 100 times; EEXIST from the rename asks
// CheckedTemporaryName again, up to 100 times. Any other error removes the provisional file and
// returns it; path is set only on success.
Status PosixFileLayer::createTemporary(const std::string& folder, std::string& path, NativeHandle& handle)
{
    // The check characters need the inode, which exists only once the file does: the copy is
    // created under a provisional name and renamed at once, while it is still empty.
    handle = NativeHandle::None;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string provisional = JoinPath(folder, ProvisionalTemporaryName());
        const int fd = RetryOnInterrupt([&] {
            return ::open(provisional.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Status::fromSystem(errno, Access::Writing);
        }
        struct stat st
        {
        };
        // err starts as EEXIST so that the rename loop runs at least once; a failed fstat leaves
        // err as its errno, skipping the loop and cleaning up.
        int err = ::fstat(fd, &st) < 0 ? errno : EEXIST;
        std::string candidate;
        for (int tries = 0; err == EEXIST && tries < 100; ++tries) {
            candidate = JoinPath(folder, CheckedTemporaryName(st.st_dev, st.st_ino));
            err = RenameNoReplace(provisional, candidate) == 0 ? 0 : errno;
        }
        if (err != 0) {
            ::unlink(provisional.c_str());
            ::close(fd);
            return Status::fromSystem(err, Access::Writing);
        }
        handle = Handle(fd);
        path = std::move(candidate);
        return {};
    }
    // Every one of the 100 provisional names already existed.
    return Status::fromSystem(EEXIST, Access::Writing);
}

// O_TMPFILE on the folder ("." for the empty path) makes a file that has no entry in it.
// EOPNOTSUPP and EISDIR become NotSupported so that callers can turn to a named temporary instead;
// every other errno, such as EACCES, passes through.
Status PosixFileLayer::createUnnamed(const std::string& folder, NativeHandle& handle)
{
    const int fd = RetryOnInterrupt(
        [&] { return ::open(folder.empty() ? "." : folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600); });
    handle = Handle(fd);
    if (fd >= 0)
        return {};
    // Kernels and file systems without O_TMPFILE answer with one of these.
    if (errno == EOPNOTSUPP || errno == EISDIR)
        return Status::of(Failure::NotSupported, Access::Writing);
    return Status::fromSystem(errno, Access::Writing);
}

// Descriptor links the open file itself through an empty path and AT_EMPTY_PATH. ProcFd links
// through the /proc entry of the descriptor (fd 7 gives "/proc/self/fd/7"), and AT_SYMLINK_FOLLOW
// makes it link the open file rather than that entry. Either way an existing path fails with
// EEXIST.
Status PosixFileLayer::nameUnnamed(NativeHandle handle, const std::string& path, LinkVia via)
{
    const int fd = Fd(handle);
    int linked = -1;
    if (via == LinkVia::Descriptor) {
        linked = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
    } else {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    }
    return linked < 0 ? Status::fromSystem(errno, Access::Writing) : Status {};
}

// A negative position is refused with EINVAL before lseek is called; every failure is classed as
// reading.
Status PosixFileLayer::seek(NativeHandle handle, std::int64_t position)
{
    const int fd = Fd(handle);
    if (position < 0)
        return Status::fromSystem(EINVAL, Access::Reading);
    if (::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0)
        return Status::fromSystem(errno, Access::Reading);
    return {};
}

// Loops until size bytes are in or read returns 0 at the end of the file. A 10-byte file read with
// size 4096 gets 10 and then 0, and returns success with got 10. After an error, got still counts
// the bytes read before it.
Status PosixFileLayer::read(NativeHandle handle, void* buffer, std::size_t size, std::size_t& got)
{
    const int fd = Fd(handle);
    got = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (got < size) {
        ssize_t n = RetryOnInterrupt([&] { return ::read(fd, bytes + got, size - got); });
        if (n < 0)
            return Status::fromSystem(errno, Access::Reading);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return {};
}

// A write that returns 0 makes no progress and sets no errno; it becomes a disk write failure with
// sysError 0, the short write of the header. A negative result maps errno, so ENOSPC gives a disk
// write failure.
Status PosixFileLayer::write(NativeHandle handle, const void* buffer, std::size_t size)
{
    const int fd = Fd(handle);
    std::size_t put = 0;
    const auto* bytes = static_cast<const char*>(buffer);
    while (put < size) {
        ssize_t n = RetryOnInterrupt([&] { return ::write(fd, bytes + put, size - put); });
        if (n < 0)
            return Status::fromSystem(errno, Access::Writing);
        if (n == 0)
            return Status { ResultCode::DiskWrite, 0 };
        put += static_cast<std::size_t>(n);
    }
    return {};
}

Status PosixFileLayer::sync(NativeHandle handle)
{
    const int fd = Fd(handle);
    if (RetryOnInterrupt([&] { return ::fsync(fd); }) < 0)
        return Status::fromSystem(errno, Access::Writing);
    return {};
}

// SYNC_FILE_RANGE_WRITE only starts writeback of the range's dirty pages; it does not wait for
// them or flush metadata, so sync is still needed afterwards. EINVAL, ENOSYS and ESPIPE are taken
// as the operation not being available, and count as success.
Status PosixFileLayer::startWriteback(NativeHandle handle, std::int64_t offset, std::int64_t length)
{
    const int fd = Fd(handle);
    if (RetryOnInterrupt([&] {
            return ::sync_file_range(
                fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
        })
        == 0)
        return {};
    // Not offered by this system or file system: the final flush does all the work instead.
    if (errno == EINVAL || errno == ENOSYS || errno == ESPIPE)
        return {};
    return Status::fromSystem(errno, Access::Writing);
}

Status PosixFileLayer::close(NativeHandle handle)
{
    const int fd = Fd(handle);
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (::close(fd) < 0 && errno != EINTR)
        return Status::fromSystem(errno, Access::Writing);
    return {};
}

Status PosixFileLayer::fileInfo(NativeHandle handle, FileInfo& info)
{
    const int fd = Fd(handle);
    struct stat st
    {
    };
    if (::fstat(fd, &st) < 0)
        return Status::fromSystem(errno, Access::Reading);
    info = InfoOf(st);
    return {};
}

Status PosixFileLayer::pathInfo(const std::string& path, FileInfo& info, bool followLinks)
{
    struct stat st
    {
    };
    // With followLinks false, lstat reports a symbolic link itself, whose kind is Other.
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) < 0)
        return Status::fromSystem(errno, Access::Reading);
    info = InfoOf(st);
    return {};
}

Status PosixFileLayer::setOwner(NativeHandle handle, std::uint32_t owner, std::uint32_t group)
{
    const int fd = Fd(handle);
    if (::fchown(fd, static_cast<uid_t>(owner), static_cast<gid_t>(group)) < 0)
        return Status::fromSystem(errno, Access::Writing);
    return {};
}

Status PosixFileLayer::setMode(NativeHandle handle, std::uint32_t mode)
{
    const int fd = Fd(handle);
    // Only the 07777 bits are passed on, so file type bits in mode are dropped.
    if (::fchmod(fd, static_cast<mode_t>(mode & 07777)) < 0)
        return Status::fromSystem(errno, Access::Writing);
    return {};
}

// The size query and the read repeat while ERANGE says that the list grew in between. ENOTSUP and
// ENOSYS are treated as no attributes only on the size query. listxattr follows a symbolic link at
// path.
Status PosixFileLayer::listAttributes(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    std::string list;
    for (;;) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return NoAttributesHere(errno) ? Status {} : Status::fromSystem(errno, Access::Reading);
        if (size == 0)
            return {}; // the common case: nothing to copy
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return Status::fromSystem(errno, Access::Reading);
    }
    // The list holds names, each ending in NUL: "user.a\0security.b\0" yields two names. Empty
    // pieces are skipped, and a last name without a NUL still counts.
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        const std::size_t stop = end == std::string::npos ? list.size() : end;
        if (stop > at)
            names.push_back(list.substr(at, stop - at));
        at = stop + 1;
    }
    return {};
}

Status PosixFileLayer::readAttribute(
    const std::string& path, const std::string& name, std::string& value, bool& found)
{
    return ReadAttributeValue(
        [&](char* into, std::size_t size) { return ::getxattr(path.c_str(), name.c_str(), into, size); },
        value, found);
}

Status PosixFileLayer::readAttribute(
    NativeHandle handle, const std::string& name, std::string& value, bool& found)
{
    const int fd = Fd(handle);
    return ReadAttributeValue(
        [&](char* into, std::size_t size) { return ::fgetxattr(fd, name.c_str(), into, size); }, value,
        found);
}

Status PosixFileLayer::writeAttribute(NativeHandle handle, const std::string& name, const std::string& value)
{
    const int fd = Fd(handle);
    if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) < 0)
        return Status::fromSystem(errno, Access::Writing);
    return {};
}

// rename() replaces to in one step. contentKeptIn is never set here: a failed rename leaves both
// names as they were.
Status PosixFileLayer::rename(const std::string& from, const std::string& to)
{
    if (::rename(from.c_str(), to.c_str()) < 0)
        return Status::fromSystem(errno, Access::Writing);
    return {};
}

Status PosixFileLayer::syncFolder(const std::string& folder)
{
    const int fd
        = RetryOnInterrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return Status::fromSystem(errno, Access::Writing);
    const int synced = RetryOnInterrupt([&] { return ::fsync(fd); });
    // errno is saved before close, which could overwrite it.
    const int err = errno;
    ::close(fd);
    // Some file systems cannot flush a folder at all; there is nothing more to do for it there.
    if (synced < 0 && err != EINVAL && err != ENOTSUP)
        return Status::fromSystem(err, Access::Writing);
    return {};
}

namespace {

// syncfs() reports the failed writes of the whole file system since Linux 5.8; before, it
// reported none, and a copy whose data never reached the disk would pass for flushed.
bool SyncfsReportsFailedWrites()
{
    // Computed once, thread-safely, from the "major.minor" start of the uname release: "5.15.0"
    // gives true, "5.4.0" false. A release text that will not parse gives false, so each file is
    // flushed on its own.
    static const bool reports = [] {
        utsname system {};
        unsigned major = 0;
        unsigned minor = 0;
        if (::uname(&system) != 0 || std::sscanf(system.release, "%u.%u", &major, &minor) != 2)
            return false;
        return major > 5 || (major == 5 && minor >= 8);
    }();
    return reports;
}

// Local file systems whose syncfs() writes every file's data and metadata and then commits their
// journal (or transaction) to the disk. Others (network and FUSE file systems among them) may flush
// less, so their copies are flushed one by one.
bool SyncfsFlushesEverything(decltype(statfs::f_type) type)
{
    // Compared against f_type from fstatfs; any other type gives false.
    constexpr decltype(type) kExt4 = 0xEF53; // ext2, ext3 and ext4 share it
    constexpr decltype(type) kXfs = 0x58465342;
    constexpr decltype(type) kBtrfs = 0x9123683E;
    return type == kExt4 || type == kXfs || type == kBtrfs;
}

} // namespace

// Checks in order: the kernel version, then opening the folder, then the file system's type. A
// failing version or type check gives NotSupported, while a failed open returns its own errno;
// handle is None unless every check passes.
Status PosixFileLayer::openFileSystemFlush(const std::string& folder, NativeHandle& handle)
{
    handle = NativeHandle::None;
    if (!SyncfsReportsFailedWrites())
        return Status::of(Failure::NotSupported, Access::Writing);
    // The failed writes that syncfs() reports are those since this descriptor was opened: it must
    // be opened before the copies it flushes are created.
    const int fd = RetryOnInterrupt(
        [&] { return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return Status::fromSystem(errno, Access::Writing);
    struct statfs system
    {
    };
    if (RetryOnInterrupt([&] { return ::fstatfs(fd, &system); }) < 0
        || !SyncfsFlushesEverything(system.f_type)) {
        ::close(fd);
        return Status::of(Failure::NotSupported, Access::Writing);
    }
    handle = Handle(fd);
    return {};
}

Status PosixFileLayer::flushFileSystem(NativeHandle handle)
{
    // syncfs flushes the whole file system of the descriptor. A failure such as EIO reports a
    // write that failed since openFileSystemFlush opened the descriptor.
    if (RetryOnInterrupt([&] { return ::syncfs(Fd(handle)); }) < 0)
        return Status::fromSystem(errno, Access::Writing);
    return {};
}

// LOCK_NB makes flock fail at once instead of waiting, and the lock lasts while the descriptor
// stays open. EWOULDBLOCK returns access denied with that number, the same as
// Status::of(Failure::HeldByAnotherRun). EBADF, ENOLCK and EOPNOTSUPP return success with
// lockHandle None, so the caller turns to a lock file.
Status PosixFileLayer::lockFolder(const std::string& folder, NativeHandle& lockHandle)
{
    lockHandle = NativeHandle::None;
    const int lockFd
        = RetryOnInterrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (lockFd < 0)
        return Status::fromSystem(errno, Access::Reading);
    if (RetryOnInterrupt([&] { return ::flock(lockFd, LOCK_EX | LOCK_NB); }) == 0) {
        lockHandle = Handle(lockFd);
        return {};
    }
    const int err = errno;
    ::close(lockFd);
    if (err == EWOULDBLOCK)
        return Status { ResultCode::AccessDenied, EWOULDBLOCK, {} };
    // Some network and FUSE file systems cannot lock folders; a lock file does the job there.
    if (err == EBADF || err == ENOLCK || err == EOPNOTSUPP)
        return {};
    return Status::fromSystem(err, Access::Reading);
}

Status PosixFileLayer::listTemporaries(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    // Uses the whole-form check, so a name that only starts with the prefix is not listed; the
    // names come unsorted, in the folder's order.
    return ForEachEntry(folder, [&](const dirent& item) {
        if (IsTemporaryFileName(item.d_name))
            names.emplace_back(item.d_name);
    });
}

Status PosixFileLayer::remove(const std::string& path)
{
    if (::unlink(path.c_str()) < 0)
        return Status::fromSystem(errno, Access::Writing);
    return {};
}

// Uses link and unlink directly, without renameat2. link fails with EEXIST for an existing to and
// with EXDEV across file systems. When unlinking from fails, the new name is removed again so that
// the file keeps only its old one, and unlink's error is returned.
Status PosixFileLayer::renameNoReplace(const std::string& from, const std::string& to)
{
    // link() refuses an existing name, as a rename that must not replace anything has to.
    if (::link(from.c_str(), to.c_str()) < 0)
        return Status::fromSystem(errno, Access::Writing);
    if (::unlink(from.c_str()) < 0) {
        const int err = errno;
        ::unlink(to.c_str());
        return Status::fromSystem(err, Access::Writing);
    }
    return {};
}

std::string PosixFileLayer::homeFolder()
{
    // A set, non-empty HOME wins; otherwise the password entry of the real user id is used. Its
    // pw_dir is copied into the returned string.
    if (const char* variable = std::getenv("HOME"); variable && *variable)
        return variable;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return {};
}

// stat follows links. A folder fails with EISDIR (access denied), and any other non-regular entry
// with EINVAL, which falls to the read code. size stays 0 on every failure.
Status PosixFileLayer::fileSize(const std::string& path, std::int64_t& size)
{
    struct stat info
    {
    };
    size = 0;
    if (::stat(path.c_str(), &info) < 0)
        return Status::fromSystem(errno, Access::Reading);
    if (!S_ISREG(info.st_mode))
        return Status::fromSystem(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, Access::Reading);
    size = static_cast<std::int64_t>(info.st_size);
    return {};
}

Status PosixFileLayer::readDirectory(const std::string& folder, std::vector<DirEntry>& entries)
{
    entries.clear();
    const Status listed = ForEachEntry(folder, [&](const dirent& item) {
        std::string name = item.d_name;
        // Skips ".", "..", and every name that starts with kTempPrefix.
        if (name == "." || name == ".." || IsTemporaryName(name))
            return;
        DirEntry entry { name, EntryKind::Other };
        // d_type is used where the file system fills it in. For DT_UNKNOWN, entryKind runs lstat;
        // if that fails the kind stays Other. DT_LNK and other types stay Other.
        if (item.d_type == DT_REG)
            entry.kind = EntryKind::File;
        else if (item.d_type == DT_DIR)
            entry.kind = EntryKind::Directory;
        else if (item.d_type == DT_UNKNOWN)
            entryKind(JoinPath(folder, name), entry.kind);
        entries.push_back(std::move(entry));
    });
    // After a readdir error the failure is returned unsorted, and entries keeps what was read
    // before it.
    if (!listed.ok())
        return listed;
    SortEntries(entries);
    return {};
}

bool PosixFileLayer::entryKind(const std::string& path, EntryKind& kind)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a symbolic link reports Other; false means lstat failed for
    // any reason, not only a missing entry.
    if (::lstat(path.c_str(), &info) < 0)
        return false;
    kind = S_ISREG(info.st_mode) ? EntryKind::File
        : S_ISDIR(info.st_mode)  ? EntryKind::Directory
                                 : EntryKind::Other;
    return true;
}

std::size_t PosixFileLayer::openFilesAllowed()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024; // the usual soft limit
    // An unlimited soft limit is reported as 2^24, which is 16777216.
    return limit.rlim_cur == RLIM_INFINITY ? std::size_t { 1 } << 24
                                           : static_cast<std::size_t>(limit.rlim_cur);
}

Status PosixFileLayer::lockingText(const std::string& text, std::string& bytes)
{
    // The bytes pass through unchanged, and the call never fails.
    bytes = text;
    return {};
}

Status PosixFileLayer::resolve(const std::string& path, std::string& resolved)
{
    // realpath given null allocates the result, which the unique_ptr frees. It fails, ENOENT among
    // other errors, when any part of path is missing.
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return Status::fromSystem(errno, Access::Reading);
    resolved = real.get();
    return {};
}

Status PosixFileLayer::openForReading(const std::string& path, NativeHandle& handle)
{
    // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal.
    const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
    handle = Handle(fd);
    return fd < 0 ? Status::fromSystem(errno, Access::Reading) : Status {};
}

namespace {

// Whether the file is append-only: told by statx where the file system reports it (ext4, xfs,
// btrfs), else asked of the open file.
Status IsAppendOnly(const std::string& path, bool& appendOnly)
{
    appendOnly = false;
    struct statx described
    {
    };
    // stx_attributes_mask says whether the file system reports the append flag at all; only then
    // is stx_attributes trusted.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &described) == 0
        && (described.stx_attributes_mask & STATX_ATTR_APPEND) != 0) {
        appendOnly = (described.stx_attributes & STATX_ATTR_APPEND) != 0;
        return {};
    }
    // Otherwise the file is opened read-only, with O_NONBLOCK so that a FIFO does not block, and
    // asked FS_IOC_GETFLAGS. A failing ioctl reads as not append-only, while a failed open is
    // returned.
    const int fd = RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0)
        return Status::fromSystem(errno, Access::Reading);
    int flags = 0;
    appendOnly = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    ::close(fd);
    return {};
}

} // namespace

Status PosixFileLayer::mayWrite(const std::string& path)
{
    // AT_EACCESS checks with the effective user and group ids. A read-only volume fails with
    // EROFS, which maps to write protected.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) < 0)
        return Status::fromSystem(errno, Access::Writing);
    // Permissions say nothing of an append-only file, which no rewrite may replace.
    bool appendOnly = false;
    if (const Status asked = IsAppendOnly(path, appendOnly); !asked.ok())
        return asked;
    if (appendOnly)
        return Status::refusal(
            ResultCode::AccessDenied, EPERM, "it is append-only (chattr +a), so it cannot be rewritten");
    return {};
}

Status PosixFileLayer::holdOriginal(const std::string& path, NativeHandle& hold)
{
    // hold gets whatever descriptor TakeReadLease put in leased, or None when it left it negative;
    // its status is returned as it came.
    int leased = -1;
    const Status taken = TakeReadLease(path, leased);
    hold = Handle(leased);
    return taken;
}

Status PosixFileLayer::checkHold(NativeHandle hold)
{
    // None means no lease could be had, so there is nothing to check and the hold counts as whole.
    return hold == NativeHandle::None ? Status {} : CheckReadLease(Fd(hold));
}

Status PosixFileLayer::createExclusive(const std::string& path, NativeHandle& handle)
{
    // With O_CREAT and O_EXCL, an existing entry at path fails with EEXIST, a dangling symbolic
    // link included. The 0644 mode is reduced by the umask.
    const int fd = RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644); });
    handle = Handle(fd);
    return fd < 0 ? Status::fromSystem(errno, Access::Writing) : Status {};
}

namespace {

// The whole of a small system file (under /proc).
Status ReadSystemFile(const std::string& path, std::string& text)
{
    text.clear();
    const int fd = RetryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return Status::fromSystem(errno, Access::Reading);
    // Files under /proc report size 0 to stat, so they are read in 1 KiB pieces until read returns
    // 0.
    char buffer[1024];
    for (;;) {
        const ssize_t n = RetryOnInterrupt([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n <= 0) {
            // errno is saved before close, which could overwrite it.
            const int err = errno;
            ::close(fd);
            return n < 0 ? Status::fromSystem(err, Access::Reading) : Status {};
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

Status BootId(std::string& id)
{
    const Status read = ReadSystemFile("/proc/sys/kernel/random/boot_id", id);
    // Trailing newlines and spaces are cut even after a failed read, which leaves id empty.
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return read;
}

// The start time of the process (field 22 of its stat file), which tells it from a later process
// that was given the same id. The second field, the program's name, may hold spaces and ')'.
Status StartTime(const std::string& pid, std::string& start)
{
    std::string stat;
    if (Status read = ReadSystemFile("/proc/" + pid + "/stat", stat); !read.ok())
        return read;
    // The last ')' ends the name, even when the name itself holds ')' or spaces: in "1234 (a) b) S
    // 1 ..." the name ends after "b".
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return Status::of(Failure::InvalidArgument, Access::Reading);
    std::istringstream fields(stat.substr(nameEnd + 1));
    // The first token after the name is field 3; twenty reads, for fields 3 through 22, leave
    // field 22 in start. A stat text with fewer fields fails the stream and gives InvalidArgument.
    for (int field = 3; field <= 22; ++field)
        fields >> start;
    return fields ? Status {} : Status::of(Failure::InvalidArgument, Access::Reading);
}

} // namespace

Status PosixFileLayer::runIdentity(std::string& identity)
{
    std::string boot;
    std::string start;
    const std::string pid = std::to_string(::getpid());
    if (Status read = BootId(boot); !read.ok())
        return read;
    if (Status read = StartTime(pid, start); !read.ok())
        return read;
    // Space-separated "boot pid start", the form runGone reads back with >>.
    identity = boot + " " + pid + " " + start;
    return {};
}

Status PosixFileLayer::runGone(const std::string& identity, bool& gone)
{
    gone = false;
    std::istringstream fields(identity);
    std::string boot;
    std::string pid;
    std::string start;
    // A text with fewer than three fields, or a pid with anything but digits, returns success with
    // gone false.
    if (!(fields >> boot >> pid >> start) || pid.find_first_not_of("0123456789") != std::string::npos)
        return {};
    std::string thisBoot;
    if (Status read = BootId(thisBoot); !read.ok())
        return read;
    if (boot != thisBoot)
        return {}; // another boot, or another host sharing the folder: nothing to go by
    std::string now;
    const Status started = StartTime(pid, now);
    // No stat file for the pid means no process of that id runs on this boot.
    if (started.code == ResultCode::FileNotFound) {
        gone = true;
        return {};
    }
    // Any other failure, access denied for one, is returned with gone still false.
    if (!started.ok())
        return started;
    gone = now != start; // the id now names a later process
    return {};
}

} // namespace tessarin::fileio
