// The target and the code file on Windows: full paths by the system's own rules, entries compared
// by volume and file index, the code file read in binary.
#include "cli/exitstatus.h"
#include "cli/files.h"
#include "cli/win32.h"

#include <vector>

namespace tessarin::cli {

namespace {

using win32::Handle;
using win32::SystemReason;
using win32::Utf8;
using win32::Wide;

// Paths of MAX_PATH characters or more are reached through the "\\?\" form; what the user sees
// stays the path as given.
std::wstring SystemPath(const std::wstring& path)
{
    return path.size() < MAX_PATH ? path : fileio::win32::ExtendedLengthPath(path);
}

using fileio::win32::FinalPath;
using fileio::win32::OrdinaryPath;

// Opened for no access at all, folders included: enough to ask what the entry is.
Handle OpenEntry(const std::string& path)
{
    return Handle(::CreateFileW(SystemPath(Wide(path)).c_str(), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Names on NTFS compare with case ignored, by the file system's own table.
bool SameName(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(
               a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

bool SameEntry(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first {};
    BY_HANDLE_FILE_INFORMATION second {};
    return ::GetFileInformationByHandle(a, &first) && ::GetFileInformationByHandle(b, &second)
        && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber
        && first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

} // namespace

std::string MakeAbsolute(const std::string& path)
{
    std::wstring given = Wide(path);
    for (wchar_t& c : given)
        if (c == L'/')
            c = L'\\';
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length
            = ::GetFullPathNameW(given.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0)
            return {};
        if (length < buffer.size())
            return Utf8(std::wstring(buffer.data(), length));
        buffer.resize(length + 1);
    }
}

// Windows takes ".." away by text wherever it meets it, so the full path names the same entry as
// the target and no link check is needed.
Target ResolveTarget(const std::string& target)
{
    const std::string absolute = MakeAbsolute(target);
    if (absolute.empty())
        throw UsageError("cannot use '" + target + "': " + SystemReason(::GetLastError()));
    const DWORD attributes = ::GetFileAttributesW(SystemPath(Wide(absolute)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw UsageError("cannot use '" + target + "': " + SystemReason(::GetLastError()));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return { FolderMask(absolute), true, absolute };
    const Handle entry = OpenEntry(absolute);
    if (!entry.isOpen() || ::GetFileType(entry.get()) != FILE_TYPE_DISK)
        throw UsageError("'" + target + "' is neither a regular file nor a folder");
    return { absolute, false, absolute };
}

bool AmongRewrittenFiles(const std::string& file, const std::string& target, bool isFolder, bool recursive)
{
    const Handle fileEntry = OpenEntry(file);
    const Handle targetEntry = OpenEntry(target);
    if (!fileEntry.isOpen() || !targetEntry.isOpen())
        return false;
    if (!isFolder)
        return SameEntry(fileEntry.get(), targetEntry.get());
    const std::wstring filePath = OrdinaryPath(FinalPath(fileEntry.get()));
    std::wstring folderPath = OrdinaryPath(FinalPath(targetEntry.get()));
    if (filePath.empty() || folderPath.empty())
        return false;
    if (folderPath.back() != L'\\')
        folderPath += L'\\';
    const std::wstring::size_type lastSeparator = filePath.rfind(L'\\');
    if (lastSeparator == std::wstring::npos)
        return false;
    if (SameName(filePath.substr(0, lastSeparator + 1), folderPath))
        return true;
    return recursive && filePath.size() > folderPath.size()
        && SameName(filePath.substr(0, folderPath.size()), folderPath);
}

std::string ReadCodeFile(const std::string& path)
{
    const std::wstring systemPath = SystemPath(Wide(path));
    const DWORD attributes = ::GetFileAttributesW(systemPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw UsageError("the code file '" + path + "' is a folder");
    const Handle file(::CreateFileW(systemPath.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
        nullptr));
    if (!file.isOpen())
        throw UsageError("cannot open the code file '" + path + "': " + SystemReason(::GetLastError()));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr))
            throw UsageError("cannot read the code from '" + path + "': " + SystemReason(::GetLastError()));
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

std::string RedirectedInputPath()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == INVALID_HANDLE_VALUE || input == nullptr || ::GetFileType(input) != FILE_TYPE_DISK)
        return {};
    return Utf8(OrdinaryPath(FinalPath(input)));
}

} // namespace tessarin::cli
