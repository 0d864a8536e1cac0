// The platform file layer: every file and folder operation the program makes goes through here,
// so that a Windows backend can sit beside the POSIX one and tests can inject failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessarin::fileio {

// Whether a failing operation was reading or writing; decides the code of an unnamed failure.
enum class Access { Reading, Writing };

// Maps an errno value to the program's result code (2, 3, 4, 5, 6, 8, 17, 101, 150, or 100/101).
int ResultCode(int sysError, Access access);

// Outcome of one file-layer operation.
struct Status
{
    int code = 0; // the program's result code, 0 = success
    int sysError = 0; // the errno behind it, 0 when there is none (e.g. a short write)

    bool ok() const { return code == 0; }
    // The system's own wording of the failure (strerror), or the code's text when there is no errno.
    std::string reason() const;

    static Status fromErrno(int err, Access access) { return Status { ResultCode(err, access), err }; }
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

struct DirEntry
{
    std::string name; // raw bytes as the folder holds them
    EntryKind kind = EntryKind::Other;
};

// Prefix of the run's own temporary files; entries bearing it are never walked.
inline constexpr const char* kTempPrefix = ".tessarin-";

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
    // Opens an existing file for appending only (the error log).
    virtual Status openForAppend(const std::string& path, int& fd);
    // Creates a file, or truncates an existing one, for appending; a new file gets mode 0600.
    virtual Status createPrivate(const std::string& path, int& fd);
    // Creates a new, unique, empty file named ".tessarin-XXXXXX" in the folder, exclusively, mode 0600.
    virtual Status createTemporary(const std::string& folder, std::string& path, int& fd);
    virtual Status seek(int fd, std::int64_t position);
    // Reads up to size bytes; fewer only at the end of the file.
    virtual Status read(int fd, void* buffer, std::size_t size, std::size_t& got);
    // Writes all size bytes; a short write is failure 101.
    virtual Status write(int fd, const void* buffer, std::size_t size);
    virtual Status sync(int fd);
    virtual Status close(int fd);
    // Puts the finished temporary file in the place of target in one atomic step: the temporary's
    // data must already be synced; it receives target's permission bits (and owner and group where
    // allowed), is renamed over target, and the folder is synced.
    virtual Status replace(const std::string& temporary, const std::string& target);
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
