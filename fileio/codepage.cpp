/*
 * Turns UTF-8 text into the bytes of the system's ANSI code page on Windows, giving nothing when
 * any character would need a substitute, and returns text unchanged elsewhere.
 */
#include "fileio/codepage.h"

#ifdef _WIN32
#include "fileio/win32.h"
#endif

namespace tessarin::fileio {

#ifdef _WIN32

std::optional<std::string> InSystemCodePage(const std::string& utf8)
{
    const UINT codePage = ::GetACP();
    // Every character is representable in UTF-8, which refuses the flags below.
    if (codePage == CP_UTF8 || utf8.empty())
        return utf8;
    const std::wstring wide = win32::Wide(utf8);
    // The length is passed rather than -1, so no terminating null is counted and the result needs
    // no trimming.
    const int length = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    const int size = ::WideCharToMultiByte(
        codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, nullptr, &usedDefault);
    // Both calls check usedDefault, so one character with only a best-fit or default mapping
    // refuses the whole text.
    if (size <= 0 || usedDefault)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(
        codePage, WC_NO_BEST_FIT_CHARS, wide.data(), length, bytes.data(), size, nullptr, &usedDefault);
    if (usedDefault)
        return std::nullopt;
    return bytes;
}

unsigned SystemCodePage()
{
    return ::GetACP();
}

#else

std::optional<std::string> InSystemCodePage(const std::string& utf8)
{
    return utf8;
}

unsigned SystemCodePage()
{
    return 65001;
}

#endif

} // namespace tessarin::fileio
