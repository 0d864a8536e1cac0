// The terminal side of tessarin-cli: the console seam (asking the code with echo off, the
// Abort/Retry prompt, the interrupt), the progress line, and leaving a run cleanly on an interrupt.
#pragma once

#include "engine/conversionrun.h"
#include "fileio/errorreport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace tessarin::cli {

// Exit status after an interrupt: 128 + the signal's number, as shells report it. Ctrl-C and
// Ctrl-Break on Windows count as SIGINT.
inline constexpr int kSigInt = 2;

// The person at the keyboard, apart from the standard streams, so that a code can be asked even
// when those are redirected. The system's console is one implementation, tests script another.
class Console
{
public:
    virtual ~Console() = default;

    // True when someone can be asked: a terminal that can be read and written.
    virtual bool canAsk() const = 0;
    // Shows the prompt and reads one line with echo off; the code's bytes without the line break.
    // Empty when the input ended or an interrupt came before a whole line was typed. Throws
    // UsageError when the typed text cannot be a code on this system.
    virtual std::optional<std::string> readHidden(const std::string& prompt) = 0;
    // One line as typed (echoed), without its line break; empty at the end of input or on an interrupt.
    virtual std::optional<std::string> readLine() = 0;
    // UTF-8 text for the person at the terminal.
    virtual void write(const std::string& text) = 0;
    // The width of the terminal standard error shows, when a progress line can be drawn there.
    virtual std::optional<std::size_t> progressWidth() const = 0;
    // The interrupt caught (the signal's number), 0 when none.
    virtual int interruptSignal() const = 0;
};

// The process's own console: the controlling terminal on POSIX, the console window on Windows.
std::unique_ptr<Console> OpenSystemConsole();
// Ctrl-C (and SIGTERM, SIGHUP, Ctrl-Break) only raise a flag, which the progress view turns into the
// end of the run, so that the file in progress is left as it was. A second one ends the program.
void CatchInterrupts();

// Puts the message to the user and asks Abort or Retry; Enter chooses Retry, as the window's
// default button does; the end of input or an interrupt chooses Abort.
fileio::PromptAnswer AskAbortRetry(Console& console, const std::string& message);

// The pause between retries of a locked file, cut short by an interrupt.
void PauseUnlessInterrupted(const Console& console, unsigned milliseconds);

// Thrown from the view into the run when an interrupt was caught.
struct Interrupted : std::exception
{
    const char* what() const noexcept override { return "interrupted"; }
};

// The run's view for a terminal: one progress line on standard error (the file, percent done and
// bytes per second), redrawn a few times a second. Silent when standard error is no terminal or
// when quiet; it still ends the run after an interrupt.
class ProgressView : public engine::RunView
{
public:
    ProgressView(const Console& console, std::ostream& err, bool includeSubfolders, bool quiet);

    bool includeSubfolders() override;
    void showBusy(const std::string& status, std::uint64_t totalBytes) override;
    void setStatus(const std::string& status) override;
    void setProgress(std::uint64_t doneBytes) override;
    void showIdle() override;

    // Clears the progress line so that other text can be written to the terminal.
    void clearLine();
    // The status of the file the run is at; empty between files.
    const std::string& lastStatus() const { return m_status; }

private:
    using Clock = std::chrono::steady_clock;

    void stopIfInterrupted() const;
    void restartStage();
    void draw();

    const Console& m_console;
    std::ostream& m_err;
    bool m_includeSubfolders;
    bool m_visible;
    bool m_lineShown = false;
    std::string m_status;
    std::uint64_t m_total = 0;
    std::uint64_t m_done = 0;
    Clock::time_point m_stageStart;
    Clock::time_point m_lastDraw;
};

// The progress line's text for a terminal of the given width: status, percent, bytes per second.
// The status is shortened from its start when the line would not fit.
std::string ProgressLine(
    const std::string& status, std::uint64_t done, std::uint64_t total, double seconds, std::size_t width);

} // namespace tessarin::cli
