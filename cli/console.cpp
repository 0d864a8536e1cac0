/*
 * Serves the terminal side of tessarin-cli: an Abort/Retry prompt answered by a typed line, a
 * pause that an interrupt cuts short, and a one-line progress view drawn on the error stream. The
 * run reports to ProgressView through showBusy, setStatus, setProgress and showIdle, and the first
 * three check the console's interrupt signal and throw Interrupted, so a run stops at its next
 * report. The line is drawn only when not quiet and the console reports a width. ProgressLine
 * builds its text: the status cut from the left to fit, then a percentage and a rate.
 */
#include "cli/console.h"

#include "fileio/utf8.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <thread>

namespace tessarin::cli {

using fileio::IsContinuationByte;

namespace {

// Counts one column per UTF-8 lead byte, so "é" (two bytes) counts as 1.
std::size_t Columns(const std::string& text)
{
    std::size_t columns = 0;
    for (char c : text)
        columns += IsContinuationByte(c) ? 0 : 1;
    return columns;
}

// The last `columns` characters of text, never starting inside a character.
std::string Tail(const std::string& text, std::size_t columns)
{
    // Walks back from the end, counting lead bytes; for "abcdef" and 2 columns it stops at index 4
    // and returns "ef".
    std::size_t start = text.size();
    std::size_t taken = 0;
    while (start > 0 && taken < columns) {
        --start;
        if (!IsContinuationByte(text[start]))
            ++taken;
    }
    return text.substr(start);
}

std::string BytesPerSecond(double rate)
{
    static const char* const units[] = { "B/s", "KiB/s", "MiB/s", "GiB/s", "TiB/s" };
    std::size_t unit = 0;
    // Divides until under 1024 or at TiB/s; 1536 gives "1.5 KiB/s", while plain bytes get no
    // decimals.
    while (rate >= 1024.0 && unit + 1 < std::size(units)) {
        rate /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", rate, units[unit]);
    return text;
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Trimmed(const std::string& text)
{
    const std::string::size_type first = text.find_first_not_of(" \t\r");
    // An all-blank line becomes empty, which the prompt takes as Retry.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

fileio::PromptAnswer AskAbortRetry(Console& console, const std::string& message)
{
    console.write("tessarin-cli: " + message + "\n");
    for (;;) {
        // Checked each round, so an interrupt ends the prompt even after unrecognised answers.
        if (console.interruptSignal())
            return fileio::PromptAnswer::Abort;
        console.write("Abort or Retry? [R/a] ");
        const std::optional<std::string> line = console.readLine();
        // End of input means nobody can answer, so it counts as Abort.
        if (!line) {
            console.write("\n");
            return fileio::PromptAnswer::Abort;
        }
        const std::string answer = Lowered(Trimmed(*line));
        if (answer.empty() || answer == "r" || answer == "retry")
            return fileio::PromptAnswer::Retry;
        if (answer == "a" || answer == "abort")
            return fileio::PromptAnswer::Abort;
    }
}

void PauseUnlessInterrupted(const Console& console, unsigned milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Sleeps in steps of at most 50 ms, so an interrupt ends the pause within about 50 ms.
    while (!console.interruptSignal() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(50), end - std::chrono::steady_clock::now()));
}

ProgressView::ProgressView(const Console& console, std::ostream& err, bool includeSubfolders, bool quiet)
    : m_console(console)
    , m_err(err)
    , m_includeSubfolders(includeSubfolders)
    , m_visible(!quiet && console.progressWidth().has_value())
{
}

bool ProgressView::includeSubfolders()
{
    stopIfInterrupted();
    return m_includeSubfolders;
}

void ProgressView::showBusy(const std::string& status, std::uint64_t totalBytes)
{
    // Stored before the interrupt check, so after Interrupted is thrown the status still names the
    // stage that was starting.
    m_status = status;
    stopIfInterrupted();
    m_total = totalBytes;
    restartStage();
    draw();
}

void ProgressView::setStatus(const std::string& status)
{
    stopIfInterrupted();
    m_status = status;
    restartStage();
    draw();
}

void ProgressView::setProgress(std::uint64_t doneBytes)
{
    stopIfInterrupted();
    // A count lower than the last one marks a new stage, so its rate is measured from now.
    if (doneBytes < m_done)
        restartStage();
    m_done = doneBytes;
    // Redraws at most every 100 ms to keep terminal output cheap.
    if (Clock::now() - m_lastDraw >= std::chrono::milliseconds(100))
        draw();
}

void ProgressView::showIdle()
{
    // Keeps the status after an interrupt so the exit message can name where the run stopped.
    if (!m_console.interruptSignal())
        m_status.clear();
    clearLine();
}

void ProgressView::clearLine()
{
    if (!m_lineShown)
        return;
    // Returns to the line's start and erases it, so later messages do not follow the progress
    // text.
    m_err << "\r\033[K" << std::flush;
    m_lineShown = false;
}

void ProgressView::stopIfInterrupted() const
{
    if (m_console.interruptSignal())
        throw Interrupted();
}

void ProgressView::restartStage()
{
    m_done = 0;
    m_stageStart = Clock::now();
}

void ProgressView::draw()
{
    m_lastDraw = Clock::now();
    if (!m_visible)
        return;
    const double seconds = std::chrono::duration<double>(m_lastDraw - m_stageStart).count();
    const std::size_t width = m_console.progressWidth().value_or(80);
    m_err << "\r" << ProgressLine(m_status, m_done, m_total, seconds, width) << "\033[K" << std::flush;
    m_lineShown = true;
}

std::string ProgressLine(
    const std::string& status, std::uint64_t done, std::uint64_t total, double seconds, std::size_t width)
{
    // A total of 0 shows 100%; done is capped at total so the figure never exceeds 100.
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(std::min(done, total) * 100 / total);
    char figures[64];
    std::snprintf(figures, sizeof figures, "  %3u%%", percent);
    std::string suffix = figures;
    // The first moments of a stage give no meaningful rate.
    if (seconds >= 0.05)
        suffix += "  " + BytesPerSecond(static_cast<double>(done) / seconds);

    // The last column stays free: writing into it makes some terminals wrap the line.
    const std::size_t room = width > suffix.size() + 1 ? width - suffix.size() - 1 : 0;
    if (Columns(status) <= room)
        return status + suffix;
    // With 3 columns or fewer there is no room for the ellipsis. With width 20 and suffix "
    // 100%", room is 13, so a 20-column status becomes "..." plus its last 10 columns.
    if (room <= 3)
        return Tail(status, room) + suffix;
    return "..." + Tail(status, room - 3) + suffix;
}

} // namespace tessarin::cli
