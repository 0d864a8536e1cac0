// Rewriting a file in place without ever losing it. In the manner of a lock file: the new content
// is written to a temporary file beside the original, and only when it is complete, durable and
// carries everything the original had does it take the original's place, in one atomic rename.
// Until then the original is untouched; a SafeReplace destroyed before its rename removes its
// temporary file.
//
//   begin()     refuse what cannot be kept (other hard links, an owner or attribute the copy
//               cannot take), create the temporary file (unnamed where the system can, else
//               exclusive under a checked name; 0600), give it the original's owner and group,
//               then its extended attributes
//   output()    the caller writes the new content, telling wrote() as it goes so that the system
//               starts writing it to disk early, and copyWritten() at the end
//   startWriting()  start writing a small copy to disk, ahead of its flush
//   setMode()   the mode (after the owner and the content, which both clear setuid and setgid)
//   flush()     flush to disk, close; or flushedWith() when the whole file system was flushed
//   rename()    check that the original is still the file that was read, name an unnamed copy,
//               check that the copy's name still holds the copy, rename over it
//   releaseOriginal()  the hold on the replaced original, for the caller to close
//
// Every step goes through the file layer and throws IoError when it fails. The steps run in the
// order above, each once (startWriting() between copyWritten() and flush(), wrote() and output()
// between begin() and copyWritten(), keepHeld() before begin()); a step out of order, or any step
// after discard(), is a fault of the caller and stops the program with a message naming the step.
#pragma once

#include "fileio/filelayer.h"
#include "fileio/lockfile.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessarin::fileio {

// When a copy gets its name: only at its commit where the system can keep it unnamed until then
// (a killed run then leaves no copy behind), or at once for writers that reach it by its name.
enum class CopyName { AtCommit, AtCreation };

class SafeReplace
{
public:
    // target: the file to rewrite, links already resolved; shownPath: the name the user knows it
    // by, which every failure names. original: what it was when it was opened for reading; the
    // rename happens only while it still is.
    SafeReplace(std::string target, std::string shownPath, const FileInfo& original);
    SafeReplace(const SafeReplace&) = delete;
    SafeReplace& operator=(const SafeReplace&) = delete;
    ~SafeReplace();

    // Keeps the original held against writers (FileLayer::holdOriginal) until its rename or its
    // discard; a writer that opened it meanwhile stops the rename.
    void keepHeld(FileHandle hold);
    void begin(CopyName naming = CopyName::AtCommit);
    FileHandle& output();
    // Empty while the copy has no name.
    const std::string& temporaryPath() const { return m_temporary; }
    const std::string& shownPath() const { return m_shown; }
    // The copy holds its first `written` bytes; every few MiB their writing to disk is started.
    void wrote(std::uint64_t written);
    void copyWritten();
    // Starts writing to disk a copy too small to have been started as it was written.
    void startWriting();
    void setMode();
    void flush();
    // In place of flush(): the copy's file system was flushed as a whole after the copy was
    // complete, with the result given; closes the copy as flush() does.
    void flushedWith(const Status& fileSystemFlushed);
    void rename();
    // After the rename: the hold on the replaced file, often its last reference. Closing it frees
    // the old content (truncating it, discarding its blocks), which takes time that the caller may
    // spend elsewhere.
    FileHandle releaseOriginal();
    // Removes the temporary file now, unless it was renamed; nothing happens to the original.
    void discard();

private:
    // The last step done.
    enum class Stage { Created, Begun, Written, ModeSet, Flushed, Renamed, Discarded };

    void expectStage(Stage expected, const char* call) const;
    void expectStage(Stage first, Stage last, const char* call) const;
    void refuseOtherLinks() const;
    void createCopy(CopyName naming);
    void nameCopy();
    void checkCopyInPlace();
    void removeCopy();
    void copyOwner();
    void copyAttributes();
    void copyAttribute(const std::string& name);
    void startWriteback(std::uint64_t upTo);
    void checkUnchanged() const;
    void checkHeld() const;
    void checkTarget(const Status& status, const std::string& action) const;
    void checkCopy(const Status& status, const std::string& action) const;

    std::string m_target;
    std::string m_shown;
    FileInfo m_original;
    std::string m_folder;
    std::string m_temporary;
    FileHandle m_output;
    bool m_unnamed = false; // the copy has no name until nameCopy()
    FileInfo m_copy; // its identity when it was created, and its length once written
    FileHandle m_hold;
    std::uint64_t m_writebackStarted = 0; // bytes of the copy whose writing to disk has begun
    bool m_renamed = false;
    Stage m_stage = Stage::Created;
};

// Threads that a run keeps for the whole of its work, started when first needed: the flushes of a
// batch run on them, and the replaced originals are closed on them while the run goes on.
class BackgroundWork
{
public:
    BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;
    ~BackgroundWork(); // finishes every job given, then ends the threads

    // Runs task(0) .. task(count - 1), up to atOnce (at least 1) at a time, on the threads and on
    // the calling one; returns when all are done. Runs them all on the calling thread when no
    // thread can be started.
    void forEach(std::size_t count, std::size_t atOnce, const std::function<void(std::size_t)>& task);
    // Runs job on a thread later (at once on the calling thread when none can be started).
    void post(std::function<void()> job);
    // Returns when every job given so far is done.
    void finish();

private:
    void startThreads();
    void serve();

    std::size_t m_wanted;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_busy = 0;
    bool m_stopping = false;
};

// The copies of several files of one folder, committed together: each gets its mode, all are
// flushed (with one flush of the whole file system where the system offers it, else several at a
// time: the file layer must take calls from more than one thread here), then all are renamed over
// their files in the order they were added; the folder is flushed once, after the last batch or a
// failure. Flushing many files at once costs little more than flushing one, which is where a
// folder of small files spends its time. A failure at the k-th file still renames the k-1 before
// it, removes the copies from the k-th on, and throws. Batches are committed in the background
// while the caller writes the next: a batch is flushed while the one before it is renamed, and
// renamed only after the one before it, and only when that one did not fail.
class ReplaceBatch
{
public:
    // A batch is committed once it holds this many copies or this many bytes, whichever comes
    // first. Measured on ext4, against a file-by-file rewrite of the same folder: 10,000 files of
    // 4 KiB took 0.59x at 64 files a batch, 0.61x at 128, 0.54x at 256 and 0.52x at 512, so the
    // gain has flattened by 256, while the files that a power loss can catch in the middle grow,
    // and so do the descriptors held open (two per copy: the copy and its original's hold; fewer
    // files make a batch where the process may open few). 1,000 files of 1 MiB took 0.70x at 16 MiB a batch,
    // 0.71x at 32, 0.63-0.68x at 64, 0.72x at 128 and 0.81x at 256 (medians of 7 rounds, the sizes
    // interleaved in random order).
    static constexpr std::size_t kMaxFiles = 256;
    static constexpr std::uint64_t kMaxBytes = std::uint64_t { 64 } << 20;
    // Batches committed in the background at once: while one is renamed, the next ones are
    // flushed. Measured on ext4 with one flush of the file system a batch, 10,000 files of 4 KiB
    // took 0.97 s with three under way against 1.11 s with two (0.90 s with no flush at all), and
    // 1.03 s with four, whose flushes get in each other's way.
    static constexpr std::size_t kCommitsUnderWay = 3;

    // work flushes the copies and closes the replaced originals; it must outlive the batch.
    ReplaceBatch(std::string folder, BackgroundWork& work);
    ReplaceBatch(const ReplaceBatch&) = delete;
    ReplaceBatch& operator=(const ReplaceBatch&) = delete;
    // Copies never committed are removed with their SafeReplace; the originals given to work to
    // close are closed before it returns, so that none outlives the folder's lock.
    ~ReplaceBatch();

    // Takes a copy whose content is complete (copyWritten() done, nothing after it).
    void add(std::unique_ptr<SafeReplace> copy, std::uint64_t bytes);
    bool full() const { return m_pending.size() >= m_maxFiles || m_bytes >= kMaxBytes; }
    // Commits the copies added since the last call in the background, while the caller goes on;
    // first waits for the commits handed over before, all but the latest, throwing their failure.
    // Once a commit has failed, the copies added are removed instead, and the batch takes no more
    // (add() then stops the program: the caller must not go on after the failure it was thrown).
    void startCommit();
    // Commits every copy added, and returns when all are renamed and the folder is flushed; throws
    // the first failure.
    void commit();

private:
    void waitForCommits(std::size_t leftUnderWay);
    void openFileSystemFlush();
    void commitNow(std::vector<std::unique_ptr<SafeReplace>>& pending, const FileHandle& fileSystem,
        const std::shared_future<void>& before);
    void closeOriginals(std::vector<std::unique_ptr<SafeReplace>>& committed, std::size_t renamed);
    std::exception_ptr flushRenames();

    std::string m_folder;
    BackgroundWork& m_work;
    FileHandle m_fileSystem; // flushes the batch being written at once, where the system can
    std::deque<std::shared_future<void>> m_underWay; // the commits in the background, oldest first
    bool m_stopped = false; // a commit failed: the batch takes no more
    // The last file renamed since the folder was flushed, empty when none was. Set and flushed by
    // the commits one after the other (each renames only when the one before it is done), and by
    // the caller once they are all done.
    std::string m_lastRenamed;
    std::vector<std::unique_ptr<SafeReplace>> m_pending;
    std::size_t m_maxFiles; // kMaxFiles, or fewer where the process may open few files
    std::uint64_t m_bytes = 0;
};

// One run per folder at a time: holds the folder's advisory lock for as long as it lives, or its
// lock file where the file system cannot lock folders (a lock file of a live run is respected
// either way), and while holding it clears away the temporary files that killed runs left there.
class FolderLock
{
public:
    // Throws IoError when another run holds the folder or the folder cannot be opened.
    explicit FolderLock(const std::string& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Files of the temporary form that no run made (their check fails): kept, for the user to see.
    const std::vector<std::string>& unknownLeftovers() const { return m_unknown; }

private:
    void removeLeftovers(const std::string& folder);

    FileHandle m_lock;
    std::vector<std::string> m_unknown;
    std::unique_ptr<FolderLockFile> m_lockFile; // taken where the folder cannot be locked
};

} // namespace tessarin::fileio
