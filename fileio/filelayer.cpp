// The parts of the file layer every platform shares: outcomes, handles, walk order and masks.
#include "fileio/filelayer.h"

#include "fileio/qz95_io.h"

#include <algorithm>
#include <cstring>

namespace tessarin::fileio {

std::string Status::reason() const
{
    if (!explanation.empty())
        return explanation;
    if (sysError != 0)
        return std::strerror(sysError);
    return IOErrorText(code);
}

namespace {

std::string DescribeFailure(const Status& status, const std::string& action, const std::string& path)
{
    return "Error " + action + " \"" + path + "\": " + status.reason() + " (code "
        + std::to_string(status.code) + ")";
}

unsigned char UpperAscii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Windows wildcard matching: '*' any run of characters, '?' exactly one.
bool MatchWildcards(const char* name, const char* mask)
{
    const char* starMask = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*mask == '*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask == '?' || UpperAscii(*mask) == UpperAscii(*name)) {
            ++mask;
            ++name;
        } else if (starMask) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*mask == '*')
        ++mask;
    return *mask == '\0';
}

FileLayer* g_layer = nullptr;

} // namespace

IoError::IoError(Status status, std::string action, std::string path)
    : std::runtime_error(DescribeFailure(status, action, path))
    , m_status(status)
    , m_action(std::move(action))
    , m_path(std::move(path))
{
}

FileLayer& PlatformFiles()
{
    static FileLayer platformLayer;
    return platformLayer;
}

FileLayer& Files()
{
    return g_layer ? *g_layer : PlatformFiles();
}

void SetFileLayer(FileLayer* layer)
{
    g_layer = layer;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_layer = other.m_layer;
        other.m_fd = -1;
    }
    return *this;
}

FileHandle::~FileHandle()
{
    close();
}

Status FileHandle::close()
{
    if (m_fd < 0)
        return {};
    int fd = m_fd;
    m_fd = -1;
    return (m_layer ? *m_layer : Files()).close(fd);
}

TemporaryGuard::~TemporaryGuard()
{
    if (!m_path.empty())
        Files().remove(m_path);
}

void SortEntries(std::vector<DirEntry>& entries)
{
    auto folded = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return UpperAscii(static_cast<unsigned char>(x)) < UpperAscii(static_cast<unsigned char>(y));
        });
    };
    std::sort(entries.begin(), entries.end(), [&](const DirEntry& a, const DirEntry& b) {
        if (folded(a.name, b.name))
            return true;
        if (folded(b.name, a.name))
            return false;
        return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
            [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
    });
}

bool MatchesMask(const std::string& name, const std::string& mask)
{
    // "*.*" is the folder dialog's own mask: every name, with or without a dot.
    if (mask == "*.*" || mask == "*")
        return true;
    if (MatchWildcards(name.c_str(), mask.c_str()))
        return true;
    // As on Windows, a mask ending in ".*" also matches the name without any extension.
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0
        && name.find('.') == std::string::npos)
        return MatchWildcards(name.c_str(), mask.substr(0, mask.size() - 2).c_str());
    return false;
}

bool HasWildcards(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace tessarin::fileio
