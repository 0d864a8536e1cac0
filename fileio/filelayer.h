// The platform file layer: every file and folder operation the program makes goes through here,
// so that a Windows backend can sit beside the POSIX one and tests can inject failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tessarin::fileio {

// Whether a failing operation was reading or writing; decides the code of an unnamed failure.
enum class Access { Reading, Writing };

// Maps an errno value to the program's result code (2, 3, 4, 5, 6, 8, 17, 101, 150, or 100/101).
int ResultCode(int sysError, Access access);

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

    int code = 0; // the program's result code, 0 = success
    int sysError = 0; // the errno behind it, 0 when there is none (e.g. a short write)
    // When set, the whole reason as the user reads it: why a file is refused, or a failure together
    // with a second one met while reporting it.
    std::string explanation;

    bool ok() const { return code == 0; }
    // The explanation, else the system's own wording of the failure (strerror), else the code's text.
    std::string reason() const;

    static Status fromErrno(int err, Access access) { return Status { ResultCode(err, access), err, {} }; }
    static Status refusal(int code, int err, std::string why) { return Status { code, err, std::move(why) }; }
};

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

enum class EntryKind { File, Directory, Other };

// What the run needs to know of a file: who owns it, how it is linked, and enough of its identity
// and times to tell whether anyone changed it while it was being converted.
struct FileInfo
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // content changed
    std::int64_t changedNs = 0; // content or metadata changed
    std::uint32_t mode = 0; // permission bits with setuid, setgid and sticky
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t links = 1;
    EntryKind kind = EntryKind::Other;

    // Same file, same size and times: nobody wrote to it or replaced it meanwhile.
    bool unchangedSince(const FileInfo& before) const
    {
        return device == before.device && inode == before.inode && size == before.size
            && modifiedNs == before.modifiedNs && changedNs == before.changedNs;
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
// Whether name has exactly the form of a temporary file name (a leftover of a killed run).
bool IsTemporaryFileName(const std::string& name);

// The seam. The default instance is the POSIX layer; tests derive from it and override what they
// want to fail. All paths are used whole, never cut.
class FileLayer
{
public:
    virtual ~FileLayer() = default;

    // Opens an existing file for reading and writing (a read-only file fails with 5).
    virtual Status openExisting(const std::string& path, int& fd);
    // Creates a file, or truncates an existing one, for reading and writing.
    virtual Status create(const std::string& path, int& fd);
    // Opens the error log for appending, creating it (mode 0600) when there is none. Symbolic links
    // are never followed; an existing log must be the user's own regular file and is tightened to
    // mode 0600. It is never truncated or replaced.
    virtual Status openLog(const std::string& path, int& fd);
    // Creates a new, unique, empty file of the temporary form in the folder, exclusively, mode 0600.
    virtual Status createTemporary(const std::string& folder, std::string& path, int& fd);
    virtual Status seek(int fd, std::int64_t position);
    // Reads up to size bytes; fewer only at the end of the file.
    virtual Status read(int fd, void* buffer, std::size_t size, std::size_t& got);
    // Writes all size bytes; a short write is failure 101.
    virtual Status write(int fd, const void* buffer, std::size_t size);
    virtual Status sync(int fd);
    // Starts writing a range of the file to disk without waiting for it, so that a later sync
    // finds little left to do. Where the system cannot, nothing happens.
    virtual Status startWriteback(int fd, std::int64_t offset, std::int64_t length);
    virtual Status close(int fd);
    // Identity, owner, mode, size and times of an open file, or of the file at path (links followed
    // unless followLinks is false).
    virtual Status fileInfo(int fd, FileInfo& info);
    virtual Status pathInfo(const std::string& path, FileInfo& info, bool followLinks = true);
    virtual Status setOwner(int fd, std::uint32_t owner, std::uint32_t group);
    virtual Status setMode(int fd, std::uint32_t mode);
    // Extended attributes (POSIX ACLs among them). A file system without them lists none.
    virtual Status listAttributes(const std::string& path, std::vector<std::string>& names);
    // Reads an attribute of a file or of an open file; false in found when it holds none of the name.
    virtual Status readAttribute(
        const std::string& path, const std::string& name, std::string& value, bool& found);
    virtual Status readAttribute(int fd, const std::string& name, std::string& value, bool& found);
    virtual Status writeAttribute(int fd, const std::string& name, const std::string& value);
    // Renames from over to, replacing it in one atomic step.
    virtual Status rename(const std::string& from, const std::string& to);
    // Makes the folder's entries (a rename into it) durable.
    virtual Status syncFolder(const std::string& folder);
    // Takes the advisory lock of the folder for this run, without waiting. lockFd receives an open
    // descriptor that holds the lock until it is closed, or -1 where the file system cannot lock
    // folders (the folder is then worked without it). A folder locked by another run fails.
    virtual Status lockFolder(const std::string& folder, int& lockFd);
    // Names in the folder that have the exact form of a temporary file.
    virtual Status listTemporaries(const std::string& folder, std::vector<std::string>& names);
    virtual Status remove(const std::string& path);
    // Renames from to to, failing when a file named to exists.
    virtual Status renameNoReplace(const std::string& from, const std::string& to);
    // The user's home folder: $HOME, else the account's; empty when there is none.
    virtual std::string homeFolder();
    // Size of the regular file at path (links followed).
    virtual Status fileSize(const std::string& path, std::int64_t& size);
    // Every entry of the folder except "." and "..", in the walk order (see SortEntries); links,
    // FIFOs, sockets and devices come back as Other, temporary files of the run are left out.
    virtual Status readDirectory(const std::string& folder, std::vector<DirEntry>& entries);
    // Kind of the entry at path, links not followed; false when there is none.
    virtual bool entryKind(const std::string& path, EntryKind& kind);
    // Path with symbolic links resolved, for rewriting a linked file in place.
    virtual Status resolve(const std::string& path, std::string& resolved);
};

// The layer in use; SetFileLayer(nullptr) restores the platform's own.
FileLayer& Files();
// The platform's own layer whatever is installed: the error log is written through it, so that a
// layer standing in for failing record accesses does not fail the report about them too.
FileLayer& PlatformFiles();
void SetFileLayer(FileLayer* layer);

// Owns one open descriptor of the layer; closing errors on the normal path go through close().
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd)
        : m_fd(fd)
    {
    }
    // A handle of a layer other than the installed one (the error log's platform layer).
    explicit FileHandle(FileLayer& layer)
        : m_layer(&layer)
    {
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept
        : m_fd(other.m_fd)
        , m_layer(other.m_layer)
    {
        other.m_fd = -1;
    }
    FileHandle& operator=(FileHandle&& other) noexcept;
    ~FileHandle();

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    int* receive() { return &m_fd; }
    // Closes now and reports the outcome; the handle is released either way.
    Status close();

private:
    int m_fd = -1;
    FileLayer* m_layer = nullptr; // nullptr: the layer installed when the handle closes
};

// Removes a file on destruction unless released; keeps temporaries from outliving a failure.
class TemporaryGuard
{
public:
    explicit TemporaryGuard(std::string path = {})
        : m_path(std::move(path))
    {
    }
    TemporaryGuard(const TemporaryGuard&) = delete;
    TemporaryGuard& operator=(const TemporaryGuard&) = delete;
    ~TemporaryGuard();
    void reset(std::string path) { m_path = std::move(path); }
    void release() { m_path.clear(); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Sorts entries into the walk order: names compared as unsigned bytes with ASCII letters
// upper-cased; names equal under that rule by their raw bytes.
void SortEntries(std::vector<DirEntry>& entries);

// Windows-style wildcard match of a name against a mask ('*' any run, '?' one character;
// "*.*" also matches names without a dot).
bool MatchesMask(const std::string& name, const std::string& mask);
bool HasWildcards(const std::string& text);

// Joins a folder and a name without doubling the separator ("/" + "a" gives "/a").
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace tessarin::fileio
