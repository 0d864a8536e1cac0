/*
 * Talks to the user through the controlling terminal, opened apart from the standard streams, and
 * draws the run's progress line on standard error. Signals only store their number in a flag. A
 * terminal read or write that fails with EINTR is retried only while that flag is still 0. The
 * progress view checks the flag at each call from the run and throws Interrupted, so the run is
 * left from the view's call and not from the handler. ProgressLine builds the line's text from the
 * view's status, bytes done and total, and the time since the stage began.
 */
#include "tools/cli_terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tessarin::app {

namespace {

// Holds the number of the last signal caught, 0 until one arrives; OnInterrupt is its only writer
// and InterruptSignal its reader, and volatile sig_atomic_t is the type a handler may store into.
volatile std::sig_atomic_t g_interruptSignal = 0;

// Only stores the number; the rest of the program polls it through InterruptSignal.
extern "C" void OnInterrupt(int signal)
{
    g_interruptSignal = signal;
}

// Echo off for as long as it lives; the line feed that ends the line is still echoed, so the next
// text starts on a line of its own.
class EchoOff
{
public:
    explicit EchoOff(int fd)
        : m_fd(fd)
    {
        // When fd is no terminal or tcgetattr fails, m_active stays false, the destructor restores
        // nothing, and the read goes on with echo as it was.
        if (::tcgetattr(m_fd, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL echoes the line feed even though ECHO is cleared.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH drops input typed before the prompt, so text typed ahead is not read as the
        // code.
        m_active = ::tcsetattr(m_fd, TCSAFLUSH, &quiet) == 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff()
    {
        // Restores the saved settings only when they were changed; TCSAFLUSH again drops any
        // hidden keystrokes left unread.
        if (m_active)
            ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    }

private:
    int m_fd;
    termios m_saved {};
    bool m_active = false;
};

// A UTF-8 character's continuation bytes take no room of their own on the terminal.
bool IsContinuationByte(char c)
{
    // Continuation bytes have the form 10xxxxxx; the mask keeps the top two bits, e.g. 0xA9 & 0xC0
    // = 0x80.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// One column per byte that starts a character, so "é" (two bytes) counts 1; a wide character also
// counts 1.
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
    // Walks back from the end counting lead bytes and stops on one, so substr never starts
    // mid-character; e.g. "aé" with columns 1 stops at index 1 and gives "é", and a shorter text
    // is returned whole.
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
    // Divides by 1024 until below it or at the last unit; e.g. 1536 becomes 1.5 KiB/s, and rates
    // past TiB/s stay in TiB/s with a larger figure.
    while (rate >= 1024.0 && unit + 1 < std::size(units)) {
        rate /= 1024.0;
        ++unit;
    }
    char text[32];
    // Bytes show no decimals, scaled units one, e.g. "512 B/s" and "1.5 KiB/s".
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", rate, units[unit]);
    return text;
}

std::string Lowered(std::string text)
{
    // Only ASCII letters are lowered; every other byte stays as it is.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Trimmed(const std::string& text)
{
    // A line of spaces, tabs and carriage returns only gives the empty string.
    const std::string::size_type first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::size_t TerminalWidth()
{
    winsize size {};
    // Asks the width of the terminal standard error goes to, since the line is drawn there; 80
    // when it is no terminal or reports 0 columns.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

// When the open fails m_fd is -1 and isOpen() is false.
Terminal::Terminal()
    : m_fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC))
{
}

Terminal::~Terminal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Terminal::write(const std::string& text)
{
    std::size_t written = 0;
    // Loops over partial writes; any error but a retried EINTR, or a write of 0 bytes, ends the
    // loop with the rest unwritten.
    while (written < text.size()) {
        const ssize_t n = ::write(m_fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR && !InterruptSignal())
            continue;
        if (n <= 0)
            return;
        written += static_cast<std::size_t>(n);
    }
}

std::optional<std::string> Terminal::readLine()
{
    std::string line;
    for (;;) {
        char c = 0;
        // One byte at a time, so nothing past the line feed is taken from the terminal; end of
        // input, an error, or EINTR after an interrupt returns nullopt and drops the partial line.
        const ssize_t n = ::read(m_fd, &c, 1);
        if (n < 0 && errno == EINTR && !InterruptSignal())
            continue;
        if (n <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
}

std::optional<std::string> Terminal::readHidden(const std::string& prompt)
{
    if (!isOpen())
        return std::nullopt;
    write(prompt);
    std::optional<std::string> line;
    {
        // The scope ends before the line feed below, so echo is back on as soon as the line is
        // read or given up.
        EchoOff echoOff(m_fd);
        line = readLine();
    }
    // Without a whole line no line feed was echoed, so one is written to end the prompt's line.
    if (!line)
        write("\n");
    return line;
}

fileio::PromptAnswer Terminal::askAbortRetry(const std::string& message)
{
    write("tessarin-cli: " + message + "\n");
    for (;;) {
        // Checked before each question, so an interrupt that cut a read short ends the loop with
        // Abort.
        if (InterruptSignal())
            return fileio::PromptAnswer::Abort;
        write("Abort or Retry? [R/a] ");
        const std::optional<std::string> line = readLine();
        if (!line) {
            write("\n");
            return fileio::PromptAnswer::Abort;
        }
        const std::string answer = Lowered(Trimmed(*line));
        // Compared after trimming and lowering: "", "r", "R " and "Retry" all choose Retry; any
        // other answer repeats the question.
        if (answer.empty() || answer == "r" || answer == "retry")
            return fileio::PromptAnswer::Retry;
        if (answer == "a" || answer == "abort")
            return fileio::PromptAnswer::Abort;
    }
}

void CatchInterrupts()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    // An empty mask blocks no other signal while the handler runs.
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read from the terminal must return so the interrupt is seen. The handler
    // goes back to the default after one signal, so a second one ends the program at once.
    action.sa_flags = SA_RESETHAND;
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

int InterruptSignal()
{
    return g_interruptSignal;
}

void PauseUnlessInterrupted(unsigned milliseconds)
{
    // Sleeps in steps of at most 50 ms so an interrupt ends the pause within about that time; the
    // last step is only the time left, so the pause does not run past end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!InterruptSignal() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(50), end - std::chrono::steady_clock::now()));
}

// Drawn only when not quiet and standard error is a terminal, so redirected output gets no control
// sequences.
ProgressView::ProgressView(bool includeSubfolders, bool quiet)
    : m_includeSubfolders(includeSubfolders)
    , m_visible(!quiet && ::isatty(STDERR_FILENO))
{
}

bool ProgressView::includeSubfolders()
{
    // Each call from the run begins with the interrupt check, so Interrupted stops the run at its
    // next call into the view.
    stopIfInterrupted();
    return m_includeSubfolders;
}

void ProgressView::showBusy(const std::string& status, std::uint64_t totalBytes)
{
    // Set before the check, so lastStatus names the file the run was about to start even when the
    // interrupt ends the run here.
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
    // A value below the last one means a new pass began; the stage restarts so the rate is
    // measured from here.
    if (doneBytes < m_done)
        restartStage();
    m_done = doneBytes;
    // Redraws at most every 100 ms; showBusy and setStatus draw at once.
    if (Clock::now() - m_lastDraw >= std::chrono::milliseconds(100))
        draw();
}

void ProgressView::showIdle()
{
    // After an interrupt the status is kept, so the exit message can name the file the run stopped
    // at.
    if (!InterruptSignal())
        m_status.clear();
    clearLine();
}

void ProgressView::clearLine()
{
    // Erases only a line this view drew; "\r\033[K" goes to the first column and clears to the
    // line's end.
    if (!m_lineShown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_lineShown = false;
}

void ProgressView::stopIfInterrupted() const
{
    if (InterruptSignal())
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
    const std::string line = ProgressLine(m_status, m_done, m_total, seconds, TerminalWidth());
    // Redraws over the same line: "\r" goes to its start and "\033[K" clears what a longer earlier
    // line left.
    std::fputs(("\r" + line + "\033[K").c_str(), stderr);
    std::fflush(stderr);
    m_lineShown = true;
}

std::string ProgressLine(
    const std::string& status, std::uint64_t done, std::uint64_t total, double seconds, std::size_t width)
{
    // A total of 0 counts as 100%, and done is capped at total so the figure stays at most 100;
    // e.g. done 50 of 200 gives 25.
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(std::min(done, total) * 100 / total);
    char figures[64];
    std::snprintf(figures, sizeof figures, "  %3u%%", percent);
    std::string suffix = figures;
    // The first moments of a stage give no meaningful rate.
    if (seconds >= 0.05)
        suffix += "  " + BytesPerSecond(static_cast<double>(done) / seconds);

    // The last column stays free: writing into it makes some terminals wrap the line.
    const std::size_t room = width > suffix.size() + 1 ? width - suffix.size() - 1 : 0;
    // Example: width 40 and suffix "   25%  1.5 MiB/s" (17 bytes) leave room 22, so a 30-column
    // status becomes "..." and its last 19 columns.
    if (Columns(status) <= room)
        return status + suffix;
    // With 3 columns or fewer there is no room for "...", so only the tail is shown, possibly
    // empty.
    if (room <= 3)
        return Tail(status, room) + suffix;
    return "..." + Tail(status, room - 3) + suffix;
}

} // namespace tessarin::app
