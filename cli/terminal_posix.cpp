// The console on POSIX: the controlling terminal (/dev/tty) through termios, and the signals that
// interrupt a run.
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/files.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tessarin::cli {

namespace {

volatile std::sig_atomic_t g_interruptSignal = 0;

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
        if (::tcgetattr(m_fd, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        m_active = ::tcsetattr(m_fd, TCSAFLUSH, &quiet) == 0;
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff()
    {
        if (m_active)
            ::tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    }

private:
    int m_fd;
    termios m_saved {};
    bool m_active = false;
};

// The controlling terminal, opened apart from the standard streams; closed on destruction.
class TerminalConsole : public Console
{
public:
    TerminalConsole()
        : m_fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
    }
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;
    ~TerminalConsole() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool canAsk() const override { return m_fd >= 0; }

    std::optional<std::string> readHidden(const std::string& prompt) override
    {
        if (!canAsk())
            return std::nullopt;
        std::optional<std::string> line;
        {
            // The prompt shows only once typing is hidden; what was typed ahead, visibly, is dropped.
            const EchoOff echoOff(m_fd);
            write(prompt);
            line = readLine();
        }
        if (!line)
            write("\n");
        return line;
    }

    // Waits in short slices: a signal that comes just before the read would not interrupt it, and
    // the flag is seen at the latest one slice later.
    std::optional<std::string> readLine() override
    {
        std::string line;
        for (;;) {
            if (interruptSignal())
                return std::nullopt;
            pollfd ready { m_fd, POLLIN, 0 };
            const int polled = ::poll(&ready, 1, 100);
            if (polled == 0 || (polled < 0 && errno == EINTR))
                continue;
            char c = 0;
            const ssize_t n = polled < 0 ? -1 : ::read(m_fd, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            if (c == '\n')
                return line;
            line += c;
        }
    }

    void write(const std::string& text) override
    {
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(m_fd, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR && !interruptSignal())
                continue;
            if (n <= 0)
                return;
            written += static_cast<std::size_t>(n);
        }
    }

    std::optional<std::size_t> progressWidth() const override
    {
        if (!::isatty(STDERR_FILENO))
            return std::nullopt;
        winsize size {};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return size.ws_col;
        return 80;
    }

    int interruptSignal() const override { return g_interruptSignal; }

private:
    int m_fd;
};

} // namespace

std::unique_ptr<Console> OpenSystemConsole()
{
    return std::make_unique<TerminalConsole>();
}

void CatchInterrupts()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read from the terminal must return so the interrupt is seen. The handler
    // goes back to the default after one signal, so a second one ends the program at once.
    action.sa_flags = SA_RESETHAND;
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

int RunCliOnSystem(const std::vector<std::string>& arguments)
{
    CatchInterrupts();
    const std::unique_ptr<Console> console = OpenSystemConsole();
    Streams streams { std::cin, std::cout, std::cerr, *console, RedirectedInputPath() };
    return RunCli(arguments, streams);
}

} // namespace tessarin::cli
