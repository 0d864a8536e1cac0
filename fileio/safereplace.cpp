#include "fileio/safereplace.h"

#include "fileio/paths.h"
#include "fileio/tempname.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tessarin::fileio {

namespace {

// Refusals and detected changes are no failure of the system, so there is no system error to
// name; access denied is the code closest to "this file may not be rewritten".
constexpr ResultCode kRefused = ResultCode::AccessDenied;

// The run's background threads: the batches' commits (three under way, each waiting for the one
// before it) and the flushes of copies one by one run on them, and so does the closing of the
// originals that the renames replaced. Those closes free the files' blocks, and on a disk mounted
// with discard a file system without a journal discards them there and then, one request per file
// and each waited for: on such a disk a batch's closes take longer than its commit, and with too
// few threads the next commits queue behind them. 10,000 files of 4 KiB on ext4 without a journal
// took 1.05 s with 32 threads against 1.15 s with 16 and 1.20 s with 8 (0.94 s with no flush at
// all).
constexpr std::size_t kBackgroundThreads = 32;
// Copies flushed one by one at the same time: each flush mostly waits for the disk, and the waits
// overlap. 5,000 files of 4 KiB on ext4 took 3.6-6.0 s with eight against 5.9-9.9 s with four, and
// 3.1-5.6 s with eight against 3.2-6.3 s with sixteen.
constexpr std::size_t kFlushesAtOnce = 8;

// Starting the disk writes of a big copy as it grows leaves little for the final flush to do.
constexpr std::uint64_t kWritebackStep = std::uint64_t { 8 } << 20;
// A small copy's writing is started only when its batch is committed, on the committing thread
// (startWriting()): started on the run's thread as each copy was complete, it took a sixth of
// the CPU time of a folder of 4 KiB files.
constexpr std::uint64_t kWritebackFrom = std::uint64_t { 1 } << 20;

// Gives the unnamed file at handle a checked name in folder: through its descriptor, else through
// /proc/self/fd (the descriptor form needs a capability on older kernels).
Status NameUnnamed(
    NativeHandle handle, const FileInfo& identity, const std::string& folder, std::string& path)
{
    path = JoinPath(folder, CheckedTemporaryName(identity.device, identity.inode));
    const Status named = Files().nameUnnamed(handle, path, LinkVia::Descriptor);
    return named.ok() ? named : Files().nameUnnamed(handle, path, LinkVia::ProcFd);
}

// Whether unnamed copies can be named here, in work: found out once, with an empty file, so that
// where they cannot (no O_TMPFILE, no capability and no /proc) the copies are named from the start
// instead. Fails only as creating any file in the folder would.
Status ProbeUnnamedCopies(const std::string& folder, bool& work)
{
    static std::atomic<bool> namingWorks { false };
    work = namingWorks;
    if (work)
        return {};
    FileHandle probe;
    const Status created = Files().createUnnamed(folder, *probe.receive());
    if (!created.ok())
        return created.sysError == SystemError(Failure::NotSupported) ? Status {} : created;
    FileInfo identity;
    if (const Status described = Files().fileInfo(probe.native(), identity); !described.ok())
        return described;
    std::string path;
    if (!NameUnnamed(probe.native(), identity, folder, path).ok())
        return {};
    Files().remove(path);
    namingWorks = true;
    work = true;
    return {};
}

// Every copy keeps two descriptors (the copy and its original's hold) until its commit is done, in
// the batches under way and the one being written; half of what may be open is left for the rest
// (the replaced originals waiting to be closed, the folders' locks on the way down a tree among
// them). Running out would stop the run.
std::size_t FilesPerBatch()
{
    const std::size_t fit = Files().openFilesAllowed() / 2 / (2 * (ReplaceBatch::kCommitsUnderWay + 1));
    return std::clamp<std::size_t>(fit, 1, ReplaceBatch::kMaxFiles);
}

// Flushes the first `count` copies, several at a time; returns how many lead the list unbroken by
// a failure, and the first failure in list order. A copy after a failed one may be flushed too: it
// is removed all the same.
std::size_t FlushEach(BackgroundWork& work, std::vector<std::unique_ptr<SafeReplace>>& copies,
    std::size_t count, std::exception_ptr& failure)
{
    // The writing of every small copy is started before any is flushed: the flushes then find
    // their data on its way, and one journal commit of the file system serves most of them.
    // Measured on ext4, 5,000 files of 4 KiB with eight threads: 3.1-5.6 s against 3.6-6.0 s
    // without, on a busy machine.
    std::size_t started = 0;
    try {
        for (; started < count; ++started)
            copies[started]->startWriting();
    } catch (const IoError&) {
        failure = std::current_exception();
    }
    count = started;
    std::vector<std::exception_ptr> failures(count);
    work.forEach(count, kFlushesAtOnce, [&](std::size_t i) {
        try {
            copies[i]->flush();
        } catch (const IoError&) {
            failures[i] = std::current_exception();
        }
    });
    std::size_t flushed = 0;
    while (flushed < count && !failures[flushed])
        ++flushed;
    if (flushed < count)
        failure = failures[flushed];
    return flushed;
}

// Flushes the first `count` copies with one flush of their whole file system, through handle:
// where a folder of small files waits for the disk, one flush writes all the copies and the
// blocks they changed in one pass, where a flush of each file writes those blocks again and again.
// Measured on ext4, 10,000 files of 4 KiB: 1.03 s against 1.38 s flushing each copy with eight
// threads, and 0.99 s with no flush at all. Returns how many lead the list flushed and closed.
std::size_t FlushFileSystem(NativeHandle handle, std::vector<std::unique_ptr<SafeReplace>>& copies,
    std::size_t count, std::exception_ptr& failure)
{
    const Status flushed = Files().flushFileSystem(handle);
    std::size_t done = 0;
    try {
        for (; done < count; ++done)
            copies[done]->flushedWith(flushed); // a failed flush fails the first
    } catch (const IoError&) {
        failure = std::current_exception();
    }
    return done;
}

// A call the caller's own order rules out: going on could rename an incomplete copy over the
// user's file, so the program stops here, saying which call came when.
[[noreturn]] void Bug(const std::string& what)
{
    std::fprintf(stderr, "BUG: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace

SafeReplace::SafeReplace(std::string target, std::string shownPath, const FileInfo& original)
    : m_target(std::move(target))
    , m_shown(std::move(shownPath))
    , m_original(original)
    , m_folder(FolderOf(m_target))
{
}

void SafeReplace::checkTarget(const Status& status, const std::string& action) const
{
    if (!status.ok())
        throw IoError(status, action, m_shown);
}

void SafeReplace::checkCopy(const Status& status, const std::string& action) const
{
    if (!status.ok())
        throw IoError(status, action + " its temporary copy", m_shown);
}

SafeReplace::~SafeReplace()
{
    discard();
}

void SafeReplace::expectStage(Stage expected, const char* call) const
{
    expectStage(expected, expected, call);
}

void SafeReplace::expectStage(Stage first, Stage last, const char* call) const
{
    if (m_stage >= first && m_stage <= last)
        return;
    static constexpr const char* kWhen[] = { "before begin", "after begin", "after copyWritten",
        "after setMode", "after flush", "after rename", "after discard" };
    Bug(std::string("SafeReplace::") + call + " called " + kWhen[static_cast<int>(m_stage)]);
}

void SafeReplace::keepHeld(FileHandle hold)
{
    expectStage(Stage::Created, "keepHeld");
    m_hold = std::move(hold);
}

FileHandle& SafeReplace::output()
{
    expectStage(Stage::Begun, "output");
    return m_output;
}

FileHandle SafeReplace::releaseOriginal()
{
    expectStage(Stage::Renamed, "releaseOriginal");
    return std::move(m_hold);
}

void SafeReplace::discard()
{
    m_stage = Stage::Discarded;
    m_output.close(); // an unnamed copy is gone with it
    m_hold.close();
    if (!m_renamed && !m_temporary.empty())
        removeCopy();
    m_temporary.clear();
}

// Only the run's own copy is removed: a file another program put under its name stays. When the
// name cannot be checked, the copy stays too; its checked name lets a later run remove it.
void SafeReplace::removeCopy()
{
    if (m_copy.inode == 0 && m_copy.device == 0) { // its identity was never learnt: it was just made
        Files().remove(m_temporary);
        return;
    }
    FileInfo now;
    if (Files().pathInfo(m_temporary, now, false).ok() && now.device == m_copy.device
        && now.inode == m_copy.inode)
        Files().remove(m_temporary);
}

void SafeReplace::begin(CopyName naming)
{
    expectStage(Stage::Created, "begin");
    refuseOtherLinks();
    createCopy(naming);
    copyOwner();
    copyAttributes();
    m_stage = Stage::Begun;
}

void SafeReplace::createCopy(CopyName naming)
{
    const std::string action = "creating a temporary file beside it";
    bool unnamedWork = false;
    if (naming == CopyName::AtCommit)
        checkTarget(ProbeUnnamedCopies(m_folder, unnamedWork), action);
    if (unnamedWork) {
        const Status created = Files().createUnnamed(m_folder, *m_output.receive());
        m_unnamed = created.ok();
        if (!m_unnamed && created.sysError != SystemError(Failure::NotSupported))
            checkTarget(created, action);
    }
    if (!m_unnamed)
        checkTarget(Files().createTemporary(m_folder, m_temporary, *m_output.receive()), action);
    const Status known = Files().fileInfo(m_output.native(), m_copy);
    if (!known.ok()) {
        // Just made and still empty, but without its identity it could not be told apart later.
        discard();
        checkCopy(known, "reading the identity of");
    }
}

void SafeReplace::refuseOtherLinks() const
{
    if (m_original.links <= 1)
        return;
    throw IoError(Status::refusal(kRefused, SystemError(Failure::TooManyLinks),
                      "it has " + std::to_string(m_original.links)
                          + " hard links, and its other names would keep the old content"),
        "checking its hard links", m_shown);
}

void SafeReplace::copyOwner()
{
    // The copy may have them already: the user's own file in a folder without a set-group-ID bit.
    // The folder decides the copy's group (set-group-ID, grpid mounts), so what counts is the copy
    // as the system made it.
    if (m_copy.owner == m_original.owner && m_copy.group == m_original.group)
        return;
    // A plain user can only hand the copy to themselves and their own groups: another user's file
    // would end up owned by whoever converted it, so it is refused instead.
    const Status owned = Files().setOwner(m_output.native(), m_original.owner, m_original.group);
    if (!owned.ok())
        throw IoError(Status::refusal(owned.code, owned.sysError,
                          "its owner and group cannot be kept (" + owned.reason() + ")"),
            "giving its owner and group to its temporary copy", m_shown);
}

void SafeReplace::copyAttributes()
{
    std::vector<std::string> names;
    checkTarget(Files().listAttributes(m_target, names), "reading its extended attributes");
    for (const std::string& name : names)
        copyAttribute(name);
}

void SafeReplace::copyAttribute(const std::string& name)
{
    std::string value;
    bool held = false;
    checkTarget(Files().readAttribute(m_target, name, value, held), "reading its extended attribute " + name);
    if (!held)
        return; // removed since it was listed: nothing to keep
    // An attribute the system already gave the new file (a security label, an inherited ACL) with
    // the same value is kept as it is: setting it may need rights that the user lacks.
    std::string present;
    bool found = false;
    if (Files().readAttribute(m_output.native(), name, present, found).ok() && found && present == value)
        return;
    const Status written = Files().writeAttribute(m_output.native(), name, value);
    if (!written.ok())
        throw IoError(Status::refusal(written.code, written.sysError,
                          "its extended attribute " + name + " cannot be kept (" + written.reason() + ")"),
            "copying its extended attributes to its temporary copy", m_shown);
}

void SafeReplace::checkUnchanged() const
{
    FileInfo now;
    checkTarget(Files().pathInfo(m_target, now), "checking it for changes");
    if (!now.unchangedSince(m_original))
        throw IoError(
            Status::refusal(kRefused, 0, "it changed while it was being converted; it is left as it now is"),
            "replacing", m_shown);
}

void SafeReplace::checkHeld() const
{
    if (m_hold.isOpen())
        checkTarget(Files().checkHold(m_hold.native()), "replacing");
}

void SafeReplace::wrote(std::uint64_t written)
{
    expectStage(Stage::Begun, "wrote");
    if (written - m_writebackStarted >= kWritebackStep)
        startWriteback(written);
}

void SafeReplace::copyWritten()
{
    // Its length as the run wrote it, through its own descriptor: what its name holds at the
    // rename must be this file at this length. Its mode too, which setMode() then compares.
    expectStage(Stage::Begun, "copyWritten");
    checkCopy(Files().fileInfo(m_output.native(), m_copy), "reading the length of");
    // A length of 0 reaches to the end of the file, wherever that is.
    if (static_cast<std::uint64_t>(m_copy.size) >= kWritebackFrom)
        checkCopy(Files().startWriteback(m_output.native(), static_cast<std::int64_t>(m_writebackStarted), 0),
            "writing");
    m_stage = Stage::Written;
}

void SafeReplace::startWriteback(std::uint64_t upTo)
{
    if (upTo <= m_writebackStarted)
        return;
    checkCopy(Files().startWriteback(m_output.native(), static_cast<std::int64_t>(m_writebackStarted),
                  static_cast<std::int64_t>(upTo - m_writebackStarted)),
        "writing");
    m_writebackStarted = upTo;
}

void SafeReplace::startWriting()
{
    expectStage(Stage::Written, Stage::ModeSet, "startWriting");
    if (static_cast<std::uint64_t>(m_copy.size) >= kWritebackFrom)
        return; // started when it was complete
    checkCopy(Files().startWriteback(m_output.native(), 0, 0), "writing");
}

void SafeReplace::setMode()
{
    // The mode comes after the owner, which clears setuid and setgid, and after the content,
    // whose writing clears them too. The copy as copyWritten() found it may have it already (a
    // file of mode 0600, or one whose folder's default ACL gave it).
    expectStage(Stage::Written, "setMode");
    if (m_copy.mode != m_original.mode)
        checkCopy(Files().setMode(m_output.native(), m_original.mode), "setting the permissions of");
    m_stage = Stage::ModeSet;
}

void SafeReplace::flush()
{
    // fsync rather than fdatasync: the owner, mode and attributes must be as durable as the data.
    expectStage(Stage::ModeSet, "flush");
    checkCopy(Files().sync(m_output.native()), "flushing");
    if (!m_unnamed) // an unnamed copy stays open until it is named
        checkCopy(m_output.close(), "closing");
    m_stage = Stage::Flushed;
}

void SafeReplace::flushedWith(const Status& fileSystemFlushed)
{
    expectStage(Stage::ModeSet, "flushedWith");
    checkCopy(fileSystemFlushed, "flushing");
    if (!m_unnamed)
        checkCopy(m_output.close(), "closing");
    m_stage = Stage::Flushed;
}

void SafeReplace::nameCopy()
{
    checkCopy(NameUnnamed(m_output.native(), m_copy, m_folder, m_temporary), "naming");
    m_unnamed = false;
    checkCopy(m_output.close(), "closing");
}

void SafeReplace::checkCopyInPlace()
{
    FileInfo now;
    const Status found = Files().pathInfo(m_temporary, now, false);
    if (!found.ok() && !IsGone(found))
        checkCopy(found, "checking");
    const bool same = found.ok() && now.device == m_copy.device && now.inode == m_copy.inode;
    if (same && now.kind == EntryKind::File && now.size == m_copy.size)
        return;
    std::string why;
    if (same) {
        why = "its temporary copy was changed by another program";
    } else {
        why = found.ok() ? "its temporary copy was replaced by another file" : "its temporary copy vanished";
        m_temporary.clear(); // what the name holds now is not the run's to remove
    }
    throw IoError(Status::refusal(kRefused, found.sysError, why + "; the file is left as it was"),
        "checking its temporary copy", m_shown);
}

void SafeReplace::rename()
{
    expectStage(Stage::Flushed, "rename");
    checkUnchanged();
    if (m_unnamed)
        nameCopy();
    checkCopyInPlace();
    checkHeld();
    const Status replaced = Files().rename(m_temporary, m_target);
    if (!replaced.contentKeptIn.empty()) {
        // The original may be gone: the copy now holds the file's only content, and stays.
        m_renamed = true;
        m_temporary.clear();
    }
    checkTarget(replaced, "replacing it with its converted copy");
    m_renamed = true;
    m_temporary.clear();
    m_stage = Stage::Renamed;
    // The hold stays open: whoever closes it frees the replaced file (releaseOriginal()).
}

BackgroundWork::BackgroundWork()
    : m_wanted(kBackgroundThreads)
{
}

BackgroundWork::~BackgroundWork()
{
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        thread.join(); // each finishes the jobs left first
}

void BackgroundWork::startThreads()
{
    if (!m_threads.empty())
        return;
    for (std::size_t t = 0; t < m_wanted; ++t) {
        try {
            m_threads.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            break; // no thread to spare: fewer jobs at a time, the same result
        }
    }
    m_wanted = m_threads.size(); // tried once: a run that could not start them goes on without
}

void BackgroundWork::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and nothing left to do
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_busy;
        lock.unlock();
        job();
        job = nullptr; // what it held goes before the next one starts
        lock.lock();
        if (--m_busy == 0 && m_jobs.empty())
            m_idle.notify_all();
    }
}

void BackgroundWork::forEach(
    std::size_t count, std::size_t atOnce, const std::function<void(std::size_t)>& task)
{
    std::atomic<std::size_t> next { 0 };
    const auto some = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            task(i);
    };
    if (count > 1)
        startThreads();
    const std::size_t helpers
        = std::min({ m_threads.size(), count > 0 ? count - 1 : 0, std::max<std::size_t>(atOnce, 1) - 1 });
    std::size_t running = helpers; // guarded by m_mutex
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        for (std::size_t h = 0; h < helpers; ++h) {
            m_jobs.emplace_back([&] {
                some();
                const std::lock_guard<std::mutex> done(m_mutex);
                if (--running == 0)
                    m_idle.notify_all();
            });
        }
    }
    m_work.notify_all();
    some();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [&] { return running == 0; });
}

void BackgroundWork::post(std::function<void()> job)
{
    startThreads();
    if (m_threads.empty()) {
        job();
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_work.notify_one();
}

void BackgroundWork::finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [&] { return m_jobs.empty() && m_busy == 0; });
}

ReplaceBatch::ReplaceBatch(std::string folder, BackgroundWork& work)
    : m_folder(std::move(folder))
    , m_work(work)
    , m_maxFiles(FilesPerBatch())
{
    openFileSystemFlush();
}

void ReplaceBatch::openFileSystemFlush()
{
    // Opened before any copy of the next batch exists, so that its flush reports every failed write
    // of theirs. Each batch has its own: a flush reports a failed write once, to whichever flush
    // through the same handle comes first, and batches flush at the same time. Where none can be
    // had, each copy is flushed on its own, which is as safe.
    m_fileSystem = FileHandle();
    if (!Files().openFileSystemFlush(m_folder, *m_fileSystem.receive()).ok())
        m_fileSystem = FileHandle();
}

ReplaceBatch::~ReplaceBatch()
{
    try {
        waitForCommits(0);
    } catch (...) {
        // Thrown already by the commit that ended the batch, or dropped for an earlier failure.
    }
    m_work.finish();
    flushRenames(); // nothing is left to flush after commit(); its failure would have been told
}

void ReplaceBatch::closeOriginals(std::vector<std::unique_ptr<SafeReplace>>& committed, std::size_t renamed)
{
    // The hold is mostly the replaced file's last reference: closing it truncates the file and
    // frees (on a disk mounted with discard, discards) its blocks, which then overlaps the run's
    // next files instead of holding them up.
    auto originals = std::make_shared<std::vector<FileHandle>>();
    originals->reserve(renamed);
    for (std::size_t i = 0; i < renamed; ++i)
        originals->push_back(committed[i]->releaseOriginal());
    m_work.post([originals] { originals->clear(); });
}

void ReplaceBatch::add(std::unique_ptr<SafeReplace> copy, std::uint64_t bytes)
{
    if (m_stopped)
        Bug("ReplaceBatch::add called after a failed commit");
    m_pending.push_back(std::move(copy));
    m_bytes += bytes;
}

void ReplaceBatch::startCommit()
{
    waitForCommits(kCommitsUnderWay - 1);
    if (m_stopped) {
        m_pending.clear(); // nothing after a failed file is renamed: the copies are removed
        m_bytes = 0;
        return;
    }
    auto copies = std::make_shared<std::vector<std::unique_ptr<SafeReplace>>>(std::move(m_pending));
    m_pending.clear();
    m_bytes = 0;
    if (copies->empty())
        return;
    auto fileSystem = std::make_shared<FileHandle>(std::move(m_fileSystem));
    openFileSystemFlush();
    const std::shared_future<void> before
        = m_underWay.empty() ? std::shared_future<void>() : m_underWay.back();
    auto done = std::make_shared<std::promise<void>>();
    m_underWay.push_back(done->get_future().share());
    m_work.post([this, copies, fileSystem, before, done] {
        try {
            commitNow(*copies, *fileSystem, before);
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
}

void ReplaceBatch::commit()
{
    startCommit();
    waitForCommits(0);
    if (const std::exception_ptr failure = flushRenames())
        std::rethrow_exception(failure);
}

std::exception_ptr ReplaceBatch::flushRenames()
{
    if (m_lastRenamed.empty())
        return nullptr;
    const std::string last = std::exchange(m_lastRenamed, {});
    Status synced = Files().syncFolder(m_folder);
    if (synced.ok())
        return nullptr;
    // The renames are done; only their durability across a power loss is in doubt.
    synced.explanation = synced.reason()
        + "; this file and the files before it are converted, the files after it are left as they were";
    return std::make_exception_ptr(IoError(synced, "flushing its folder after converting it", last));
}

void ReplaceBatch::waitForCommits(std::size_t leftUnderWay)
{
    while (m_underWay.size() > leftUnderWay) {
        const std::shared_future<void> oldest = m_underWay.front();
        m_underWay.pop_front();
        try {
            oldest.get();
        } catch (...) {
            // The caller commits what is complete when a failure goes by: never the files after
            // this. The later commits rename nothing, having met the same failure.
            m_stopped = true;
            for (const std::shared_future<void>& later : m_underWay)
                later.wait();
            m_underWay.clear();
            throw;
        }
    }
}

void ReplaceBatch::commitNow(std::vector<std::unique_ptr<SafeReplace>>& pending, const FileHandle& fileSystem,
    const std::shared_future<void>& before)
{
    // Every copy gets its mode before any is flushed, so that the first flush carries all their
    // metadata to disk at once and the later ones find little left to do. Each step goes up to the
    // first copy (in walk order) that fails; only the copies before it go on to the next step,
    // and the rest are removed with `pending`.
    std::exception_ptr failure;
    const auto upToFailure = [&](std::size_t count, void (SafeReplace::*step)()) {
        std::size_t done = 0;
        try {
            for (; done < count; ++done)
                (pending[done].get()->*step)();
        } catch (const IoError&) {
            failure = std::current_exception();
        }
        return done;
    };
    const std::size_t withMode = upToFailure(pending.size(), &SafeReplace::setMode);
    const std::size_t flushed = withMode > 1 && fileSystem.isOpen()
        ? FlushFileSystem(fileSystem.native(), pending, withMode, failure)
        : FlushEach(m_work, pending, withMode, failure);
    // Renames keep the walk's order across batches, and none follows a failed batch: that batch's
    // failure becomes this one's, and its copies are removed with `pending`.
    if (before.valid())
        before.get();
    const std::size_t renamed = upToFailure(flushed, &SafeReplace::rename);
    closeOriginals(pending, renamed);
    if (renamed > 0)
        m_lastRenamed = pending[renamed - 1]->shownPath();
    // Without a failure the folder is flushed once, by commit(), for all the batches: flushed after
    // each, it held up the next one's renames.
    if (failure) {
        flushRenames(); // the failure at a file comes first, before the folder's
        std::rethrow_exception(failure);
    }
}

FolderLock::FolderLock(const std::string& folder)
{
    const Status locked = Files().lockFolder(folder, *m_lock.receive());
    if (locked.sysError == SystemError(Failure::HeldByAnotherRun))
        throw IoError(Status::refusal(locked.code, locked.sysError,
                          "another run of Tessarin is converting files in this folder"),
            "locking the folder", folder);
    ThrowIfFailed(locked, "locking the folder", folder);
    m_lockFile = std::make_unique<FolderLockFile>(folder, !m_lock.isOpen());
    removeLeftovers(folder);
}

void FolderLock::removeLeftovers(const std::string& folder)
{
    // Under the lock no other run is working here, so a file of the temporary form is the
    // unfinished copy of a killed run; its original is still in place.
    std::vector<std::string> names;
    if (!Files().listTemporaries(folder, names).ok())
        return;
    for (const std::string& name : names) {
        const std::string path = JoinPath(folder, name);
        FileInfo info;
        if (!Files().pathInfo(path, info, false).ok())
            continue;
        if (IsOwnLeftover(name, info))
            Files().remove(path);
        else
            m_unknown.push_back(path); // typed by someone, or a copy of a copy: not the run's
    }
}

} // namespace tessarin::fileio
