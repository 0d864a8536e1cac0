// tessarin-cli as a real process, for what an in-process run cannot show: a run as another user,
// and the terminal itself (echo off, Ctrl-C turned into a clean stop).
#include "clifixture.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessarin::testing {
namespace {

struct ChildIo
{
    std::string input; // standard input
    bool unprivileged = false; // run as nobody (65534) through setpriv
    fs::path folder = {}; // the folder it starts in, when not the test's
    std::string openFiles = {}; // when given, the descriptor limits it starts with (prlimit's SOFT:HARD)
};

// Waits for the child and gives its exit status, -1 when a signal ended it. A child still running
// after 30 s is killed, so that a program waiting for input fails the test instead of hanging it.
int ExitStatus(pid_t child)
{
    int status = 0;
    for (int waited = 0; waited < 3000; ++waited) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR)
            return -1;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return -1;
}

std::vector<char*> Argv(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

class CliProcess : public CliFixture
{
protected:
    // The program, or a copy that nobody can run when the build lies where nobody cannot reach it
    // (a clone under /root).
    std::string program(bool unprivileged)
    {
        if (!unprivileged)
            return TESSARIN_CLI_PATH;
        const fs::path copy = scratch() / "tessarin-cli";
        fs::copy_file(TESSARIN_CLI_PATH, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
        return copy.string();
    }

    // The child runs in a session of its own, without a controlling terminal, as a script does.
    CliOutcome runChild(const std::vector<std::string>& args, const ChildIo& io)
    {
        const fs::path inPath = scratch() / "stdin", outPath = scratch() / "stdout",
                       errPath = scratch() / "stderr";
        WriteWholeFile(inPath, io.input);
        std::vector<std::string> command;
        if (!io.openFiles.empty())
            command = { "prlimit", "--nofile=" + io.openFiles };
        if (io.unprivileged)
            command.insert(command.end(), { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" });
        command.push_back(program(io.unprivileged));
        command.insert(command.end(), args.begin(), args.end());
        std::vector<char*> argv = Argv(command);

        const pid_t child = ::fork();
        if (child == 0) {
            ::setsid();
            const int in = ::open(inPath.c_str(), O_RDONLY);
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
                ::_exit(127);
            if (!io.folder.empty() && ::chdir(io.folder.c_str()) != 0)
                ::_exit(127);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        const int status = ExitStatus(child);
        return { status, ReadWholeFile(outPath), ReadWholeFile(errPath) };
    }
};

// A pseudo-terminal that a child takes as its controlling terminal, its standard streams going to
// files, as when a script's output is redirected but the user is at the keyboard.
class PseudoTerminal
{
public:
    PseudoTerminal()
        : m_master(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        m_slaveName = ::ptsname(m_master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ExitStatus(m_child);
        }
        ::close(m_master);
    }

    void start(std::vector<std::string> command, const fs::path& outputs)
    {
        std::vector<char*> argv = Argv(command);
        const std::string out = (outputs / "stdout").string(), err = (outputs / "stderr").string();
        m_child = ::fork();
        if (m_child == 0) {
            ::setsid();
            const int terminal = ::open(m_slaveName.c_str(), O_RDWR); // becomes the controlling terminal
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (terminal < 0 || outFd < 0 || errFd < 0 || ::dup2(terminal, 0) < 0 || ::dup2(outFd, 1) < 0
                || ::dup2(errFd, 2) < 0)
                ::_exit(127);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }

    // Everything the terminal showed until `text` appeared (or 10 s passed).
    std::string readUntil(const std::string& text)
    {
        std::string shown;
        while (shown.find(text) == std::string::npos) {
            pollfd ready { m_master, POLLIN, 0 };
            if (::poll(&ready, 1, 10000) <= 0)
                break;
            char buffer[256];
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0)
                break;
            shown.append(buffer, static_cast<std::size_t>(got));
        }
        m_shown += shown;
        return shown;
    }

    void type(const std::string& keys)
    {
        ASSERT_EQ(::write(m_master, keys.data(), keys.size()), ssize_t(keys.size()));
    }

    int wait()
    {
        const int status = ExitStatus(m_child);
        m_child = -1;
        return status;
    }

    const std::string& shown() const { return m_shown; }

private:
    int m_master;
    std::string m_slaveName;
    pid_t m_child = -1;
    std::string m_shown;
};

// A file that its user may not write stops the run: exit 1, a message naming the file and the
// system's reason, the files before it converted, it and the files after it as they were, and no
// temporary file left. Root ignores permission bits, so the command runs as nobody through setpriv.
TEST_F(CliProcess, StopsAtAReadOnlyFile)
{
    const bool root = ::geteuid() == 0;
    if (root && std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv is not available: a read-only file cannot be refused to root without it";

    WriteWholeFile(scratch() / "code", "code");
    fs::create_directory(tree());
    for (const char* name : { "1-first", "2-locked", "3-last" })
        WriteWholeFile(tree() / name, RandomBytes(5000, name[0]));
    const auto original = Snapshot(tree());
    ::chmod((tree() / "2-locked").c_str(), 0444);
    if (root) {
        ::chmod(scratch().c_str(), 0755);
        for (const auto& entry : fs::recursive_directory_iterator(scratch()))
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(scratch().c_str(), 65534, 65534), 0);
    }

    const CliOutcome outcome = runChild(
        { "convert", "--code-file", (scratch() / "code").string(), tree().string() }, ChildIo { {}, root });

    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_NE(outcome.err.find((tree() / "2-locked").string()), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Permission denied"), std::string::npos) << outcome.err;
    const auto after = Snapshot(tree());
    EXPECT_EQ(after.size(), original.size()); // no temporary file left
    EXPECT_NE(after.at("1-first"), original.at("1-first"));
    EXPECT_EQ(after.at("2-locked"), original.at("2-locked"));
    EXPECT_EQ(after.at("3-last"), original.at("3-last"));
}

// A folder of more files than a batch holds keeps several batches and their originals open at
// once, more descriptors than a limit of 200: the run raises the soft limit to the hard one, and
// where that is low too, makes its batches smaller. Either way it goes through.
TEST_F(CliProcess, ALowDescriptorLimitDoesNotStopARun)
{
    if (std::system("command -v prlimit >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "prlimit is not available";
    WriteWholeFile(scratch() / "code", "code");
    fs::create_directory(tree());
    for (int i = 0; i < 600; ++i)
        WriteWholeFile(
            tree() / ("f" + std::to_string(1000 + i)), RandomBytes(100, static_cast<std::uint32_t>(i)));
    const auto original = Snapshot(tree());

    for (const char* limits : { "200:4096", "200:200" }) {
        ChildIo io;
        io.openFiles = limits;
        for (const char* command : { "convert", "deconvert" }) {
            const CliOutcome outcome
                = runChild({ command, "--code-file", (scratch() / "code").string(), tree().string() }, io);
            EXPECT_EQ(outcome.exitCode, 0) << limits << " " << command << ": " << outcome.err;
            const auto after = Snapshot(tree());
            ASSERT_EQ(after.size(), original.size()) << limits << " " << command;
            for (const auto& [name, content] : original)
                EXPECT_EQ(after.at(name) == content, std::string(command) == "deconvert")
                    << limits << " " << command << ": " << name;
        }
    }
}

// A target whose full path cannot be looked up, here below a folder its user may not search while
// it works inside it, is refused with the system's own reason, not blamed on a symbolic link.
TEST_F(CliProcess, ATargetWhoseFullPathFailsNamesTheReason)
{
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setpriv to act as a user kept out of a folder";
    WriteWholeFile(scratch() / "code", "code");
    const fs::path inner = scratch() / "closed" / "inner";
    fs::create_directories(inner);
    WriteWholeFile(inner / "x", "content");
    ::chmod(scratch().c_str(), 0755);
    ::chmod((scratch() / "closed").c_str(), 0700);
    ::chmod(inner.c_str(), 0777);
    ::chmod((inner / "x").c_str(), 0666);

    const CliOutcome outcome = runChild(
        { "convert", "--code-file", (scratch() / "code").string(), "x" }, ChildIo { {}, true, inner });

    EXPECT_EQ(outcome.exitCode, 2) << outcome.err;
    EXPECT_NE(outcome.err.find(std::strerror(EACCES)), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("symbolic link"), std::string::npos) << outcome.err;
    EXPECT_EQ(ReadWholeFile(inner / "x"), "content");
}

// Without a terminal and without --code-file there is nobody to ask.
TEST_F(CliProcess, WithoutATerminalAsksNoCode)
{
    buildTree();
    const CliOutcome outcome = runChild({ "convert", tree().string() }, ChildIo { "typed\n" });
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.err.find("no code"), std::string::npos) << outcome.err;
}

// The code typed at the terminal is not echoed, and converts as the same code from a file does.
TEST_F(CliProcess, TheTypedCodeIsNotEchoed)
{
    buildTree();
    const fs::path target = tree() / "b.txt";
    PseudoTerminal terminal;
    terminal.start({ TESSARIN_CLI_PATH, "convert", target.string() }, scratch());
    terminal.readUntil("Code: ");
    terminal.type("hidden words\n");
    terminal.readUntil("Code again: ");
    terminal.type("hidden words\n");
    ASSERT_EQ(terminal.wait(), 0) << ReadWholeFile(scratch() / "stderr");
    EXPECT_EQ(terminal.shown().find("hidden"), std::string::npos) << terminal.shown();
    const std::string typed = ReadWholeFile(target);

    buildTree();
    WriteWholeFile(scratch() / "code", "hidden words");
    ASSERT_EQ(
        runChild({ "convert", "--code-file", (scratch() / "code").string(), target.string() }, {}).exitCode,
        0);
    EXPECT_EQ(ReadWholeFile(target), typed);
}

// Ctrl-C at the prompt stops the program with 128 + SIGINT, touching nothing.
TEST_F(CliProcess, CtrlCAtThePromptTouchesNothing)
{
    buildTree();
    const auto before = Snapshot(tree());
    PseudoTerminal terminal;
    terminal.start({ TESSARIN_CLI_PATH, "convert", "-r", tree().string() }, scratch());
    terminal.readUntil("Code: ");
    terminal.type("half typed\x03");
    EXPECT_EQ(terminal.wait(), 128 + SIGINT);
    EXPECT_NE(ReadWholeFile(scratch() / "stderr").find("interrupted; nothing was touched"), std::string::npos)
        << ReadWholeFile(scratch() / "stderr");
    EXPECT_EQ(Differences(Snapshot(tree()), before), "");
}

} // namespace
} // namespace tessarin::testing
