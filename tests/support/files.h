// Test data and whole files: the same random bytes for the same seed, so that a failure can be
// repeated, and a file's bytes written or read back in one call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace tessarin::testing {

// The next size bytes of a generator a test keeps running across several inputs.
inline std::string RandomBytes(std::size_t size, std::mt19937& random)
{
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

inline std::string RandomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    return RandomBytes(size, random);
}

// The file's bytes; empty for a file that cannot be read. A UTF-8 name beyond ASCII is passed as
// std::filesystem::u8path, so that Windows does not read it in the ANSI code page.
inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// False when the file could not be written whole.
inline bool WriteWholeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return !out.fail();
}

// Anything under that name, a dangling link too.
inline bool FileExists(const std::filesystem::path& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

} // namespace tessarin::testing
