/*
 * Builds and checks the names of temporary copies. CheckedTemporaryName appends to a random unique
 * part four check characters hashed from that part and the file's device and inode. HasRightCheck
 * recomputes the check from a found name's unique part and compares it. IsOwnLeftover adds that
 * the entry is a regular file with one link. Provisional names end in ".new" instead of
 * kTempSuffix.
 */
#include "fileio/tempname.h"

#include <cstring>

namespace tessarin::fileio {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// sizeof counts the terminating null, so the alphabet has 62 characters.
constexpr std::size_t kAlphabetSize = sizeof(kAlphabet) - 1;
// 62^4 names: a typed name passes the check about once in 15 million.
constexpr std::size_t kCheckLength = 4;
// The random part is the unique characters followed by the check characters.
constexpr std::size_t kUniqueLength = kTempRandomLength - kCheckLength;

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value)
{
    // Feeds the value's eight bytes, lowest first, through FNV-1a.
    for (int i = 0; i < 8; ++i, value >>= 8) {
        hash ^= value & 0xFF;
        hash *= 1099511628211ull; // FNV-1a
    }
    return hash;
}

// The check characters of the unique part for one file; the final steps spread every input bit
// over all of them (splitmix64's finaliser).
std::string CheckCharacters(const std::string& unique, std::uint64_t device, std::uint64_t inode)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : unique)
        hash = Mix(hash, static_cast<unsigned char>(c));
    hash = Mix(Mix(hash, device), inode);
    hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ull;
    hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebull;
    hash ^= hash >> 31;
    std::string check(kCheckLength, 'A');
    // Writes the hash in base 62, lowest digit first.
    for (char& c : check) {
        c = kAlphabet[hash % kAlphabetSize];
        hash /= kAlphabetSize;
    }
    return check;
}

} // namespace

std::string CheckedTemporaryName(std::uint64_t device, std::uint64_t inode)
{
    const std::string unique = RandomLettersAndDigits(kUniqueLength);
    return kTempPrefix + unique + CheckCharacters(unique, device, inode) + kTempSuffix;
}

std::string ProvisionalTemporaryName()
{
    return kTempPrefix + RandomLettersAndDigits(kTempRandomLength) + ".new";
}

bool HasRightCheck(const std::string& name, std::uint64_t device, std::uint64_t inode)
{
    // The form is checked before the unique and check parts are sliced at fixed offsets after the
    // prefix.
    if (!IsTemporaryFileName(name))
        return false;
    const std::size_t start = std::strlen(kTempPrefix);
    return name.compare(start + kUniqueLength, kCheckLength,
               CheckCharacters(name.substr(start, kUniqueLength), device, inode))
        == 0;
}

bool IsOwnLeftover(const std::string& name, const FileInfo& entry)
{
    return entry.kind == EntryKind::File && entry.links == 1
        && HasRightCheck(name, entry.device, entry.inode);
}

} // namespace tessarin::fileio
