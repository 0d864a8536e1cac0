// The parts of the file layer every platform shares: outcomes, handles, walk order and masks.
#include "fileio/filelayer.h"

#include "fileio/iotext.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

namespace tessarin::fileio {

// Prefers an explanation set on the status, then the system's text for sysError, and only then the
// text of the result code.
std::string Status::reason() const
{
    if (!explanation.empty())
        return explanation;
    if (sysError != 0)
        return SystemReason(sysError);
    return IOErrorText(code);
}

namespace {

std::string DescribeFailure(const Status& status, const std::string& action, const std::string& path)
{
    // For action reading, path a.txt and code 5 this gives Error reading "a.txt": followed by the
    // reason and (code 5).
    return "Error " + action + " \"" + path + "\": " + status.reason() + " (code "
        + std::to_string(status.code) + ")";
}

unsigned char UpperAscii(unsigned char c)
{
    // Only ASCII letters fold; other bytes, such as the parts of UTF-8 characters, compare as they
    // are.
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
    // Trailing stars match an empty rest, so ab matches ab*.
    while (*mask == '*')
        ++mask;
    return *mask == '\0';
}

// Null means the platform's own layer; each ScopedFileLayer saves the one before it and puts it
// back, so scopes must end in reverse order.
FileLayer* g_installed = nullptr;

} // namespace

IoError::IoError(Status status, std::string action, std::string path)
    : std::runtime_error(DescribeFailure(status, action, path))
    , m_status(status)
    , m_action(std::move(action))
    , m_path(std::move(path))
{
}

FileLayer& Files()
{
    return g_installed ? *g_installed : PlatformFiles();
}

ScopedFileLayer::ScopedFileLayer(FileLayer& layer)
    : m_previous(g_installed)
{
    g_installed = &layer;
}

ScopedFileLayer::~ScopedFileLayer()
{
    g_installed = m_previous;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        // The object's own handle is closed first, and other is left with None so that only this
        // object closes the moved handle, through the same layer.
        close();
        m_handle = other.m_handle;
        m_layer = other.m_layer;
        m_layerChosen = other.m_layerChosen;
        other.m_handle = NativeHandle::None;
    }
    return *this;
}

FileHandle::~FileHandle()
{
    close();
}

NativeHandle* FileHandle::receive()
{
    // The layer is fixed when a handle is received unless one was chosen before, so close goes to
    // the layer that opened it even if another is installed meanwhile.
    if (!m_layerChosen)
        m_layer = &Files();
    return &m_handle;
}

Status FileHandle::close()
{
    if (!isOpen())
        return {};
    const NativeHandle handle = m_handle;
    // Cleared before closing, so the handle is forgotten even when closing fails.
    m_handle = NativeHandle::None;
    return (m_layer ? *m_layer : Files()).close(handle);
}

bool IsTemporaryFileName(const std::string& name)
{
    const std::size_t prefix = std::strlen(kTempPrefix);
    const std::size_t suffix = std::strlen(kTempSuffix);
    // The middle must be exactly kTempRandomLength characters from the alphabet
    // RandomLettersAndDigits draws on.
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

void SortEntries(std::vector<DirEntry>& entries)
{
    auto folded = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return UpperAscii(static_cast<unsigned char>(x)) < UpperAscii(static_cast<unsigned char>(y));
        });
    };
    // Case-insensitive order first, then byte order as the tie-break, so the order is total: A
    // sorts before a, and a before B.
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
    // When the plain match fails, a mask ending in .* gets a second try: README against read*.*
    // fails here for want of a dot, then matches read*.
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

// Uniqueness comes from the exclusive creation, not from the randomness; the generator is seeded
// once from the system, without a system call per file.
std::string RandomLettersAndDigits(std::size_t length)
{
    // Runs on several threads may make temporary files at once (the file layer's thread contract).
    static std::mutex generatorMutex;
    const std::lock_guard<std::mutex> guard(generatorMutex);
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Seeded once, on the first call, while the lock is held.
    static std::mt19937_64 generator = [] {
        std::uint32_t seed[8] = {};
        SeedFromSystem(seed, std::size(seed));
        std::seed_seq sequence(std::begin(seed), std::end(seed));
        return std::mt19937_64(sequence);
    }();
    // sizeof counts the terminating null, so the top index is 61, the last of the 62 characters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string text(length, 'A');
    for (char& c : text)
        c = kAlphabet[pick(generator)];
    return text;
}

} // namespace tessarin::fileio
