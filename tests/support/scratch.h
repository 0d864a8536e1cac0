// A fresh temporary folder for one test, removed with everything in it afterwards, and the
// environment variables tests point at it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace tessarin::testing {

class ScratchFolder
{
public:
    ScratchFolder()
    {
#ifdef _WIN32
        // No mkdtemp: a random name, created only when it did not exist yet.
        std::random_device device;
        std::mt19937_64 random(
            (std::uint64_t { device() } << 32) ^ device() ^ ::GetTickCount64() ^ ::GetCurrentProcessId());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const std::filesystem::path candidate
                = base / ("tessarin-test-" + std::to_string(random() % 1000000000));
            if (std::filesystem::create_directory(candidate))
                m_path = candidate.string();
        }
        if (m_path.empty())
            throw std::runtime_error("cannot create a temporary folder");
#else
        char pattern[] = "/tmp/tessarin-test-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("cannot create a temporary folder");
        m_path = pattern;
#endif
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::string& path() const
    {
        return m_path;
    }

private:
    std::string m_path;
};

// The variable that names the error log's folder.
#ifdef _WIN32
inline constexpr const char* kHomeVariable = "USERPROFILE";
inline constexpr const char* kErrorLogName = "QZ.IOE";
#else
inline constexpr const char* kHomeVariable = "HOME";
inline constexpr const char* kErrorLogName = ".QZ.IOE";
#endif

inline std::optional<std::string> GetEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Sets (or, with nullopt, removes) a variable for the C library and the system alike.
inline void SetEnvironment(const char* name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    ::_putenv_s(name, value ? value->c_str() : "");
    const std::wstring wideName(name, name + std::strlen(name));
    if (!value) {
        ::SetEnvironmentVariableW(wideName.c_str(), nullptr);
        return;
    }
    const int size
        = ::MultiByteToWideChar(CP_UTF8, 0, value->data(), static_cast<int>(value->size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, value->data(), static_cast<int>(value->size()), wide.data(), size);
    ::SetEnvironmentVariableW(wideName.c_str(), wide.c_str());
#else
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
#endif
}

// A variable put back as it was (set to its old value, or removed) when this goes, whatever the
// test set it to meanwhile.
class RestoreEnvironment
{
public:
    explicit RestoreEnvironment(const char* name)
        : m_name(name)
        , m_saved(GetEnvironment(name))
    {
    }
    RestoreEnvironment(const RestoreEnvironment&) = delete;
    RestoreEnvironment& operator=(const RestoreEnvironment&) = delete;
    ~RestoreEnvironment() { SetEnvironment(m_name, m_saved); }

private:
    const char* m_name;
    std::optional<std::string> m_saved;
};

// Points the error log's folder at a folder for as long as it lives, so that it never names a
// folder removed after the test.
class HomeAt
{
public:
    explicit HomeAt(const std::string& folder) { SetEnvironment(kHomeVariable, folder); }
    HomeAt(const HomeAt&) = delete;
    HomeAt& operator=(const HomeAt&) = delete;

private:
    RestoreEnvironment m_restore { kHomeVariable };
};

} // namespace tessarin::testing
