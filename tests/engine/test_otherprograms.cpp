// Other programs and other runs: a file another program writes to is never replaced under it, and
// two runs never work in one folder, even where the folder cannot be locked.
#ifndef _WIN32
#include "engine/conversionrun.h"
#include "fileio/forwardinglayer.h"
#include "fileio/lockfile.h"
#include "runfixture.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace tessarin::engine;
using tessarin::fileio::FileLayer;
using tessarin::fileio::FolderLockFile;
using tessarin::fileio::ForwardingFileLayer;
using tessarin::fileio::NativeHandle;
using tessarin::fileio::PlatformFiles;
using tessarin::fileio::ScopedFileLayer;
using tessarin::fileio::Status;
using tessarin::testing::RunFixture;

namespace {

const char* Name(Algorithm algorithm)
{
    return algorithm == Algorithm::Exchange ? "Exchange" : "Improved";
}

// A pipe whose ends close with it.
struct Pipe
{
    int ends[2] { -1, -1 };
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    void closeRead()
    {
        if (ends[0] >= 0)
            ::close(ends[0]);
        ends[0] = -1;
    }
    void closeWrite()
    {
        if (ends[1] >= 0)
            ::close(ends[1]);
        ends[1] = -1;
    }
    // Waits for the other end to write a byte, or to close.
    char await() const
    {
        char byte = 0;
        while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) { }
        return byte;
    }
    void tell(char byte) const { EXPECT_EQ(::write(ends[1], &byte, 1), 1); }
};

// Another program: a child process that runs body and exits with what it returns.
template <typename Body> pid_t Spawn(const Body& body)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(body());
    EXPECT_GT(child, 0);
    return child;
}

int Reap(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs hook (once) while the copies of a batch are being flushed: in the middle of a file's
// conversion, after its copy is complete and before its rename.
class WhileFlushing : public ForwardingFileLayer
{
public:
    explicit WhileFlushing(std::function<void()> hook, FileLayer& inner = PlatformFiles())
        : ForwardingFileLayer(inner)
        , m_hook(std::move(hook))
    {
    }
    Status sync(NativeHandle handle) override
    {
        if (m_hook)
            std::exchange(m_hook, nullptr)();
        return ForwardingFileLayer::sync(handle);
    }

private:
    std::function<void()> m_hook;
    ScopedFileLayer m_installed { *this };
};

// A file system whose flock fails with ENOLCK: the platform layer then takes no folder lock.
class NoFolderLocks : public ForwardingFileLayer
{
public:
    Status lockFolder(const std::string&, NativeHandle& lockHandle) override
    {
        lockHandle = NativeHandle::None;
        return {};
    }

private:
    ScopedFileLayer m_installed { *this };
};

class OtherPrograms : public RunFixture
{
protected:
    std::string lockFile() const { return path(FolderLockFile::kName); }
    bool exists(const std::string& name) const { return ::access(path(name).c_str(), F_OK) == 0; }

    // The identity a run of a process that is gone wrote into its lock file.
    static std::string GoneRun() { return OtherRun().identity; }

    // Another process, alive while this lives, and the identity its run writes into a lock file.
    struct OtherRun
    {
        OtherRun()
        {
            Pipe told;
            pid = Spawn([&] {
                done.closeWrite();
                std::string text;
                if (!PlatformFiles().runIdentity(text).ok())
                    return 1;
                text += "\n";
                if (::write(told.ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
                    return 1;
                done.await();
                return 0;
            });
            told.closeWrite();
            identity.resize(256);
            const ssize_t got = ::read(told.ends[0], identity.data(), identity.size());
            identity.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        ~OtherRun()
        {
            done.closeWrite();
            Reap(pid);
        }
        Pipe done;
        pid_t pid = -1;
        std::string identity;
    };

private:
    tessarin::testing::ScratchFolder m_home;
    tessarin::testing::HomeAt m_homeAt { m_home.path() };
    tessarin::testing::ScopedPause m_noWaiting;
};

} // namespace

TEST_F(OtherPrograms, AFileAnotherProgramHoldsOpenForWritingIsRefused)
{
    for (Algorithm algorithm : { Algorithm::Improved, Algorithm::Exchange }) {
        writeFile("a", "aaaa");
        writeFile("b", "bbbb");
        writeFile("c", "cccc");
        Pipe opened;
        Pipe done;
        const pid_t writer = Spawn([&] {
            done.closeWrite();
            const int fd = ::open(path("b").c_str(), O_WRONLY | O_APPEND);
            opened.tell(fd >= 0 ? 'o' : 'x');
            done.await();
            return 0;
        });
        ASSERT_EQ(opened.await(), 'o');
        const RunResult result = run(folderMask(), Direction::Convert, { "c", algorithm, false, false });
        done.closeWrite();
        Reap(writer);
        EXPECT_FALSE(result.ok) << Name(algorithm);
        EXPECT_EQ(result.path, path("b"));
        EXPECT_NE(result.message.find("another program has it open for writing"), std::string::npos)
            << result.message;
        EXPECT_NE(readFile("a"), "aaaa") << Name(algorithm);
        EXPECT_EQ(readFile("b"), "bbbb") << Name(algorithm);
        EXPECT_EQ(readFile("c"), "cccc") << Name(algorithm);
        EXPECT_EQ(leftoverTemporaries(), 0);
    }
}

// The writer's open is not kept waiting for the lease-break time (45 s by default), and the run
// stops at the file before its rename, so nothing the writer writes is lost.
TEST_F(OtherPrograms, AWriterOpeningTheFileMidConversionStopsTheRunAtOnce)
{
    for (Algorithm algorithm : { Algorithm::Improved, Algorithm::Exchange }) {
        writeFile("a", "aaaa");
        writeFile("b", "bbbb");
        Pipe go;
        Pipe opened;
        const pid_t writer = Spawn([&] {
            go.await();
            const auto start = std::chrono::steady_clock::now();
            const int fd = ::open(path("b").c_str(), O_WRONLY | O_APPEND);
            const auto waited = std::chrono::steady_clock::now() - start;
            opened.tell(fd >= 0 && waited < std::chrono::seconds(1) ? 'o' : 'x');
            return 0;
        });
        char answer = 0;
        WhileFlushing layer([&] {
            go.tell('g');
            answer = opened.await();
        });
        const RunResult result = run(path("b"), Direction::Convert, { "c", algorithm, false, false });
        Reap(writer);
        EXPECT_EQ(answer, 'o') << Name(algorithm) << ": the writer waited a second or more";
        EXPECT_FALSE(result.ok) << Name(algorithm);
        EXPECT_NE(
            result.message.find("opened it for writing while it was being converted"), std::string::npos)
            << result.message;
        EXPECT_EQ(readFile("b"), "bbbb") << Name(algorithm);
        EXPECT_EQ(leftoverTemporaries(), 0);
    }
}

TEST_F(OtherPrograms, AnAppendOnlyFileIsRefused)
{
    writeFile("log", "line one\n");
    const int fd = ::open(path("log").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!set) {
        ::close(fd);
        GTEST_SKIP() << "this file system or user cannot make a file append-only: " << std::strerror(errno);
    }
    struct ClearAppendOnly
    {
        int fd;
        int flags;
        ~ClearAppendOnly()
        {
            flags &= ~FS_APPEND_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            ::close(fd);
        }
    } clear { fd, flags };
    for (Algorithm algorithm : { Algorithm::Improved, Algorithm::Exchange }) {
        const RunResult result = run(path("log"), Direction::Convert, { "c", algorithm, false, false });
        EXPECT_FALSE(result.ok) << Name(algorithm);
        EXPECT_EQ(result.code, 5) << Name(algorithm);
        EXPECT_NE(result.message.find("append-only"), std::string::npos) << result.message;
        EXPECT_EQ(readFile("log"), "line one\n");
        EXPECT_EQ(leftoverTemporaries(), 0);
    }
}

// A plain user's own read-only file: the read-only opens of the lease still meet "access denied"
// where the old read-write open did, so "Exchange" retries it silently, then asks.
TEST_F(OtherPrograms, ExchangeKeepsItsRetriesAndPromptOnAFileItMayNotWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(::chmod(root().c_str(), 0777), 0);
    writeFile("mine", "read-only notes");
    ASSERT_EQ(::chown(path("mine").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path("mine").c_str(), 0444), 0);
    tessarin::testing::ScratchFolder home;
    ASSERT_EQ(::chown(home.path().c_str(), 65534, 65534), 0);
    const pid_t child = Spawn([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            return 2;
        const tessarin::testing::HomeAt logHere(home.path());
        tessarin::testing::Seams seams;
        const RunResult result = ConvertFiles(
            path("mine"), Direction::Convert, { "c", Algorithm::Exchange, false, false }, view);
        const bool retriedThenAsked = seams.trail == std::string(10, 'P') + "A";
        return !result.ok && result.code == 5 && retriedThenAsked ? 0 : 1;
    });
    EXPECT_EQ(Reap(child), 0);
    EXPECT_EQ(readFile("mine"), "read-only notes");
    EXPECT_EQ(leftoverTemporaries(), 0);
}

TEST_F(OtherPrograms, WithoutFolderLocksALockFileKeepsRunsApart)
{
    NoFolderLocks noLocks;
    writeFile("a", "aaaa");
    std::string duringTheRun;
    {
        WhileFlushing look([&] { duringTheRun = readFile(FolderLockFile::kName); }, noLocks);
        ASSERT_TRUE(run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    }
    std::string thisRun;
    ASSERT_TRUE(PlatformFiles().runIdentity(thisRun).ok());
    EXPECT_EQ(duringTheRun, thisRun + "\n");
    EXPECT_FALSE(exists(FolderLockFile::kName));

    // A live run's lock file stops the run, which names the file.
    const std::string converted = readFile("a");
    const OtherRun other;
    writeFile(FolderLockFile::kName, other.identity);
    RunResult result = run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("another run"), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(lockFile()), std::string::npos) << result.message;
    EXPECT_EQ(readFile("a"), converted);

    // A lock file of another boot (or host) cannot be judged: the same stop.
    writeFile(FolderLockFile::kName, "00000000-0000-0000-0000-000000000000 1 1\n");
    EXPECT_FALSE(run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_EQ(readFile("a"), converted);

    // A killed run's lock file is taken over, and removed after the run.
    writeFile(FolderLockFile::kName, GoneRun());
    const std::string leftover = makeLeftover(root(), "half a copy"); // removed under the lock file too
    result = run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false });
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_NE(readFile("a"), converted);
    EXPECT_FALSE(exists(FolderLockFile::kName));
    EXPECT_FALSE(exists(FolderLockFile::kTakeoverName));
    EXPECT_FALSE(exists(leftover));
}

// Through a mount with a lock service and one without, the same folder: the run that holds the
// folder's flock still finds the other's lock file.
TEST_F(OtherPrograms, ARunHoldingTheFolderLockRespectsALiveLockFile)
{
    writeFile("a", "aaaa");
    const OtherRun other;
    writeFile(FolderLockFile::kName, other.identity);
    const RunResult result
        = run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(lockFile()), std::string::npos) << result.message;
    EXPECT_EQ(readFile("a"), "aaaa");

    writeFile(FolderLockFile::kName, GoneRun());
    EXPECT_TRUE(run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_FALSE(exists(FolderLockFile::kName));
}

// Runs that find the same stale lock file at the same moment: exactly one takes the folder. Each
// run takes its time to judge the file, so that all of them find it stale before any removes it.
TEST_F(OtherPrograms, OfRunsRacingToTakeOverAStaleLockFileOneWins)
{
    class SlowToJudge : public ForwardingFileLayer
    {
    public:
        Status runGone(const std::string& identity, bool& gone) override
        {
            ::usleep(20000);
            return ForwardingFileLayer::runGone(identity, gone);
        }

    private:
        ScopedFileLayer m_installed { *this };
    };
    constexpr int kRuns = 8;
    for (int round = 0; round < 5; ++round) {
        writeFile(FolderLockFile::kName, GoneRun());
        Pipe start;
        Pipe outcomes;
        Pipe finish;
        std::vector<pid_t> runs;
        for (int i = 0; i < kRuns; ++i) {
            runs.push_back(Spawn([&] {
                start.closeWrite();
                finish.closeWrite();
                start.await();
                const SlowToJudge slow;
                try {
                    const FolderLockFile lock(root(), true);
                    outcomes.tell('w');
                    finish.await(); // holds the folder until every run has tried
                    return 0;
                } catch (const tessarin::fileio::IoError&) {
                    outcomes.tell('l');
                }
                return 0;
            }));
        }
        start.closeWrite();
        int winners = 0;
        for (int i = 0; i < kRuns; ++i)
            winners += outcomes.await() == 'w';
        finish.closeWrite();
        for (pid_t run : runs)
            Reap(run);
        EXPECT_EQ(winners, 1) << "round " << round;
        EXPECT_FALSE(exists(FolderLockFile::kName));
        EXPECT_FALSE(exists(FolderLockFile::kTakeoverName));
    }
}
#endif
