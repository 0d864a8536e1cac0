// The file layer on Windows: HANDLEs as handles, paths in UTF-8 outside and UTF-16 inside, the
// result code the number GetLastError gives, the reason the system's own text (FormatMessageW).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "fileio/codepage.h"
#include "fileio/filelayer.h"
#include "fileio/tempname.h"
#include "fileio/win32.h"

#include <aclapi.h>
#include <algorithm>
#include <bcrypt.h>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <windows.h>

namespace tessarin::fileio {

namespace {

using win32::FinalPath;
using win32::OrdinaryPath;
using win32::OwnedHandle;
using win32::Utf8;
using win32::Wide;

// The files the run opens are shared for reading and writing with other programs, as the
// original program shared them.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The path the system is given: paths of MAX_PATH characters or more go through the "\\?\" form,
// which takes them whole (it needs a full path with "\" only, which GetFullPathNameW gives). What
// the user sees and what the code gets stay the path as given.
std::wstring SystemPath(const std::string& path)
{
    std::wstring wide = Wide(path.empty() ? std::string(".") : path);
    if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0)
        return wide;
    std::vector<wchar_t> full(wide.size() + MAX_PATH);
    for (;;) {
        const DWORD length
            = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return wide;
        if (length < full.size()) {
            wide.assign(full.data(), length);
            break;
        }
        full.resize(length + 1);
    }
    return win32::ExtendedLengthPath(wide);
}

HANDLE Raw(NativeHandle handle)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

NativeHandle Handle(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return NativeHandle::None;
    return static_cast<NativeHandle>(reinterpret_cast<std::intptr_t>(handle));
}

Status LastFailure(Access access)
{
    return Status::fromSystem(static_cast<int>(::GetLastError()), access);
}

class FindHandle
{
public:
    explicit FindHandle(HANDLE handle)
        : m_handle(handle)
    {
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::FindClose(m_handle);
    }
    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

std::int64_t Nanoseconds(const FILETIME& time)
{
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks) * 100;
}

EntryKind KindOf(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::Other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Directory : EntryKind::File;
}

FileInfo InfoOf(const BY_HANDLE_FILE_INFORMATION& data)
{
    FileInfo info;
    info.device = data.dwVolumeSerialNumber;
    info.inode = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    info.size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    info.modifiedNs = Nanoseconds(data.ftLastWriteTime);
    info.changedNs = info.modifiedNs;
    info.mode = data.dwFileAttributes;
    info.links = data.nNumberOfLinks;
    info.kind = KindOf(data.dwFileAttributes);
    return info;
}

// Opened for no access at all, folders included: enough to ask what the entry is, and not stopped
// by another program holding the file without sharing.
OwnedHandle OpenForQuery(const std::string& path, bool followLinks)
{
    return OwnedHandle(
        ::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
}

// NTFS keeps a folder's names in the order of its upper-case table: compared as UTF-16 with case
// ignored, ties by the exact code units. A walk sorts by it wherever the file system does not.
bool NtfsOrder(const std::wstring& a, const std::wstring& b)
{
    const int folded = ::CompareStringOrdinal(
        a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
    if (folded != CSTR_EQUAL)
        return folded == CSTR_LESS_THAN;
    return ::CompareStringOrdinal(
               a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), FALSE)
        == CSTR_LESS_THAN;
}

bool IsTemporaryName(const std::string& name)
{
    return name.compare(0, std::strlen(kTempPrefix), kTempPrefix) == 0;
}

// Every entry of a folder but "." and "..", as found.
template <typename Visit> Status ForEachEntry(const std::string& folder, const Visit& visit)
{
    WIN32_FIND_DATAW found {};
    const FindHandle search(
        ::FindFirstFileW(SystemPath(JoinPath(folder.empty() ? "." : folder, "*")).c_str(), &found));
    if (!search.isOpen()) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? Status {}
                                             : Status::fromSystem(static_cast<int>(error), Access::Reading);
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            visit(name, found.dwFileAttributes);
    } while (::FindNextFileW(search.get(), &found));
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_FILES ? Status {}
                                        : Status::fromSystem(static_cast<int>(error), Access::Reading);
}

// A mutex name of the folder: the same for every spelling of the same folder (its final path,
// upper-cased as NTFS compares names), within the limits of a kernel object's name.
std::wstring FolderMutexName(const std::wstring& finalPath)
{
    std::wstring upper = finalPath;
    if (!upper.empty())
        ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a over the UTF-16 code units
    for (wchar_t c : upper) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t digits[17] = {};
    for (int i = 15; i >= 0; --i, hash >>= 4)
        digits[i] = L"0123456789abcdef"[hash & 0xF];
    return std::wstring(L"Global\\Tessarin.folder.") + digits;
}

// Security that the fallback replace carries over by hand: the owner, the group and the access
// list. A volume that keeps none (FAT) has nothing to carry.
Status CarrySecurity(const std::wstring& from, const std::wstring& to)
{
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_INFORMATION wanted
        = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    const DWORD read = ::GetNamedSecurityInfoW(
        from.c_str(), SE_FILE_OBJECT, wanted, &owner, &group, &dacl, nullptr, &descriptor);
    if (read == ERROR_NOT_SUPPORTED || read == ERROR_INVALID_FUNCTION)
        return {};
    if (read != ERROR_SUCCESS)
        return Status::fromSystem(static_cast<int>(read), Access::Reading);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED))
        wanted |= PROTECTED_DACL_SECURITY_INFORMATION;
    else
        wanted |= UNPROTECTED_DACL_SECURITY_INFORMATION;
    std::vector<wchar_t> target(to.begin(), to.end());
    target.push_back(L'\0');
    const DWORD written
        = ::SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT, wanted, owner, group, dacl, nullptr);
    ::LocalFree(descriptor);
    if (written != ERROR_SUCCESS)
        return Status::refusal(static_cast<int>(written), static_cast<int>(written),
            "its owner and access rights cannot be kept (" + SystemReason(static_cast<int>(written)) + ")");
    return {};
}

class WindowsFileLayer final : public FileLayer
{
public:
    Status openExisting(const std::string& path, NativeHandle& handle) override
    {
        handle = Handle(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return handle == NativeHandle::None ? LastFailure(Access::Reading) : Status {};
    }

    Status create(const std::string& path, NativeHandle& handle) override
    {
        handle = Handle(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareReadWrite,
            nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        return handle == NativeHandle::None ? LastFailure(Access::Writing) : Status {};
    }

    Status openForReading(const std::string& path, NativeHandle& handle) override
    {
        // Shared with every other open, the run's own hold of the file among them.
        handle = Handle(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, kShareAll, nullptr,
            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return handle == NativeHandle::None ? LastFailure(Access::Reading) : Status {};
    }

    Status mayWrite(const std::string& path) override
    {
        // The rest of what a write open would refuse (the file's access rights), the hold refuses.
        const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return LastFailure(Access::Reading);
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return Status::fromSystem(ERROR_ACCESS_DENIED, Access::Writing);
        return {};
    }

    Status holdOriginal(const std::string& path, NativeHandle& hold) override
    {
        // Write access without write sharing: a file that may not be written fails (5), a program
        // that has it open for writing fails it (32), and none can open it for writing while it is
        // held; the run's own read-only opens share it, and the replace may delete it.
        hold = Handle(::CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return hold == NativeHandle::None ? LastFailure(Access::Reading) : Status {};
    }

    // Writers were turned away for as long as the hold was open.
    Status checkHold(NativeHandle) override { return {}; }

    Status createExclusive(const std::string& path, NativeHandle& handle) override
    {
        handle = Handle(::CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, kShareReadWrite, nullptr,
            CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        return handle == NativeHandle::None ? LastFailure(Access::Writing) : Status {};
    }

    // The folder's named mutex keeps runs apart on Windows, which never needs a lock file of its
    // own; one that a POSIX run left in a shared folder cannot be judged from here.
    Status runIdentity(std::string&) override
    {
        return Status::fromSystem(ERROR_NOT_SUPPORTED, Access::Reading);
    }
    Status runGone(const std::string&, bool& gone) override
    {
        gone = false;
        return {};
    }

    Status openLog(const std::string& path, NativeHandle& handle) override
    {
        // Appending only, never through a reparse point: a link planted under the log's name
        // cannot make the report write to another file.
        constexpr DWORD kAccess
            = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
        const HANDLE log = ::CreateFileW(SystemPath(path).c_str(), kAccess, FILE_SHARE_READ, nullptr,
            OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        handle = NativeHandle::None;
        if (log == INVALID_HANDLE_VALUE)
            return LastFailure(Access::Writing);
        OwnedHandle owned(log);
        FILE_BASIC_INFO basic {};
        if (!::GetFileInformationByHandleEx(log, FileBasicInfo, &basic, sizeof basic))
            return LastFailure(Access::Writing);
        if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return Status::refusal(
                ResultCode::AccessDenied, ERROR_ACCESS_DENIED, "it is a link (a reparse point), not a file");
        if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return Status::refusal(ResultCode::AccessDenied, ERROR_ACCESS_DENIED, "it is not a regular file");
        if (!(basic.FileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
            basic.FileAttributes |= FILE_ATTRIBUTE_HIDDEN;
            basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
            ::SetFileInformationByHandle(log, FileBasicInfo, &basic, sizeof basic);
        }
        // The caller closes it through the layer.
        handle = Handle(owned.release());
        return {};
    }

    Status createTemporary(const std::string& folder, std::string& path, NativeHandle& handle) override
    {
        // The check characters need the file index, which exists only once the file does: the copy
        // is created under a provisional name and renamed at once, while it is still empty. Its
        // handle shares deleting for that rename, and asks no delete access, so the record
        // accesses' opens (sharing reading and writing only) still succeed.
        handle = NativeHandle::None;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring provisional = SystemPath(JoinPath(folder, ProvisionalTemporaryName()));
            OwnedHandle created(::CreateFileW(provisional.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
            if (!created.isOpen()) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                    continue;
                return Status::fromSystem(static_cast<int>(error), Access::Writing);
            }
            BY_HANDLE_FILE_INFORMATION data {};
            DWORD error = ::GetFileInformationByHandle(created.get(), &data) ? ERROR_ALREADY_EXISTS
                                                                             : ::GetLastError();
            std::string candidate;
            for (int tries = 0; error == ERROR_ALREADY_EXISTS && tries < 100; ++tries) {
                const FileInfo identity = InfoOf(data);
                candidate = JoinPath(folder, CheckedTemporaryName(identity.device, identity.inode));
                error = ::MoveFileExW(provisional.c_str(), SystemPath(candidate).c_str(), 0)
                    ? ERROR_SUCCESS
                    : ::GetLastError();
                if (error == ERROR_FILE_EXISTS)
                    error = ERROR_ALREADY_EXISTS;
            }
            if (error != ERROR_SUCCESS) {
                ::DeleteFileW(provisional.c_str()); // gone once the handle closes
                return Status::fromSystem(static_cast<int>(error), Access::Writing);
            }
            // Opened anew under its final name, sharing no deletion from here on: a handle renamed
            // while open may not tell its volume any more (wine gives serial 0).
            OwnedHandle named(::CreateFileW(SystemPath(candidate).c_str(), GENERIC_READ | GENERIC_WRITE,
                kShareReadWrite, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, nullptr));
            BY_HANDLE_FILE_INFORMATION now {};
            if (!named.isOpen() || !::GetFileInformationByHandle(named.get(), &now)
                || now.nFileIndexHigh != data.nFileIndexHigh || now.nFileIndexLow != data.nFileIndexLow) {
                // Left as it is: an empty copy under its checked name, which a later run removes.
                const DWORD failure = named.isOpen() ? ERROR_FILE_EXISTS : ::GetLastError();
                return Status::fromSystem(static_cast<int>(failure), Access::Writing);
            }
            handle = Handle(named.release());
            path = std::move(candidate);
            return {};
        }
        return Status::fromSystem(ERROR_FILE_EXISTS, Access::Writing);
    }

    // Windows has no unnamed files: every copy is named from the start.
    Status createUnnamed(const std::string&, NativeHandle& handle) override
    {
        handle = NativeHandle::None;
        return Status::of(Failure::NotSupported, Access::Writing);
    }

    Status nameUnnamed(NativeHandle, const std::string&, LinkVia) override
    {
        return Status::of(Failure::NotSupported, Access::Writing);
    }

    Status seek(NativeHandle handle, std::int64_t position) override
    {
        LARGE_INTEGER distance {};
        distance.QuadPart = position;
        if (position < 0)
            return Status::fromSystem(ERROR_NEGATIVE_SEEK, Access::Reading);
        if (!::SetFilePointerEx(Raw(handle), distance, nullptr, FILE_BEGIN))
            return LastFailure(Access::Reading);
        return {};
    }

    Status read(NativeHandle handle, void* buffer, std::size_t size, std::size_t& got) override
    {
        got = 0;
        auto* bytes = static_cast<char*>(buffer);
        while (got < size) {
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
            DWORD n = 0;
            if (!::ReadFile(Raw(handle), bytes + got, wanted, &n, nullptr))
                return LastFailure(Access::Reading);
            if (n == 0)
                break;
            got += n;
        }
        return {};
    }

    Status write(NativeHandle handle, const void* buffer, std::size_t size) override
    {
        std::size_t put = 0;
        const auto* bytes = static_cast<const char*>(buffer);
        while (put < size) {
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - put, 1u << 30));
            DWORD n = 0;
            if (!::WriteFile(Raw(handle), bytes + put, wanted, &n, nullptr))
                return LastFailure(Access::Writing);
            if (n == 0)
                return Status { ResultCode::DiskWrite, 0 };
            put += n;
        }
        return {};
    }

    Status sync(NativeHandle handle) override
    {
        if (!::FlushFileBuffers(Raw(handle)))
            return LastFailure(Access::Writing);
        return {};
    }

    // Windows has no call that starts writing a range without waiting; the flush does it all.
    Status startWriteback(NativeHandle, std::int64_t, std::int64_t) override { return {}; }

    Status close(NativeHandle handle) override
    {
        if (!::CloseHandle(Raw(handle)))
            return LastFailure(Access::Writing);
        return {};
    }

    Status fileInfo(NativeHandle handle, FileInfo& info) override
    {
        BY_HANDLE_FILE_INFORMATION data {};
        if (!::GetFileInformationByHandle(Raw(handle), &data))
            return LastFailure(Access::Reading);
        info = InfoOf(data);
        return {};
    }

    Status pathInfo(const std::string& path, FileInfo& info, bool followLinks) override
    {
        const OwnedHandle entry = OpenForQuery(path, followLinks);
        if (!entry.isOpen())
            return LastFailure(Access::Reading);
        BY_HANDLE_FILE_INFORMATION data {};
        if (!::GetFileInformationByHandle(entry.get(), &data))
            return LastFailure(Access::Reading);
        info = InfoOf(data);
        return {};
    }

    // ReplaceFileW keeps the original's owner and security; there is nothing to set here.
    Status setOwner(NativeHandle, std::uint32_t, std::uint32_t) override { return {}; }

    // The copy takes the original's attributes, which clears the hidden attribute it was created
    // with unless the original had it too.
    Status setMode(NativeHandle handle, std::uint32_t attributes) override
    {
        constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
            | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE;
        FILE_BASIC_INFO basic {};
        if (!::GetFileInformationByHandleEx(Raw(handle), FileBasicInfo, &basic, sizeof basic))
            return LastFailure(Access::Writing);
        const DWORD kept = attributes & kSettable;
        basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(Raw(handle), FileBasicInfo, &basic, sizeof basic))
            return LastFailure(Access::Writing);
        return {};
    }

    // Streams and security travel with ReplaceFileW; no extended attributes to copy by hand.
    Status listAttributes(const std::string&, std::vector<std::string>& names) override
    {
        names.clear();
        return {};
    }
    Status readAttribute(const std::string&, const std::string&, std::string& value, bool& found) override
    {
        value.clear();
        found = false;
        return {};
    }
    Status readAttribute(NativeHandle, const std::string&, std::string& value, bool& found) override
    {
        value.clear();
        found = false;
        return {};
    }
    Status writeAttribute(NativeHandle, const std::string&, const std::string&) override
    {
        return Status::fromSystem(ERROR_NOT_SUPPORTED, Access::Writing);
    }

    Status rename(const std::string& from, const std::string& to) override
    {
        const std::wstring copy = SystemPath(from);
        const std::wstring original = SystemPath(to);
        if (::ReplaceFileW(
                original.c_str(), copy.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
            return {};
        const DWORD error = ::GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The original may already be gone and the copy holds the only content: it is never
            // removed now. Moving it into place finishes the replace; failing that, the message
            // says where the content is.
            if (Move(copy, original))
                return {};
            Status kept = Status::refusal(static_cast<int>(error), static_cast<int>(error),
                SystemReason(static_cast<int>(error)) + "; its converted content is kept in \"" + from
                    + "\"");
            kept.contentKeptIn = from;
            return kept;
        }
        if (!VolumeRefusesReplace(error))
            return Status::fromSystem(static_cast<int>(error), Access::Writing);
        // A volume without ReplaceFileW (some network shares): the security is carried over by
        // hand (the attributes already are, see setMode), then the copy is moved over the file.
        if (Status carried = CarrySecurity(original, copy); !carried.ok())
            return carried;
        if (!Move(copy, original))
            return LastFailure(Access::Writing);
        return {};
    }

    // A rename is made durable by MOVEFILE_WRITE_THROUGH or by the volume; folders cannot be flushed.
    Status syncFolder(const std::string&) override { return {}; }
    // Flushing a whole volume needs administrator rights on Windows: each file is flushed instead.
    Status openFileSystemFlush(const std::string&, NativeHandle& handle) override
    {
        handle = NativeHandle::None;
        return Status::of(Failure::NotSupported, Access::Writing);
    }
    Status flushFileSystem(NativeHandle) override
    {
        return Status::of(Failure::NotSupported, Access::Writing);
    }

    Status lockFolder(const std::string& folder, NativeHandle& lockHandle) override
    {
        lockHandle = NativeHandle::None;
        const OwnedHandle entry = OpenForQuery(folder, true);
        if (!entry.isOpen())
            return LastFailure(Access::Reading);
        std::wstring path = FinalPath(entry.get());
        if (path.empty())
            path = SystemPath(folder);
        const std::wstring name = FolderMutexName(OrdinaryPath(path));
        const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
        const DWORD error = ::GetLastError();
        if (mutex == nullptr) {
            // Another user's run made it, and its rights keep others out: the folder is taken.
            if (error == ERROR_ACCESS_DENIED)
                return Status { ResultCode::AccessDenied, SystemError(Failure::HeldByAnotherRun), {} };
            return Status::fromSystem(static_cast<int>(error), Access::Reading);
        }
        // The mutex lives while a run holds a handle to it: one that exists already is another run's.
        if (error == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(mutex);
            return Status { ResultCode::AccessDenied, SystemError(Failure::HeldByAnotherRun), {} };
        }
        lockHandle = Handle(mutex);
        return {};
    }

    Status listTemporaries(const std::string& folder, std::vector<std::string>& names) override
    {
        names.clear();
        return ForEachEntry(folder, [&](const std::wstring& name, DWORD) {
            std::string utf8 = Utf8(name);
            if (IsTemporaryFileName(utf8))
                names.push_back(std::move(utf8));
        });
    }

    Status remove(const std::string& path) override
    {
        if (!::DeleteFileW(SystemPath(path).c_str()))
            return LastFailure(Access::Writing);
        return {};
    }

    Status renameNoReplace(const std::string& from, const std::string& to) override
    {
        if (!::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), MOVEFILE_WRITE_THROUGH))
            return LastFailure(Access::Writing);
        return {};
    }

    std::string homeFolder() override
    {
        const DWORD size = ::GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
        if (size == 0)
            return {};
        std::wstring value(size, L'\0');
        const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", value.data(), size);
        value.resize(length < size ? length : 0);
        return Utf8(value);
    }

    Status fileSize(const std::string& path, std::int64_t& size) override
    {
        size = 0;
        WIN32_FILE_ATTRIBUTE_DATA data {};
        if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data))
            return LastFailure(Access::Reading);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return Status::fromSystem(ERROR_ACCESS_DENIED, Access::Reading);
        size = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        return {};
    }

    Status readDirectory(const std::string& folder, std::vector<DirEntry>& entries) override
    {
        entries.clear();
        std::vector<std::pair<std::wstring, EntryKind>> found;
        const Status listed = ForEachEntry(folder, [&](const std::wstring& name, DWORD attributes) {
            found.emplace_back(name, KindOf(attributes));
        });
        if (!listed.ok())
            return listed;
        std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return NtfsOrder(a.first, b.first); });
        for (auto& [name, kind] : found) {
            std::string utf8 = Utf8(name);
            if (!IsTemporaryName(utf8))
                entries.push_back(DirEntry { std::move(utf8), kind });
        }
        return {};
    }

    bool entryKind(const std::string& path, EntryKind& kind) override
    {
        const DWORD attributes = ::GetFileAttributesW(SystemPath(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return false;
        kind = KindOf(attributes);
        return true;
    }

    Status resolve(const std::string& path, std::string& resolved) override
    {
        const OwnedHandle entry = OpenForQuery(path, true);
        if (!entry.isOpen())
            return LastFailure(Access::Reading);
        const std::wstring final = FinalPath(entry.get());
        if (final.empty())
            return LastFailure(Access::Reading);
        resolved = Utf8(OrdinaryPath(final));
        return {};
    }

    // A process may hold some sixteen million handles: more than any run keeps open.
    std::size_t openFilesAllowed() override { return std::size_t { 1 } << 24; }

    // The original program appended names in the ANSI code page; codes built from them must stay
    // the same. A name the code page cannot represent exactly (no best-fit stand-ins, no default
    // character) could only build a code of its own, so it is refused.
    Status lockingText(const std::string& text, std::string& bytes) override
    {
        std::optional<std::string> inCodePage = InSystemCodePage(text);
        if (!inCodePage) {
            bytes.clear();
            const int error = SystemError(Failure::NotRepresentable);
            return Status::refusal(error, error,
                "cannot be written in the system's ANSI code page (" + std::to_string(SystemCodePage())
                    + ")");
        }
        bytes = std::move(*inCodePage);
        return {};
    }

private:
    static bool Move(const std::wstring& from, const std::wstring& to)
    {
        return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
            != 0;
    }

    // Failures by which a volume says it cannot replace at all; the fallback then does it by hand.
    static bool VolumeRefusesReplace(DWORD error)
    {
        return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED
            || error == ERROR_INVALID_PARAMETER || error == ERROR_CALL_NOT_IMPLEMENTED;
    }
};

} // namespace

int SystemError(Failure failure)
{
    switch (failure) {
    case Failure::AccessDenied:
        return ERROR_ACCESS_DENIED;
    case Failure::NotFound:
        return ERROR_FILE_NOT_FOUND;
    case Failure::InvalidArgument:
        return ERROR_INVALID_PARAMETER;
    case Failure::Overflow:
        return ERROR_ARITHMETIC_OVERFLOW;
    case Failure::TooManyLinks:
        return ERROR_TOO_MANY_LINKS;
    case Failure::HeldByAnotherRun:
        return ERROR_BUSY;
    case Failure::InputOutput:
        return ERROR_IO_DEVICE;
    case Failure::DiskFull:
        return ERROR_DISK_FULL;
    case Failure::NotRepresentable:
        return ERROR_NO_UNICODE_TRANSLATION;
    case Failure::NotSupported:
        return ERROR_NOT_SUPPORTED;
    }
    return ERROR_IO_DEVICE;
}

bool IsGone(const Status& status)
{
    return status.sysError == ERROR_FILE_NOT_FOUND || status.sysError == ERROR_PATH_NOT_FOUND;
}

// The result code is the system's own number, as the original program had it.
int ResultCodeFor(int sysError, Access)
{
    return sysError;
}

// The system's wording without its final full stop and line break, so that it reads like
// strerror's in "while reading: reason (error 5)".
std::string SystemReason(int sysError)
{
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(sysError), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (!text.empty() && text.back() == L'.')
        text.pop_back();
    if (text.empty())
        return "system error " + std::to_string(sysError);
    return Utf8(text);
}

void SeedFromSystem(std::uint32_t* words, std::size_t count)
{
    if (::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(words), static_cast<ULONG>(count * sizeof *words),
            BCRYPT_USE_SYSTEM_PREFERRED_RNG)
        == 0)
        return;
    // Without the system's generator the names are still unique (CREATE_NEW), only guessable.
    LARGE_INTEGER now {};
    ::QueryPerformanceCounter(&now);
    std::uint64_t state = static_cast<std::uint64_t>(now.QuadPart) ^ ::GetCurrentProcessId();
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        words[i] = static_cast<std::uint32_t>(state >> 32);
    }
}

FileLayer& PlatformFiles()
{
    static WindowsFileLayer layer;
    return layer;
}

} // namespace tessarin::fileio
