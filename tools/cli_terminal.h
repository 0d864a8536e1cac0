// The terminal side of tessarin-cli: asking the code with echo off, the Abort/Retry prompt of the
// record accesses, the progress line, and leaving a run cleanly on an interrupt.
#pragma once

#include "engine/conversionrun.h"
#include "fileio/qz95_io.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace tessarin::app {

// The controlling terminal, opened apart from the standard streams so that a code can be asked
// even when they are redirected. Closed on destruction.
class Terminal
{
public:
    // Opens /dev/tty; isOpen() is false when the process has no controlling terminal.
    Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal();

    bool isOpen() const { return m_fd >= 0; }

    // Shows the prompt and reads one line with echo off; the line's bytes without its line feed.
    // Empty when the input ended or an interrupt came before a whole line was typed.
    std::optional<std::string> readHidden(const std::string& prompt);
    // Puts the message to the user and asks Abort or Retry; Enter chooses Retry, as the window's
    // default button does; the end of input or an interrupt chooses Abort.
    fileio::PromptAnswer askAbortRetry(const std::string& message);

private:
    std::optional<std::string> readLine();
    void write(const std::string& text);

    int m_fd = -1;
};

// SIGINT, SIGTERM and SIGHUP only raise a flag, which the progress view turns into the end of the
// run, so that the file in progress is left as it was and its temporary files are removed. A
// second signal of the same kind ends the program at once.
void CatchInterrupts();
int InterruptSignal(); // the signal caught, 0 when none
// The pause between retries of a locked file, cut short by an interrupt.
void PauseUnlessInterrupted(unsigned milliseconds);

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
    ProgressView(bool includeSubfolders, bool quiet);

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

} // namespace tessarin::app
