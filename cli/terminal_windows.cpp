// The console on Windows: the console window (CONIN$, CONOUT$) read and written as Unicode, the code
// prompt without echo, Ctrl-C and Ctrl-Break turned into a clean stop, and the standard streams
// set up so that nothing is translated on the way in.
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/files.h"
#include "cli/win32.h"
#include "fileio/codepage.h"
#include "fileio/utf8.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <streambuf>
#include <thread>

namespace tessarin::cli {

using fileio::IsContinuationByte;

namespace {

// Set by the control handler, which the system runs on a thread of its own.
std::atomic<int> g_interruptSignal { 0 };

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE; // closing the window, logging off: the system's default
    int none = 0;
    // A second Ctrl-C falls through to the default handler, which ends the program at once.
    return g_interruptSignal.compare_exchange_strong(none, kSigInt) ? TRUE : FALSE;
}

// A read cut short by Ctrl-C may return before the handler's thread has set the flag.
bool InterruptArrives()
{
    for (int wait = 0; wait < 20 && g_interruptSignal == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return g_interruptSignal != 0;
}

// The input's console mode for as long as it lives.
class ConsoleMode
{
public:
    ConsoleMode(HANDLE input, DWORD mode)
        : m_input(input)
    {
        m_active = ::GetConsoleMode(m_input, &m_saved) && ::SetConsoleMode(m_input, mode);
    }
    ConsoleMode(const ConsoleMode&) = delete;
    ConsoleMode& operator=(const ConsoleMode&) = delete;
    ~ConsoleMode()
    {
        if (m_active)
            ::SetConsoleMode(m_input, m_saved);
    }

private:
    HANDLE m_input;
    DWORD m_saved = 0;
    bool m_active = false;
};

// A typed code in the system's ANSI code page, as the window of the original program took it. A
// character the code page cannot represent exactly cannot be that code.
std::string InAnsiCodePage(const std::wstring& typed)
{
    std::optional<std::string> bytes = fileio::InSystemCodePage(win32::Utf8(typed));
    if (!bytes)
        throw UsageError("the typed code holds a character that this system's code page ("
            + std::to_string(fileio::SystemCodePage())
            + ") cannot represent; give the code with --code-file");
    return std::move(*bytes);
}

class WindowsConsole : public Console
{
public:
    WindowsConsole()
        : m_input(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            nullptr, OPEN_EXISTING, 0, nullptr))
        , m_output(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
              nullptr, OPEN_EXISTING, 0, nullptr))
    {
        DWORD mode = 0;
        m_canAsk = m_input.isOpen() && m_output.isOpen() && ::GetConsoleMode(m_input.get(), &mode);
        // The progress line redraws itself with "\r" and "erase to the end of the line".
        const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
        m_progress = ::GetConsoleMode(err, &mode)
            && ::SetConsoleMode(err, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }

    bool canAsk() const override { return m_canAsk; }

    std::optional<std::string> readHidden(const std::string& prompt) override
    {
        if (!m_canAsk)
            return std::nullopt;
        std::optional<std::wstring> line;
        {
            DWORD mode = 0;
            ::GetConsoleMode(m_input.get(), &mode);
            const ConsoleMode noEcho(m_input.get(),
                (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~DWORD(ENABLE_ECHO_INPUT));
            write(prompt); // shown only once typing is hidden
            line = readWideLine();
        }
        write("\n"); // Enter was not echoed either
        if (!line)
            return std::nullopt;
        return InAnsiCodePage(*line);
    }

    std::optional<std::string> readLine() override
    {
        if (!m_canAsk)
            return std::nullopt;
        const std::optional<std::wstring> line = readWideLine();
        if (!line)
            return std::nullopt;
        return win32::Utf8(*line);
    }

    void write(const std::string& text) override
    {
        if (!m_output.isOpen())
            return;
        const std::wstring wide = win32::Wide(text);
        DWORD written = 0;
        ::WriteConsoleW(m_output.get(), wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }

    std::optional<std::size_t> progressWidth() const override
    {
        CONSOLE_SCREEN_BUFFER_INFO info {};
        if (!m_progress || !::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info))
            return std::nullopt;
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    }

    int interruptSignal() const override { return g_interruptSignal; }

private:
    // One line as ReadConsoleW gives it, without its CR LF; empty at the end of input or when
    // Ctrl-C cut it short.
    std::optional<std::wstring> readWideLine()
    {
        std::wstring line;
        for (;;) {
            // Ctrl-C cuts short a read in progress, but not one that starts after it: wait for
            // input in short slices, watching the flag.
            while (g_interruptSignal == 0 && ::WaitForSingleObject(m_input.get(), 100) == WAIT_TIMEOUT) { }
            if (g_interruptSignal != 0)
                return std::nullopt;
            wchar_t buffer[256];
            DWORD got = 0;
            if (!::ReadConsoleW(m_input.get(), buffer, 256, &got, nullptr) || got == 0) {
                InterruptArrives();
                return std::nullopt;
            }
            line.append(buffer, got);
            if (g_interruptSignal != 0)
                return std::nullopt;
            if (const auto end = line.find(L'\n'); end != std::wstring::npos) {
                line.erase(end);
                if (!line.empty() && line.back() == L'\r')
                    line.pop_back();
                return line;
            }
        }
    }

    win32::Handle m_input;
    win32::Handle m_output;
    bool m_canAsk = false;
    bool m_progress = false;
};

// Text for a console goes out as UTF-16 (WriteConsoleW), so that every message shows whatever the
// console's code page; a UTF-8 character is never split between two writes.
class ConsoleBuffer : public std::streambuf
{
public:
    explicit ConsoleBuffer(HANDLE console)
        : m_console(console)
    {
    }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        m_pending += traits_type::to_char_type(c);
        if (c == '\n')
            sync();
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize size) override
    {
        m_pending.append(text, static_cast<std::size_t>(size));
        return size;
    }

    int sync() override
    {
        std::size_t complete = m_pending.size();
        // Hold back an incomplete UTF-8 sequence at the end.
        std::size_t start = complete;
        while (start > 0 && complete - start < 4 && IsContinuationByte(m_pending[start - 1]))
            --start;
        if (start > 0) {
            const unsigned char lead = static_cast<unsigned char>(m_pending[start - 1]);
            const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (complete - (start - 1) < needed)
                complete = start - 1;
        }
        const std::wstring wide = win32::Wide(m_pending.substr(0, complete));
        DWORD written = 0;
        const bool ok = wide.empty()
            || ::WriteConsoleW(m_console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        m_pending.erase(0, complete);
        return ok ? 0 : -1;
    }

private:
    HANDLE m_console;
    std::string m_pending;
};

bool IsConsole(HANDLE handle)
{
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

} // namespace

std::unique_ptr<Console> OpenSystemConsole()
{
    return std::make_unique<WindowsConsole>();
}

void CatchInterrupts()
{
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

std::vector<std::string> WideArguments(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(win32::Utf8(argv[i]));
    return arguments;
}

int RunCliOnSystem(const std::vector<std::string>& arguments)
{
    CatchInterrupts();
    // A code on standard input is its bytes as they stand: no CR LF or Ctrl-Z translation.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    const HANDLE outHandle = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE errHandle = ::GetStdHandle(STD_ERROR_HANDLE);
    ConsoleBuffer outConsole(outHandle);
    ConsoleBuffer errConsole(errHandle);
    std::ostream outStream(
        IsConsole(outHandle) ? static_cast<std::streambuf*>(&outConsole) : std::cout.rdbuf());
    std::ostream errStream(
        IsConsole(errHandle) ? static_cast<std::streambuf*>(&errConsole) : std::cerr.rdbuf());
    const std::unique_ptr<Console> console = OpenSystemConsole();
    Streams streams { std::cin, outStream, errStream, *console, RedirectedInputPath() };
    const int status = RunCli(arguments, streams);
    outStream.flush();
    errStream.flush();
    return status;
}

} // namespace tessarin::cli
