// The platform file layer: every file and folder operation of a run, of the error report and of
// the windows goes through here. One backend per platform (filelayer_posix.cpp,
// filelayer_windows.cpp) implements it; tests put a layer of their own in its place for a while
// (ScopedFileLayer) to inject failures. The terminal tool's look at its command line before
// anything is touched (cli/files_posix.cpp, cli/files_windows.cpp: the target, the code file,
// standard input) goes to the platform's own layer or straight to the system, so that a layer
// scripted to fail the run does not change what the command means.
//
// Threads. The layer is called from several threads at once: a batch's flush threads sync and
// close their copies side by side (fileio/safereplace.cpp), and a run on a worker thread calls it
// while the GUI thread may too. So every operation of a backend, and of any layer a test installs,
// must be safe to call concurrently; the platform backends keep no state between calls but a
// locked name generator. Installing a layer (ScopedFileLayer) is not: it happens while no other
// thread uses the layer, before a run starts or after it has ended.
#pragma once

#include "fileio/iotext.h"
#include "fileio/paths.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessarin::fileio {

// Whether a failing operation was reading or writing; decides the code of an unnamed failure.
enum class Access { Reading, Writing };

// An open file or folder of the layer: a descriptor on POSIX, a HANDLE on Windows. Only the
// backend that gave it out looks inside.
enum class NativeHandle : std::intptr_t { None = -1 };

// Maps the system's error number to the program's result code. POSIX: errno to 2, 3, 4, 5, 6, 8,
// 17, 101, 150, or 100/101 by the access. Windows: the number GetLastError gave, as it stands.
int ResultCodeFor(int sysError, Access access);
// The system's own wording of an error number (strerror, FormatMessageW).
std::string SystemReason(int sysError);

// Failures that shared code and tests name without knowing the platform's numbers for them.
enum class Failure {
    AccessDenied,
    NotFound,
    InvalidArgument,
    Overflow, // a position or size beyond what the system takes
    TooManyLinks,
    HeldByAnotherRun, // a folder another run has locked
    InputOutput,
    DiskFull,
    NotRepresentable, // a name the code's character set cannot hold
    NotSupported, // the file system does not offer the operation
};
// The platform's error number for it.
int SystemError(Failure failure);

// Outcome of one file-layer operation.
struct Status
{
    Status() = default;
    Status(int resultCode, int systemError, std::string why = {})
        : code(resultCode)
        , sysError(systemError)
        , explanation(std::move(why))
    {
    }
    Status(ResultCode resultCode, int systemError, std::string why = {})
        : Status(CodeNumber(resultCode), systemError, std::move(why))
    {
    }

    int code = 0; // the program's result code, 0 = success
    int sysError = 0; // the system's error number behind it, 0 when there is none (a short write)
    // When set, the whole reason as the user reads it: why a file is refused, or a failure together
    // with a second one met while reporting it.
    std::string explanation;
    // When set, a failed replace left the file's converted content in this file, which must then
    // be kept whatever happens next: the original may be gone.
    std::string contentKeptIn;

    bool ok() const { return code == ResultCode::Success; }
    // The explanation, else the system's own wording of the failure, else the code's text.
    std::string reason() const;

    static Status fromSystem(int err, Access access)
    {
        return Status { ResultCodeFor(err, access), err, {} };
    }
    static Status of(Failure failure, Access access) { return fromSystem(SystemError(failure), access); }
    static Status refusal(int code, int err, std::string why) { return Status { code, err, std::move(why) }; }
    static Status refusal(ResultCode code, int err, std::string why)
    {
        return Status { code, err, std::move(why) };
    }
};

// Whether a failure says that the entry, or a folder on its way, is not there (POSIX: ENOENT,
// ENOTDIR; Windows: file or path not found), as against one that could not be reached.
bool IsGone(const Status& status);

// A failure that ends the operation in progress: what was being done, to which file, and why.
class IoError : public std::runtime_error
{
public:
    IoError(Status status, std::string action, std::string path);
    const Status& status() const { return m_status; }
    int code() const { return m_status.code; }
    const std::string& action() const { return m_action; }
    const std::string& path() const { return m_path; }

private:
    Status m_status;
    std::string m_action;
    std::string m_path;
};

// Throws IoError for a failed status: action and path say what was being done to which file.
inline void ThrowIfFailed(const Status& status, const std::string& action, const std::string& path)
{
    if (!status.ok())
        throw IoError(status, action, path);
}

enum class EntryKind { File, Directory, Other };

// What the run needs to know of a file: who owns it, how it is linked, and enough of its identity
// and times to tell whether anyone changed it while it was being converted.
struct FileInfo
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // content changed
    std::int64_t changedNs = 0; // content or metadata changed (Windows: as modifiedNs)
    // POSIX: permission bits with setuid, setgid and sticky. Windows: the file's attributes.
    std::uint32_t mode = 0;
    std::uint32_t owner = 0; // POSIX only
    std::uint32_t group = 0; // POSIX only
    std::uint64_t links = 1;
    EntryKind kind = EntryKind::Other;

    // The same entry of the same volume, whichever name reached it.
    bool sameEntry(const FileInfo& other) const { return device == other.device && inode == other.inode; }
    // Same file, same size and times: nobody wrote to it or replaced it meanwhile.
    bool unchangedSince(const FileInfo& before) const
    {
        return sameEntry(before) && size == before.size && modifiedNs == before.modifiedNs
            && changedNs == before.changedNs;
    }
};

struct DirEntry
{
    std::string name; // raw bytes as the folder holds them
    EntryKind kind = EntryKind::Other;
};

// Prefix of the run's own temporary files; entries bearing it are never walked. A temporary
// file's full name is the prefix, kTempRandomLength random letters and digits, and kTempSuffix.
inline constexpr const char* kTempPrefix = ".tessarin-";
inline constexpr std::size_t kTempRandomLength = 12;
inline constexpr const char* kTempSuffix = ".tmp";
// Whether name has exactly the form of a temporary file name; fileio/tempname.h tells whether a
// run made it.
bool IsTemporaryFileName(const std::string& name);

// How an unnamed copy gets its name: through its descriptor (linkat with AT_EMPTY_PATH, which
// older kernels grant only with CAP_DAC_READ_SEARCH), or through /proc/self/fd.
enum class LinkVia { Descriptor, ProcFd };

// The seam. Every operation returns the outcome with the system's reason; every path is used
// whole, never cut (Windows reaches long paths through the "\\?\" form inside the backend).
class FileLayer
{
public:
    virtual ~FileLayer() = default;

    // Opens an existing file for reading and writing (a read-only file fails with 5). Windows
    // shares reading and writing with other programs, as the original program did.
    virtual Status openExisting(const std::string& path, NativeHandle& handle) = 0;
    // Creates a file, or truncates an existing one, for reading and writing.
    virtual Status create(const std::string& path, NativeHandle& handle) = 0;
    // Opens an existing file for reading alone; Windows shares it with every other open. The run's
    // own opens of a file under conversion are of this kind: a write open would break its hold.
    virtual Status openForReading(const std::string& path, NativeHandle& handle) = 0;
    // Whether the file may be rewritten, asked without opening it for writing: fails as a
    // read-write open would (5, POSIX: also an append-only file; 150 on a read-only volume).
    virtual Status mayWrite(const std::string& path) = 0;
    // Holds the file against writers for as long as hold is open. POSIX: a read lease, broken when
    // another program opens the file for writing (the break is answered at once, so that program
    // does not wait); hold stays None where no lease can be had (NFS, FUSE, leases disabled, another
    // user's file). Windows: the file open without write sharing, which turns writers away (32) and
    // fails with 5 for a file that may not be written. A file another program has open for writing
    // fails (POSIX: 5 with a reason; Windows: 32).
    virtual Status holdOriginal(const std::string& path, NativeHandle& hold) = 0;
    // Whether the hold is still whole: fails with a reason when a writer opened the file meanwhile.
    virtual Status checkHold(NativeHandle hold) = 0;
    // Creates a new file for writing, failing when one of that name exists (no link followed).
    virtual Status createExclusive(const std::string& path, NativeHandle& handle) = 0;
    // Opens the error log for appending, creating it (POSIX: mode 0600; Windows: hidden) when
    // there is none. Links (reparse points) are never followed; an existing log must be the user's
    // own regular file and is tightened to mode 0600 (Windows: refused when it is a reparse point).
    // It is never truncated or replaced.
    virtual Status openLog(const std::string& path, NativeHandle& handle) = 0;
    // Creates a new, unique, empty file of the temporary form in the folder, exclusively (POSIX:
    // mode 0600; Windows: hidden), its name checked against the file (fileio/tempname.h).
    virtual Status createTemporary(const std::string& folder, std::string& path, NativeHandle& handle) = 0;
    // Creates a new, empty file in the folder that has no name (O_TMPFILE, mode 0600): it vanishes
    // when closed unless nameUnnamed gives it one. Fails with Failure::NotSupported where the
    // system or file system cannot (Windows).
    virtual Status createUnnamed(const std::string& folder, NativeHandle& handle) = 0;
    // Gives the unnamed file open at handle the name path, which must not exist.
    virtual Status nameUnnamed(NativeHandle handle, const std::string& path, LinkVia via) = 0;
    virtual Status seek(NativeHandle handle, std::int64_t position) = 0;
    // Reads up to size bytes; fewer only at the end of the file.
    virtual Status read(NativeHandle handle, void* buffer, std::size_t size, std::size_t& got) = 0;
    // Writes all size bytes; a short write is failure 101.
    virtual Status write(NativeHandle handle, const void* buffer, std::size_t size) = 0;
    virtual Status sync(NativeHandle handle) = 0;
    // Starts writing a range of the file to disk without waiting for it, so that a later sync
    // finds little left to do. Where the system cannot (Windows), nothing happens.
    virtual Status startWriteback(NativeHandle handle, std::int64_t offset, std::int64_t length) = 0;
    virtual Status close(NativeHandle handle) = 0;
    // Identity, owner, mode, size and times of an open file, or of the file at path (links followed
    // unless followLinks is false).
    virtual Status fileInfo(NativeHandle handle, FileInfo& info) = 0;
    virtual Status pathInfo(const std::string& path, FileInfo& info, bool followLinks = true) = 0;
    // POSIX: the owner and group. Windows: nothing to do, the replace keeps them.
    virtual Status setOwner(NativeHandle handle, std::uint32_t owner, std::uint32_t group) = 0;
    // POSIX: the permission bits. Windows: the attributes (FileInfo::mode).
    virtual Status setMode(NativeHandle handle, std::uint32_t mode) = 0;
    // Extended attributes (POSIX ACLs among them). A file system without them lists none, as
    // Windows does, where the replace keeps streams and security itself.
    virtual Status listAttributes(const std::string& path, std::vector<std::string>& names) = 0;
    // Reads an attribute of a file or of an open file; false in found when it holds none of the name.
    virtual Status readAttribute(
        const std::string& path, const std::string& name, std::string& value, bool& found)
        = 0;
    virtual Status readAttribute(
        NativeHandle handle, const std::string& name, std::string& value, bool& found)
        = 0;
    virtual Status writeAttribute(NativeHandle handle, const std::string& name, const std::string& value) = 0;
    // Puts the file from in the place of the file to, in one step. POSIX: rename(). Windows:
    // ReplaceFileW, which keeps to's attributes, security and streams. A failure that may have
    // taken the original away names the file that holds the content in Status::contentKeptIn.
    virtual Status rename(const std::string& from, const std::string& to) = 0;
    // Makes the folder's entries (a rename into it) durable; nothing to do on Windows.
    virtual Status syncFolder(const std::string& folder) = 0;
    // A handle through which flushFileSystem() makes everything written on the folder's file
    // system durable at once, and reports every write to it that failed since the handle was
    // opened. Only where both hold (Linux 5.8 and later, on ext4, XFS and Btrfs); Failure::
    // NotSupported elsewhere, where each file is flushed on its own.
    virtual Status openFileSystemFlush(const std::string& folder, NativeHandle& handle) = 0;
    virtual Status flushFileSystem(NativeHandle handle) = 0;
    // Takes the folder for this run, without waiting (POSIX: flock on the folder; Windows: a named
    // mutex of the folder's final path). lockHandle holds it until it is closed; it stays None
    // where the file system cannot lock folders, and the caller keeps runs apart with a lock file
    // there (fileio/lockfile.h). A folder another run holds fails with Failure::HeldByAnotherRun.
    virtual Status lockFolder(const std::string& folder, NativeHandle& lockHandle) = 0;
    // A text naming this process for a lock file, unique across boots and reused process ids
    // (POSIX: the boot id, the process id and its start time).
    virtual Status runIdentity(std::string& identity) = 0;
    // Whether identity names a process of this boot that no longer runs; false when that cannot be
    // known (another boot or host, a text of another form).
    virtual Status runGone(const std::string& identity, bool& gone) = 0;
    // Names in the folder that have the exact form of a temporary file.
    virtual Status listTemporaries(const std::string& folder, std::vector<std::string>& names) = 0;
    virtual Status remove(const std::string& path) = 0;
    // Renames from to to, failing when a file named to exists.
    virtual Status renameNoReplace(const std::string& from, const std::string& to) = 0;
    // The folder of the error log: $HOME (else the account's) on POSIX, %USERPROFILE% on Windows;
    // empty when there is none.
    virtual std::string homeFolder() = 0;
    // Size of the regular file at path (links followed).
    virtual Status fileSize(const std::string& path, std::int64_t& size) = 0;
    // Every entry of the folder except "." and "..", in the walk order (POSIX: SortEntries;
    // Windows: as NTFS orders names); links, reparse points, FIFOs, sockets and devices come back as
    // Other, temporary files of the run are left out.
    virtual Status readDirectory(const std::string& folder, std::vector<DirEntry>& entries) = 0;
    // Kind of the entry at path, links not followed; false when there is none.
    virtual bool entryKind(const std::string& path, EntryKind& kind) = 0;
    // Path with symbolic links resolved, for rewriting a linked file in place.
    virtual Status resolve(const std::string& path, std::string& resolved) = 0;
    // A file name or folder path (UTF-8 on Windows) as the bytes the "File locking" options append
    // to the code. POSIX: its bytes as they stand. Windows: the ANSI code page's bytes; a name the
    // code page cannot represent exactly fails with Failure::NotRepresentable.
    virtual Status lockingText(const std::string& text, std::string& bytes) = 0;
    // How many files the process may have open at once (POSIX: the soft limit of descriptors,
    // raised to the hard one when the layer was made).
    virtual std::size_t openFilesAllowed() = 0;
};

// The platform's own layer: what Files() gives while no other is installed, and what the error
// log is written through whatever is installed, so that a layer standing in for failing record
// accesses does not fail the report about them too.
FileLayer& PlatformFiles();
// The layer in use.
FileLayer& Files();

// Puts a layer in place of the one in use for as long as it lives, then restores that one.
class ScopedFileLayer
{
public:
    explicit ScopedFileLayer(FileLayer& layer);
    ScopedFileLayer(const ScopedFileLayer&) = delete;
    ScopedFileLayer& operator=(const ScopedFileLayer&) = delete;
    ~ScopedFileLayer();

private:
    FileLayer* m_previous;
};

// Owns one open handle of the layer; closing errors on the normal path go through close(). It
// closes through the layer that opened it, even when another has been installed since: a handle
// belongs to its layer alone (a test's layer may keep books of its own handles).
class FileHandle
{
public:
    FileHandle() = default;
    // A handle the installed layer gave out.
    explicit FileHandle(NativeHandle handle)
        : m_handle(handle)
        , m_layer(&Files())
    {
    }
    // A handle of a layer other than the installed one (the error log's platform layer).
    explicit FileHandle(FileLayer& layer)
        : m_layer(&layer)
        , m_layerChosen(true)
    {
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept
        : m_handle(other.m_handle)
        , m_layer(other.m_layer)
        , m_layerChosen(other.m_layerChosen)
    {
        other.m_handle = NativeHandle::None;
    }
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle();

    NativeHandle native() const { return m_handle; }
    bool isOpen() const { return m_handle != NativeHandle::None; }
    // Where a layer's operation puts the handle it opens. Unless the handle was made for a layer
    // of its own, it is taken to come from the layer installed now, the one the operation is
    // called on.
    NativeHandle* receive();
    // Closes now and reports the outcome; the handle is released either way.
    Status close();

private:
    NativeHandle m_handle = NativeHandle::None;
    FileLayer* m_layer = nullptr; // the layer that opened the handle; nullptr while none has
    bool m_layerChosen = false; // made for a layer of its own, not the installed one
};

// Sorts entries into the POSIX walk order: names compared as unsigned bytes with ASCII letters
// upper-cased; names equal under that rule by their raw bytes.
void SortEntries(std::vector<DirEntry>& entries);

// Windows-style wildcard match of a name against a mask ('*' any run, '?' one character;
// "*.*" also matches names without a dot).
bool MatchesMask(const std::string& name, const std::string& mask);
bool HasWildcards(const std::string& text);

// A random text of letters and digits, for the temporary names; seeded once from the system
// (SeedFromSystem, one per backend) so that names cannot be guessed ahead.
std::string RandomLettersAndDigits(std::size_t length);
void SeedFromSystem(std::uint32_t* words, std::size_t count);

} // namespace tessarin::fileio
