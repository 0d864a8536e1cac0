// The run's promise: whatever fails, and whenever, every file ends either as it was or fully
// converted, with what it had (owner, mode, attributes), and no temporary copy is left behind.
#include "engine/conversionrun.h"
#include "fileio/forwardinglayer.h"
#include "fileio/lockfile.h"
#include "fileio/safereplace.h"
#include "runfixture.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

using namespace tessarin::engine;
using tessarin::fileio::Failure;
using tessarin::fileio::FileInfo;
using tessarin::fileio::FolderLockFile;
using tessarin::fileio::ForwardingFileLayer;
using tessarin::fileio::NativeHandle;
using tessarin::fileio::ScopedFileLayer;
using tessarin::fileio::Status;
using tessarin::testing::RandomBytes;
using tessarin::testing::RunFixture;

namespace {

Status InjectedFailure()
{
    return Status::of(Failure::InputOutput, tessarin::fileio::Access::Writing);
}

// The flush of the whole file system wherever the tests run: on a tmpfs or an older kernel the
// platform's layer refuses it, yet syncfs() works there all the same, only without its guarantees,
// so the tests still take the run through it.
Status OpenFileSystemFlushAnywhere(
    ForwardingFileLayer& layer, const std::string& folder, NativeHandle& handle)
{
    Status opened = layer.ForwardingFileLayer::openFileSystemFlush(folder, handle);
#ifndef _WIN32
    if (opened.sysError == tessarin::fileio::SystemError(Failure::NotSupported)) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        opened = fd < 0 ? Status::fromSystem(errno, tessarin::fileio::Access::Writing) : Status {};
        handle = fd < 0 ? NativeHandle::None : static_cast<NativeHandle>(fd);
    }
#endif
    return opened;
}

// Fails the n-th call of the layer, whichever operation it is, once; remembers which one it was.
// A batch flushes its copies from several threads, so the count is atomic.
class FailAtCall : public ForwardingFileLayer
{
public:
    // folderLocks false: the folder cannot be locked (flock fails with ENOLCK), so the run takes a
    // lock file instead. fileSystemFlush false: the file system cannot be flushed as a whole, so
    // each copy is flushed on its own.
    explicit FailAtCall(int n, bool folderLocks = true, bool fileSystemFlush = true)
        : m_failAt(n)
        , m_folderLocks(folderLocks)
        , m_fileSystemFlush(fileSystemFlush)
    {
    }

    int calls() const { return m_calls; }
    const std::string& failed() const { return m_failed; }

    Status openExisting(const std::string& path, NativeHandle& handle) override
    {
        return hit("openExisting") ? fail() : ForwardingFileLayer::openExisting(path, handle);
    }
    Status create(const std::string& path, NativeHandle& handle) override
    {
        return hit("create") ? fail() : ForwardingFileLayer::create(path, handle);
    }
    Status openForReading(const std::string& path, NativeHandle& handle) override
    {
        return hit("openForReading") ? fail() : ForwardingFileLayer::openForReading(path, handle);
    }
    Status mayWrite(const std::string& path) override
    {
        return hit("mayWrite") ? fail() : ForwardingFileLayer::mayWrite(path);
    }
    Status holdOriginal(const std::string& path, NativeHandle& hold) override
    {
        if (hit("holdOriginal"))
            return fail();
        const Status held = ForwardingFileLayer::holdOriginal(path, hold);
        const std::lock_guard<std::mutex> guard(m_readOnlyMutex);
        m_readOnly[hold] = "close of a hold";
        return held;
    }
    Status checkHold(NativeHandle hold) override
    {
        return hit("checkHold") ? fail() : ForwardingFileLayer::checkHold(hold);
    }
    Status createExclusive(const std::string& path, NativeHandle& handle) override
    {
        return hit("createExclusive") ? fail() : ForwardingFileLayer::createExclusive(path, handle);
    }
    Status runIdentity(std::string& identity) override
    {
        return hit("runIdentity") ? fail() : ForwardingFileLayer::runIdentity(identity);
    }
    Status runGone(const std::string& identity, bool& gone) override
    {
        return hit("runGone") ? fail() : ForwardingFileLayer::runGone(identity, gone);
    }
    Status createTemporary(const std::string& folder, std::string& path, NativeHandle& handle) override
    {
        return hit("createTemporary") ? fail() : ForwardingFileLayer::createTemporary(folder, path, handle);
    }
    Status createUnnamed(const std::string& folder, NativeHandle& handle) override
    {
        return hit("createUnnamed") ? fail() : ForwardingFileLayer::createUnnamed(folder, handle);
    }
    Status nameUnnamed(NativeHandle handle, const std::string& path, tessarin::fileio::LinkVia via) override
    {
        const bool viaProc = via == tessarin::fileio::LinkVia::ProcFd;
        return hit(viaProc ? "nameUnnamed /proc" : "nameUnnamed")
            ? fail()
            : ForwardingFileLayer::nameUnnamed(handle, path, via);
    }
    Status seek(NativeHandle handle, std::int64_t position) override
    {
        return hit("seek") ? fail() : ForwardingFileLayer::seek(handle, position);
    }
    Status read(NativeHandle handle, void* buffer, std::size_t size, std::size_t& got) override
    {
        return hit("read") ? fail() : ForwardingFileLayer::read(handle, buffer, size, got);
    }
    Status write(NativeHandle handle, const void* buffer, std::size_t size) override
    {
        return hit("write") ? fail() : ForwardingFileLayer::write(handle, buffer, size);
    }
    Status sync(NativeHandle handle) override
    {
        return hit("sync") ? fail() : ForwardingFileLayer::sync(handle);
    }
    Status startWriteback(NativeHandle handle, std::int64_t offset, std::int64_t length) override
    {
        return hit("startWriteback") ? fail() : ForwardingFileLayer::startWriteback(handle, offset, length);
    }
    Status close(NativeHandle handle) override
    {
        std::string what = "close";
        {
            const std::lock_guard<std::mutex> guard(m_readOnlyMutex);
            if (const auto found = m_readOnly.find(handle); found != m_readOnly.end()) {
                what = found->second;
                m_readOnly.erase(found);
            }
        }
        const Status closed
            = ForwardingFileLayer::close(handle); // a failing close still releases the descriptor
        return hit(what.c_str()) ? fail() : closed;
    }
    Status fileInfo(NativeHandle handle, FileInfo& info) override
    {
        return hit("fileInfo") ? fail() : ForwardingFileLayer::fileInfo(handle, info);
    }
    Status pathInfo(const std::string& path, FileInfo& info, bool followLinks) override
    {
        return hit("pathInfo") ? fail() : ForwardingFileLayer::pathInfo(path, info, followLinks);
    }
    Status setOwner(NativeHandle handle, std::uint32_t owner, std::uint32_t group) override
    {
        return hit("setOwner") ? fail() : ForwardingFileLayer::setOwner(handle, owner, group);
    }
    Status setMode(NativeHandle handle, std::uint32_t mode) override
    {
        return hit("setMode") ? fail() : ForwardingFileLayer::setMode(handle, mode);
    }
    Status listAttributes(const std::string& path, std::vector<std::string>& names) override
    {
        return hit("listAttributes") ? fail() : ForwardingFileLayer::listAttributes(path, names);
    }
    Status readAttribute(
        const std::string& path, const std::string& name, std::string& value, bool& found) override
    {
        return hit("readAttribute") ? fail() : ForwardingFileLayer::readAttribute(path, name, value, found);
    }
    Status readAttribute(
        NativeHandle handle, const std::string& name, std::string& value, bool& found) override
    {
        return hit("readAttribute") ? fail() : ForwardingFileLayer::readAttribute(handle, name, value, found);
    }
    Status writeAttribute(NativeHandle handle, const std::string& name, const std::string& value) override
    {
        return hit("writeAttribute") ? fail() : ForwardingFileLayer::writeAttribute(handle, name, value);
    }
    Status rename(const std::string& from, const std::string& to) override
    {
        return hit("rename") ? fail() : ForwardingFileLayer::rename(from, to);
    }
    Status syncFolder(const std::string& folder) override
    {
        return hit("syncFolder") ? fail() : ForwardingFileLayer::syncFolder(folder);
    }
    Status openFileSystemFlush(const std::string& folder, NativeHandle& handle) override
    {
        handle = NativeHandle::None;
        if (hit("openFileSystemFlush"))
            return fail();
        if (!m_fileSystemFlush)
            return Status::of(Failure::NotSupported, tessarin::fileio::Access::Writing);
        const Status opened = OpenFileSystemFlushAnywhere(*this, folder, handle);
        if (opened.ok()) {
            const std::lock_guard<std::mutex> guard(m_readOnlyMutex);
            m_readOnly[handle] = "close of the file system's flush";
        }
        return opened;
    }
    Status flushFileSystem(NativeHandle handle) override
    {
        return hit("flushFileSystem") ? fail() : ForwardingFileLayer::flushFileSystem(handle);
    }
    Status lockFolder(const std::string& folder, NativeHandle& lockHandle) override
    {
        if (hit("lockFolder"))
            return fail();
        if (m_folderLocks)
            return ForwardingFileLayer::lockFolder(folder, lockHandle);
        lockHandle = NativeHandle::None;
        return {};
    }
    Status listTemporaries(const std::string& folder, std::vector<std::string>& names) override
    {
        return hit("listTemporaries") ? fail() : ForwardingFileLayer::listTemporaries(folder, names);
    }
    Status remove(const std::string& path) override
    {
        return hit("remove") ? fail() : ForwardingFileLayer::remove(path);
    }
    Status fileSize(const std::string& path, std::int64_t& size) override
    {
        return hit("fileSize") ? fail() : ForwardingFileLayer::fileSize(path, size);
    }
    Status readDirectory(const std::string& folder, std::vector<tessarin::fileio::DirEntry>& entries) override
    {
        return hit("readDirectory") ? fail() : ForwardingFileLayer::readDirectory(folder, entries);
    }
    bool entryKind(const std::string& path, tessarin::fileio::EntryKind& kind) override
    {
        return hit("entryKind") ? false : ForwardingFileLayer::entryKind(path, kind);
    }
    Status lockingText(const std::string& text, std::string& bytes) override
    {
        return hit("lockingText") ? fail() : ForwardingFileLayer::lockingText(text, bytes);
    }

private:
    bool hit(const char* operation)
    {
        if (++m_calls != m_failAt)
            return false;
        m_failed = operation;
        return true;
    }
    static Status fail() { return InjectedFailure(); }

    int m_failAt;
    bool m_folderLocks;
    bool m_fileSystemFlush;
    std::atomic<int> m_calls { 0 };
    std::string m_failed;
    std::mutex m_readOnlyMutex;
    std::map<NativeHandle, std::string> m_readOnly; // descriptors whose close loses nothing
    ScopedFileLayer m_installed { *this };
};

class KeepFiles : public RunFixture
{
protected:
    FileInfo info(const std::string& name) const
    {
        FileInfo result;
        EXPECT_TRUE(tessarin::fileio::PlatformFiles().pathInfo(path(name), result).ok()) << name;
        return result;
    }

private:
    // The error log lands outside the converted folder, where it would become an entry.
    tessarin::testing::ScratchFolder m_home;
    tessarin::testing::HomeAt m_homeAt { m_home.path() };
    tessarin::testing::ScopedPause m_noWaiting;
};

const char* AlgorithmName(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::Original:
        return "Original";
    case Algorithm::Improved:
        return "Improved";
    case Algorithm::Exchange:
        return "Exchange";
    }
    return "?";
}

} // namespace

// One failure at every call of whole runs, for each algorithm and direction: each file is either
// untouched or fully converted, files are done in walk order, nothing is left behind, and a
// failure that the run could not absorb is reported.
TEST_F(KeepFiles, AFailureAtAnyCallLeavesEveryFileWholeAndNothingBehind)
{
    const std::vector<std::string> names { "a", "b", "c" };
    const std::vector<std::string> inputs { RandomBytes(5000, 1), RandomBytes(13, 2), RandomBytes(4, 3) };
    // Removing a leftover copy, tidying killed runs' files, probing the target's kind, naming an
    // unnamed copy through its descriptor (/proc is the fallback), letting go of a file's hold or of
    // the file system's flush (read-only descriptors) and getting that flush (each copy is flushed
    // instead) may fail without harm; every other failure must stop the run.
    const std::set<std::string> harmless { "remove", "listTemporaries", "entryKind", "nameUnnamed",
        "close of a hold", "close of the file system's flush", "openFileSystemFlush" };
    struct Case
    {
        Direction direction;
        bool folderLocks;
        bool fileSystemFlush;
    };
    for (Algorithm algorithm : { Algorithm::Original, Algorithm::Improved, Algorithm::Exchange }) {
        // The lock file's calls, and the copies' flushes one by one, are the same whatever the run
        // does to the files: one case has each.
        std::vector<Case> cases { { Direction::Convert, true, true }, { Direction::Deconvert, true, true } };
        if (algorithm == Algorithm::Improved) {
            cases.push_back({ Direction::Convert, true, false });
#ifndef _WIN32 // Windows locks every folder (a named mutex)
            cases.push_back({ Direction::Convert, false, true });
#endif
        }
        for (const auto& [direction, folderLocks, fileSystemFlush] : cases) {
            const RunSettings settings { "code", algorithm, true, true };
            auto restore = [&] {
                for (std::size_t i = 0; i < names.size(); ++i)
                    writeFile(names[i], inputs[i]);
            };
            restore();
            ASSERT_TRUE(run(folderMask(), direction, settings).ok);
            std::vector<std::string> converted;
            for (const std::string& name : names)
                converted.push_back(readFile(name));

            // The very last call releases the folder's lock, which has nothing left to lose.
            int callsOfACleanRun = 0;
            {
                restore();
                FailAtCall counting(0, folderLocks, fileSystemFlush);
                ASSERT_TRUE(run(folderMask(), direction, settings).ok);
                callsOfACleanRun = counting.calls();
            }
            for (int n = 1;; ++n) {
                restore();
                FailAtCall layer(n, folderLocks, fileSystemFlush);
                const RunResult result = run(folderMask(), direction, settings);
                const std::string where = std::string(AlgorithmName(algorithm))
                    + (direction == Direction::Convert ? " convert" : " deconvert")
                    + (folderLocks ? "" : " with a lock file")
                    + (fileSystemFlush ? "" : " flushing each copy") + ", call " + std::to_string(n) + " ("
                    + layer.failed() + ")";
                std::size_t done = 0;
                while (done < names.size() && readFile(names[done]) == converted[done])
                    ++done;
                for (std::size_t i = done; i < names.size(); ++i)
                    EXPECT_TRUE(readFile(names[i]) == inputs[i])
                        << where << ": " << names[i] << " is neither as it was nor converted; "
                        << result.message;
                // A lock file whose removal failed stays; the next run takes it over.
                if (!folderLocks && layer.failed() == "remove")
                    std::filesystem::remove(std::filesystem::u8path(path(FolderLockFile::kName)));
                EXPECT_EQ(leftoverTemporaries(), 0) << where;
                if (layer.failed().empty()) {
                    EXPECT_TRUE(result.ok) << where;
                    break;
                }
                if (!harmless.count(layer.failed()) && n != callsOfACleanRun) {
                    EXPECT_FALSE(result.ok) << where;
                }
                if (result.ok) {
                    EXPECT_EQ(done, names.size()) << where;
                    continue;
                }
                EXPECT_NE(result.message.find(InjectedFailure().reason()), std::string::npos)
                    << where << ": " << result.message;
                // Every file before the one the run stopped at is converted, even those whose
                // copies waited in the same batch; that file too only when the failure came after
                // its rename, in flushing the folder.
                const auto stoppedAt = std::find_if(names.begin(), names.end(),
                    [&](const std::string& name) { return result.path == path(name); });
                if (stoppedAt != names.end()) {
                    const auto k = static_cast<std::size_t>(stoppedAt - names.begin());
                    EXPECT_TRUE(done == k || (done == k + 1 && layer.failed() == "syncFolder"))
                        << where << ": " << done;
                    if (done == k + 1) { // the message says that the named file is converted
                        EXPECT_NE(result.message.find("this file and the files before it are converted"),
                            std::string::npos)
                            << where << ": " << result.message;
                    }
                }
            }
        }
    }
}

// A folder of more files than a batch takes: one batch is flushed and renamed in the background
// while the next is written. A failure in either, or in both at once, still leaves the files
// before the one named converted and every later one as it was, whichever batch it fell in.
TEST_F(KeepFiles, AFailureWhileTheNextBatchIsWrittenStopsAtTheFirstFileInWalkOrder)
{
    // Fails the n-th call of each operation named, counted per operation.
    class FailNth : public ForwardingFileLayer
    {
    public:
        // fileSystemFlush false: each copy is flushed on its own.
        FailNth(std::map<std::string, int> failAt, bool fileSystemFlush)
            : m_failAt(std::move(failAt))
            , m_fileSystemFlush(fileSystemFlush)
        {
        }
        Status read(NativeHandle handle, void* buffer, std::size_t size, std::size_t& got) override
        {
            return hit("read") ? InjectedFailure() : ForwardingFileLayer::read(handle, buffer, size, got);
        }
        Status sync(NativeHandle handle) override
        {
            return hit("sync") ? InjectedFailure() : ForwardingFileLayer::sync(handle);
        }
        Status openFileSystemFlush(const std::string& folder, NativeHandle& handle) override
        {
            handle = NativeHandle::None;
            return m_fileSystemFlush ? OpenFileSystemFlushAnywhere(*this, folder, handle)
                                     : Status::of(Failure::NotSupported, tessarin::fileio::Access::Writing);
        }
        Status flushFileSystem(NativeHandle handle) override
        {
            return hit("flushFileSystem") ? InjectedFailure() : ForwardingFileLayer::flushFileSystem(handle);
        }
        // Full batches of 256, whatever this machine's limit of open files.
        std::size_t openFilesAllowed() override { return std::size_t { 1 } << 20; }
        Status rename(const std::string& from, const std::string& to) override
        {
            return hit("rename") ? InjectedFailure() : ForwardingFileLayer::rename(from, to);
        }

    private:
        bool hit(const std::string& operation)
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            const auto found = m_failAt.find(operation);
            return found != m_failAt.end() && ++m_calls[operation] == found->second;
        }

        std::map<std::string, int> m_failAt;
        bool m_fileSystemFlush;
        std::map<std::string, int> m_calls;
        std::mutex m_mutex;
        ScopedFileLayer m_installed { *this };
    };

    constexpr int kFiles = 600; // two full batches of 256 and part of a third
    auto name = [](int i) {
        std::string digits = std::to_string(i);
        return "f" + std::string(3 - digits.size(), '0') + digits;
    };
    const RunSettings settings { "code", Algorithm::Improved, false, false };
    struct Case
    {
        std::map<std::string, int> failAt;
        int firstUnconverted; // -1: any, as long as the walk order holds
        bool fileSystemFlush = true; // false: each copy is flushed on its own
    };
    const std::vector<Case> cases {
        { { { "rename", 10 } }, 9 }, // in the first batch, while the second is written and fills up
        { { { "rename", 260 } }, 259 }, // in the second
        { { { "read", 270 } }, 269 }, // writing the second while the first commits
        { { { "read", 530 } }, 529 }, // writing the third
#ifndef _WIN32 // Windows flushes each copy on its own
        { { { "flushFileSystem", 2 } }, 256 }, // the second batch: none of it is renamed
#endif
        { { { "sync", 100 } }, -1, false },
        { { { "rename", 5 }, { "read", 258 } }, 4 }, // both: the earlier file is the one told
    };
    for (const Case& failure : cases) {
        for (int i = 0; i < kFiles; ++i)
            writeFile(name(i), std::string(64, static_cast<char>('a' + i % 26)));
        RunResult result;
        {
            FailNth layer(failure.failAt, failure.fileSystemFlush);
            result = run(folderMask(), Direction::Convert, settings);
        }
        const std::string where = "failing " + failure.failAt.begin()->first + " "
            + std::to_string(failure.failAt.begin()->second);
        EXPECT_FALSE(result.ok) << where;
        int done = 0;
        while (done < kFiles && readFile(name(done)) != std::string(64, static_cast<char>('a' + done % 26)))
            ++done;
        for (int i = done; i < kFiles; ++i)
            EXPECT_TRUE(readFile(name(i)) == std::string(64, static_cast<char>('a' + i % 26)))
                << where << ": " << name(i) << " is converted after " << name(done) << ", which is not";
        EXPECT_EQ(result.path, path(name(done))) << where << ": " << result.message;
        if (failure.firstUnconverted >= 0) {
            EXPECT_EQ(done, failure.firstUnconverted) << where;
        }
        EXPECT_EQ(leftoverTemporaries(), 0) << where;
        for (int i = 0; i < kFiles; ++i)
            std::filesystem::remove(std::filesystem::u8path(path(name(i))));
    }
}

// A flush of the file system reports a failed write once, to the first flush through the handle
// that comes after it. So each batch flushes through a handle of its own, opened before its first
// copy was made: one shared by batches flushing at the same time could hand a batch's failure to
// another, and the failed batch's copies would be renamed.
TEST_F(KeepFiles, EachBatchFlushesThroughAHandleOfItsOwnOpenedBeforeItsCopies)
{
    class RecordFlushes : public ForwardingFileLayer
    {
    public:
        Status openFileSystemFlush(const std::string& folder, NativeHandle& handle) override
        {
            const Status opened = OpenFileSystemFlushAnywhere(*this, folder, handle);
            if (opened.ok())
                record({ 'O', handle });
            return opened;
        }
        Status flushFileSystem(NativeHandle handle) override
        {
            record({ 'F', handle });
            return ForwardingFileLayer::flushFileSystem(handle);
        }
        Status createUnnamed(const std::string& folder, NativeHandle& handle) override
        {
            const Status created = ForwardingFileLayer::createUnnamed(folder, handle);
            if (created.ok())
                record({ 'C', NativeHandle::None });
            return created;
        }
        Status createTemporary(const std::string& folder, std::string& path, NativeHandle& handle) override
        {
            const Status created = ForwardingFileLayer::createTemporary(folder, path, handle);
            if (created.ok())
                record({ 'C', NativeHandle::None });
            return created;
        }
        std::size_t openFilesAllowed() override { return std::size_t { 1 } << 20; } // full batches

        std::vector<std::pair<char, NativeHandle>> events;

    private:
        void record(std::pair<char, NativeHandle> event)
        {
            const std::lock_guard<std::mutex> guard(m_mutex);
            events.push_back(event);
        }
        std::mutex m_mutex;
        ScopedFileLayer m_installed { *this };
    };

#ifdef _WIN32
    GTEST_SKIP() << "Windows flushes each copy on its own";
#endif
    constexpr std::size_t kFiles = 600; // two full batches and part of a third
    for (std::size_t i = 0; i < kFiles; ++i)
        writeFile("f" + std::to_string(1000 + i), RandomBytes(64, static_cast<std::uint32_t>(i)));
    RecordFlushes layer;
    ASSERT_TRUE(run(folderMask(), Direction::Convert, { "code", Algorithm::Improved, false, false }).ok);

    // A descriptor's number comes back once it is closed: each opening counts on its own.
    struct Opening
    {
        std::size_t copiesBefore;
        int flushes;
    };
    std::vector<Opening> openings;
    std::map<NativeHandle, std::size_t> current; // handle -> its latest opening
    std::size_t copies = 0;
    for (const auto& [what, handle] : layer.events) {
        if (what == 'C') {
            ++copies;
        } else if (what == 'O') {
            current[handle] = openings.size();
            openings.push_back({ copies, 0 });
        } else {
            ASSERT_TRUE(current.count(handle)) << "a flush through a handle never opened";
            ++openings[current[handle]].flushes;
        }
    }
    // The probe for unnamed copies (one empty file) aside, each batch's handle was opened before
    // its first copy: after the copies of the whole batches before it.
    std::vector<std::size_t> batchesStartAt;
    for (const Opening& opening : openings) {
        EXPECT_LE(opening.flushes, 1) << "one handle flushed several batches";
        if (opening.flushes == 1)
            batchesStartAt.push_back(opening.copiesBefore);
    }
    const std::size_t probe = copies - kFiles;
    EXPECT_EQ(batchesStartAt,
        (std::vector<std::size_t> { 0, probe + tessarin::fileio::ReplaceBatch::kMaxFiles,
            probe + 2 * tessarin::fileio::ReplaceBatch::kMaxFiles }));
}

// Ctrl-C, SIGTERM or the window's Abort reach the run as an exception from its view: the copies
// already complete are committed, the file in progress and the later ones stay as they were.
TEST_F(KeepFiles, AnInterruptCommitsTheFilesBeforeItAndNothingAfter)
{
    class InterruptAt : public tessarin::testing::RecordingView
    {
    public:
        void showBusy(const std::string& status, std::uint64_t total) override
        {
            if (status.size() >= 2
                && status.compare(status.size() - 2, 2, std::string { tessarin::fileio::kSeparator, 'c' })
                    == 0)
                throw std::runtime_error("interrupted");
            RecordingView::showBusy(status, total);
        }
    } interrupting;
    for (Algorithm algorithm : { Algorithm::Improved, Algorithm::Exchange }) {
        for (const char* name : { "a", "b", "c", "d" })
            writeFile(name, std::string(10, *name));
        const RunResult result
            = ConvertFiles(folderMask(), Direction::Convert, { "k", algorithm, false, false }, interrupting);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(readFile("a"), std::string(10, 'a')) << AlgorithmName(algorithm);
        EXPECT_NE(readFile("b"), std::string(10, 'b')) << AlgorithmName(algorithm);
        EXPECT_EQ(readFile("c"), std::string(10, 'c')) << AlgorithmName(algorithm);
        EXPECT_EQ(readFile("d"), std::string(10, 'd')) << AlgorithmName(algorithm);
        EXPECT_EQ(leftoverTemporaries(), 0);
    }
}

#ifndef _WIN32 // POSIX only: owners, modes, extended attributes, hard links, flock and fork
TEST_F(KeepFiles, OwnerModeWithSetuidAndExtendedAttributesAreKept)
{
    writeFile("tool", "#!/bin/sh\necho hello\n");
    ASSERT_EQ(::chown(path("tool").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path("tool").c_str(), 06754), 0);
    ASSERT_EQ(::setxattr(path("tool").c_str(), "user.origin", "here", 4, 0), 0);
    const bool haveAcl
        = std::system(("setfacl -m u:65534:r-- '" + path("tool") + "' 2>/dev/null").c_str()) == 0;
    std::string aclBefore(256, '\0');
    const ssize_t aclSize
        = ::getxattr(path("tool").c_str(), "system.posix_acl_access", aclBefore.data(), aclBefore.size());
    const FileInfo before = info("tool");

    ASSERT_TRUE(run(path("tool"), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);

    const FileInfo after = info("tool");
    EXPECT_NE(after.inode, before.inode); // rewritten, not patched in place
    EXPECT_EQ(after.owner, 65534u);
    EXPECT_EQ(after.group, 65534u);
    EXPECT_EQ(after.mode, before.mode);
    char value[16] = {};
    EXPECT_EQ(::getxattr(path("tool").c_str(), "user.origin", value, sizeof value), 4);
    EXPECT_STREQ(value, "here");
    if (haveAcl) {
        std::string aclAfter(256, '\0');
        ASSERT_EQ(
            ::getxattr(path("tool").c_str(), "system.posix_acl_access", aclAfter.data(), aclAfter.size()),
            aclSize);
        EXPECT_EQ(aclAfter.substr(0, aclSize), aclBefore.substr(0, aclSize));
    }
}

// A set-group-ID folder gives every new file the folder's group, and the copy's mode may already
// be the file's: owner, group and mode are what the file had whichever of them the copy was given.
TEST_F(KeepFiles, OwnerGroupAndModeAreKeptInASetGroupIdFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other users and groups";
    constexpr std::uint32_t kFolderGroup = 4242;
    ASSERT_EQ(::mkdir(path("shared").c_str(), 0775), 0);
    ASSERT_EQ(::chown(path("shared").c_str(), 0, kFolderGroup), 0);
    ASSERT_EQ(::chmod(path("shared").c_str(), 02775), 0);
    struct Case
    {
        const char* name;
        std::uint32_t owner;
        std::uint32_t group;
        std::uint32_t mode;
    };
    const std::vector<Case> cases {
        { "a-other-group", 0, 0, 0644 }, // the copy's group (the folder's) is not the file's
        { "b-folder-group", 0, kFolderGroup, 0600 }, // owner, group and mode as the copy has them
        { "c-other-owner", 65534, kFolderGroup, 02750 },
        { "d-mode-only", 0, 0, 0600 },
    };
    for (const Case& file : cases) {
        const std::string name = std::string("shared/") + file.name;
        writeFile(name, "content of " + name);
        ASSERT_EQ(::chown(path(name).c_str(), file.owner, file.group), 0);
        ASSERT_EQ(::chmod(path(name).c_str(), file.mode), 0);
    }

    ASSERT_TRUE(run(path("shared/*.*"), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);

    for (const Case& file : cases) {
        const std::string name = std::string("shared/") + file.name;
        const FileInfo after = info(name);
        EXPECT_NE(readFile(name), "content of " + name);
        EXPECT_EQ(after.owner, file.owner) << name;
        EXPECT_EQ(after.group, file.group) << name;
        EXPECT_EQ(after.mode, file.mode) << name;
    }
}

TEST_F(KeepFiles, RefusesAFileWithAnotherHardLinkAndStopsThere)
{
    writeFile("a", "aaaa");
    writeFile("b", "bbbb");
    writeFile("c", "cccc");
    ASSERT_EQ(::link(path("b").c_str(), path("other-name-of-b").c_str()), 0);
    const RunResult result
        = run(folderMask(), Direction::Convert, { "c", Algorithm::Exchange, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.path, path("b"));
    EXPECT_NE(result.message.find("hard links"), std::string::npos) << result.message;
    EXPECT_NE(readFile("a"), "aaaa");
    EXPECT_EQ(readFile("b"), "bbbb");
    EXPECT_EQ(readFile("c"), "cccc");
    EXPECT_EQ(leftoverTemporaries(), 0);
}

// Another program writes to the file while its copy is being finished: the file is left as that
// program made it and the run stops. (Windows turns such a writer away: see test_windows.cpp.)
TEST_F(KeepFiles, AFileChangedDuringItsConversionIsLeftAsItNowIs)
{
    class AppendWhileFinishing : public ForwardingFileLayer
    {
    public:
        explicit AppendWhileFinishing(std::string victim)
            : m_victim(std::move(victim))
        {
        }
        Status sync(NativeHandle handle) override
        {
            std::ofstream(m_victim, std::ios::app) << "+more";
            return ForwardingFileLayer::sync(handle);
        }

    private:
        std::string m_victim;
        ScopedFileLayer m_installed { *this };
    };
    for (Algorithm algorithm : { Algorithm::Improved, Algorithm::Exchange }) {
        writeFile("f", "original");
        AppendWhileFinishing layer(path("f"));
        const RunResult result = run(folderMask(), Direction::Convert, { "c", algorithm, false, false });
        EXPECT_FALSE(result.ok) << AlgorithmName(algorithm);
        EXPECT_NE(result.message.find("changed while it was being converted"), std::string::npos)
            << result.message;
        EXPECT_EQ(readFile("f"), "original+more") << AlgorithmName(algorithm);
        EXPECT_EQ(leftoverTemporaries(), 0);
    }
}

#endif

#ifndef _WIN32 // Windows holds the copy open without delete sharing: nobody can replace it then
// Another program replaces or deletes the run's copy while it is written: the copy never takes
// the file's place, the run stops at that file, and the other program's file is not removed.
TEST_F(KeepFiles, ACopyReplacedOrDeletedMidRunNeverReplacesTheFile)
{
    enum class Tamper { Replace, Delete };
    class TamperWithCopy : public ForwardingFileLayer
    {
    public:
        explicit TamperWithCopy(Tamper how)
            : m_how(how)
        {
        }
        // Copies that have no name until their commit give nothing to tamper with meanwhile.
        Status createUnnamed(const std::string&, NativeHandle& handle) override
        {
            handle = NativeHandle::None;
            return Status::of(Failure::NotSupported, tessarin::fileio::Access::Writing);
        }
        Status createTemporary(const std::string& folder, std::string& path, NativeHandle& handle) override
        {
            const Status created = ForwardingFileLayer::createTemporary(folder, path, handle);
            m_copy = path;
            m_handle = handle;
            return created;
        }
        // "Exchange" reaches its copy by name, the byte ciphers through its descriptor.
        Status openExisting(const std::string& path, NativeHandle& handle) override
        {
            if (path == m_copy)
                tamper();
            return ForwardingFileLayer::openExisting(path, handle);
        }
        Status write(NativeHandle handle, const void* buffer, std::size_t size) override
        {
            if (handle == m_handle)
                tamper();
            return ForwardingFileLayer::write(handle, buffer, size);
        }

    private:
        void tamper()
        {
            if (m_done)
                return;
            m_done = true;
            const auto copy = std::filesystem::u8path(m_copy);
            if (m_how == Tamper::Delete) {
                std::filesystem::remove(copy);
                return;
            }
            const auto intruder = std::filesystem::u8path(m_copy + ".other");
            tessarin::testing::WriteWholeFile(intruder, "another program's file");
            std::filesystem::rename(intruder, copy);
        }

        Tamper m_how;
        std::string m_copy;
        NativeHandle m_handle = NativeHandle::None;
        bool m_done = false;
        ScopedFileLayer m_installed { *this };
    };
    for (Algorithm algorithm : { Algorithm::Improved, Algorithm::Exchange }) {
        for (Tamper how : { Tamper::Replace, Tamper::Delete }) {
            const std::string where = std::string(AlgorithmName(algorithm))
                + (how == Tamper::Replace ? ", copy replaced" : ", copy deleted");
            const std::string original = RandomBytes(100000, 7);
            writeFile("f", original);
            RunResult result;
            {
                TamperWithCopy layer(how);
                result = run(folderMask(), Direction::Convert, { "c", algorithm, false, false });
            }
            EXPECT_FALSE(result.ok) << where;
            EXPECT_EQ(result.path, path("f")) << where;
            EXPECT_NE(result.message.find("temporary copy"), std::string::npos)
                << where << ": " << result.message;
            EXPECT_TRUE(readFile("f") == original) << where;
            // What took the copy's name is another program's, and stays.
            EXPECT_EQ(leftoverTemporaries(), how == Tamper::Replace ? 1 : 0) << where;
            for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(root())))
                std::filesystem::remove(entry.path());
        }
    }
}
#endif

// Only what a run made is removed: a name typed by a person, a leftover copied into a new file
// (as a backup restore or "cp -a" does) and one with another link stay, and the run names them.
TEST_F(KeepFiles, LeftoversOfKilledRunsAreRemovedAndNothingElse)
{
    writeFile("a", "aaaa");
    const std::string killedRunsCopy = makeLeftover(root(), "half a copy");
    const std::string typed = ".tessarin-Ab3dEf7hIj9L.tmp";
    writeFile(typed, "someone's own file");
    writeFile(".tessarin-short.tmp", "someone's other file");
    makeFolder("elsewhere");
    const std::string restored = makeLeftover(path("elsewhere"), "restored from a backup");
    std::filesystem::copy_file(
        std::filesystem::u8path(path("elsewhere/" + restored)), std::filesystem::u8path(path(restored)));
    std::vector<std::string> kept { typed, restored };
#ifndef _WIN32
    const std::string linked = makeLeftover(root(), "linked elsewhere");
    ASSERT_EQ(::link(path(linked).c_str(), path("elsewhere/link").c_str()), 0);
    kept.push_back(linked);
#endif

    view.subfolders = false;
    const RunResult result
        = run(folderMask(), Direction::Convert, { "c", Algorithm::Original, false, false });
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(path(killedRunsCopy))));
    EXPECT_EQ(readFile(typed), "someone's own file");
    EXPECT_EQ(readFile(".tessarin-short.tmp"), "someone's other file");
    EXPECT_EQ(readFile(restored), "restored from a backup");
#ifndef _WIN32
    EXPECT_EQ(readFile(linked), "linked elsewhere");
#endif
    std::string notes;
    for (const std::string& note : result.notes)
        notes += note + "\n";
    for (const std::string& name : kept)
        EXPECT_NE(notes.find(path(name)), std::string::npos) << name << " not named in:\n" << notes;

    // Chosen as the target, such a file is converted like any other.
    ASSERT_TRUE(run(path(typed), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_NE(readFile(typed), "someone's own file");
    ASSERT_TRUE(run(path(typed), Direction::Deconvert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_EQ(readFile(typed), "someone's own file");
}

#ifndef _WIN32
TEST_F(KeepFiles, AFolderLockedByAnotherRunIsLeftAlone)
{
    writeFile("a", "aaaa");
    makeFolder("sub");
    writeFile("sub/b", "bbbb");
    struct Locked
    {
        int fd;
        ~Locked() { ::close(fd); }
    } other { ::open(path("sub").c_str(), O_RDONLY | O_DIRECTORY) };
    ASSERT_EQ(::flock(other.fd, LOCK_EX | LOCK_NB), 0);

    const RunResult result
        = run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.path, path("sub"));
    EXPECT_NE(result.message.find("another run"), std::string::npos) << result.message;
    EXPECT_NE(readFile("a"), "aaaa"); // before the locked folder: converted
    EXPECT_EQ(readFile("sub/b"), "bbbb");

    // A run whose target folder itself is locked touches nothing.
    writeFile("sub/c", "cccc");
    EXPECT_FALSE(run(path("sub/c"), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_EQ(readFile("sub/c"), "cccc");
}

// A plain user may write to another user's file in a shared folder, but could not give the copy
// back to its owner: the file is refused rather than handed to whoever converted it.
TEST_F(KeepFiles, AnotherUsersFileIsRefusedToAPlainUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ASSERT_EQ(::chmod(root().c_str(), 0777), 0);
    writeFile("shared", "team notes");
    ASSERT_EQ(::chmod(path("shared").c_str(), 0666), 0); // root's, writable by all
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        const RunResult result = ConvertFiles(
            path("shared"), Direction::Convert, { "c", Algorithm::Improved, false, false }, view);
        ::_exit(!result.ok && result.message.find("owner") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile("shared"), "team notes");
    EXPECT_EQ(info("shared").owner, 0u);
    EXPECT_EQ(leftoverTemporaries(), 0);
}

// Without the capability that linkat(AT_EMPTY_PATH) needs on older kernels, an unnamed copy is
// named through /proc/self/fd.
TEST_F(KeepFiles, AnUnnamedCopyIsNamedThroughProcWhenItsDescriptorCannotBe)
{
    class NoDescriptorLinks : public ForwardingFileLayer
    {
    public:
        Status nameUnnamed(
            NativeHandle handle, const std::string& path, tessarin::fileio::LinkVia via) override
        {
            if (via == tessarin::fileio::LinkVia::Descriptor)
                return Status::of(Failure::NotFound, tessarin::fileio::Access::Writing);
            ++throughProc;
            return ForwardingFileLayer::nameUnnamed(handle, path, via);
        }
        int throughProc = 0;

    private:
        ScopedFileLayer m_installed { *this };
    };
    NativeHandle probe = NativeHandle::None;
    if (!tessarin::fileio::PlatformFiles().createUnnamed(root(), probe).ok())
        GTEST_SKIP() << "no unnamed files on this file system";
    tessarin::fileio::PlatformFiles().close(probe);

    writeFile("a", "first file");
    writeFile("b", "second file");
    NoDescriptorLinks layer;
    const RunSettings settings { "c", Algorithm::Improved, false, false };
    ASSERT_TRUE(run(folderMask(), Direction::Convert, settings).ok);
    EXPECT_NE(readFile("a"), "first file");
    EXPECT_GE(layer.throughProc, 2);
    ASSERT_TRUE(run(folderMask(), Direction::Deconvert, settings).ok);
    EXPECT_EQ(readFile("a"), "first file");
    EXPECT_EQ(readFile("b"), "second file");
    EXPECT_EQ(leftoverTemporaries(), 0);
}

// A tree deeper than PATH_MAX: the run stops at the first folder it cannot reach and says so; it
// never takes the folder as gone. Built and removed through folder descriptors, since the whole
// path is too long for the system (and for std::filesystem::remove_all).
TEST_F(KeepFiles, AFolderBeyondPathMaxStopsTheRunWithAMessage)
{
    const std::string name(200, 'd');
    std::vector<int> levels { ::open(root().c_str(), O_RDONLY | O_DIRECTORY) };
    std::string deepest = root();
    while (deepest.size() <= PATH_MAX + 200) {
        ASSERT_EQ(::mkdirat(levels.back(), name.c_str(), 0700), 0);
        levels.push_back(::openat(levels.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(levels.back(), 0);
        deepest += "/" + name;
    }
    const int deepFile = ::openat(levels.back(), "deep", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(deepFile, "deep", 4), 4);
    ::close(deepFile);
    writeFile("afile", "top file");

    const RunResult result
        = run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find(std::strerror(ENAMETOOLONG)), std::string::npos) << result.message;
    EXPECT_NE(readFile("afile"), "top file"); // before the deep folder in walk order
    const RunResult deepTarget
        = run(deepest + "/deep", Direction::Convert, { "c", Algorithm::Improved, false, false });
    EXPECT_FALSE(deepTarget.ok);
    EXPECT_NE(deepTarget.message.find(std::strerror(ENAMETOOLONG)), std::string::npos) << deepTarget.message;

    char content[8] = {};
    const int check = ::openat(levels.back(), "deep", O_RDONLY);
    EXPECT_EQ(::read(check, content, sizeof content), 4);
    ::close(check);
    EXPECT_STREQ(content, "deep");
    ASSERT_EQ(::unlinkat(levels.back(), "deep", 0), 0);
    for (std::size_t i = levels.size() - 1; i > 0; --i) {
        ::close(levels[i]);
        EXPECT_EQ(::unlinkat(levels[i - 1], name.c_str(), AT_REMOVEDIR), 0);
    }
    ::close(levels[0]);
}

// A deconversion killed in the middle of a file leaves no copy, and so no plain text, behind:
// the copy has no name until it is committed.
TEST_F(KeepFiles, AKilledDeconversionLeavesNoCopy)
{
    NativeHandle probe = NativeHandle::None;
    if (!tessarin::fileio::PlatformFiles().createUnnamed(root(), probe).ok())
        GTEST_SKIP() << "no unnamed files on this file system";
    tessarin::fileio::PlatformFiles().close(probe);
    const std::string converted = RandomBytes(16 << 20, 9);
    writeFile("secret", converted);

    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        class SignalProgress : public tessarin::testing::RecordingView
        {
        public:
            explicit SignalProgress(int fd)
                : m_fd(fd)
            {
            }
            void setProgress(std::uint64_t done) override
            {
                if (::write(m_fd, "x", 1) != 1)
                    ::_exit(3);
                ::pause(); // hold here, mid-file, until killed
                RecordingView::setProgress(done);
            }

        private:
            int m_fd;
        } view(started[1]);
        ConvertFiles(path("secret"), Direction::Deconvert, { "c", Algorithm::Improved, false, false }, view);
        ::_exit(2);
    }
    char signal = 0;
    EXPECT_EQ(::read(started[0], &signal, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(started[0]);
    ::close(started[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(leftoverTemporaries(), 0);
    EXPECT_TRUE(readFile("secret") == converted);
}
#endif
