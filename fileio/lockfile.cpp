#include "fileio/lockfile.h"

#include "fileio/filelayer.h"
#include "fileio/paths.h"

#include <mutex>
#include <set>

namespace tessarin::fileio {

namespace {

// A lock file holds one line; more than this is no lock file of ours.
constexpr std::size_t kMaxHolderBytes = 512;

// Runs that keep racing for the lock file give up after a few rounds rather than spin.
constexpr int kRounds = 4;

// The lock files this process holds now. One that names this process but is not among them was
// left by an earlier run of it whose removal failed (the window runs many times in one process),
// and is as stale as a killed run's.
std::mutex g_heldMutex;
std::set<std::string> g_held;

bool HeldByThisProcess(const std::string& path)
{
    const std::lock_guard<std::mutex> guard(g_heldMutex);
    return g_held.count(path) > 0;
}

} // namespace

FolderLockFile::FolderLockFile(std::string folder, bool take)
    : m_folder(std::move(folder))
    , m_path(JoinPath(m_folder, kName))
{
    std::string identity;
    if (take)
        ThrowIfFailed(Files().runIdentity(identity), "naming this run in the lock file", m_path);
    for (int round = 0; round < kRounds; ++round) {
        if (take ? tryCreate(identity) : !exists())
            return;
        std::string holder;
        if (!readHolder(holder))
            continue; // removed meanwhile: try again
        if (!gone(holder, identity))
            throwHeld(m_path);
        removeStale(holder);
    }
    throwHeld(m_path);
}

FolderLockFile::~FolderLockFile()
{
    if (!m_taken)
        return;
    Files().remove(m_path);
    const std::lock_guard<std::mutex> guard(g_heldMutex);
    g_held.erase(m_path);
}

bool FolderLockFile::gone(const std::string& holder, std::string& identity) const
{
    if (identity.empty())
        ThrowIfFailed(Files().runIdentity(identity), "naming this run", m_path);
    if (holder == identity + "\n")
        return !HeldByThisProcess(m_path);
    bool gone = false;
    ThrowIfFailed(Files().runGone(holder, gone), "checking the run named in", m_path);
    return gone;
}

bool FolderLockFile::tryCreate(const std::string& identity)
{
    FileHandle file;
    const Status created = Files().createExclusive(m_path, *file.receive());
    if (!created.ok()) {
        FileInfo existing;
        // The file is there (EEXIST): whose it is, the caller finds out.
        if (Files().pathInfo(m_path, existing, false).ok())
            return false;
        ThrowIfFailed(created, "creating the lock file", m_path);
    }
    const std::string line = identity + "\n";
    const Status written = Files().write(file.native(), line.data(), line.size());
    const Status closed = file.close();
    if (!written.ok() || !closed.ok()) {
        Files().remove(m_path);
        ThrowIfFailed(written.ok() ? closed : written, "writing the lock file", m_path);
    }
    m_taken = true;
    const std::lock_guard<std::mutex> guard(g_heldMutex);
    g_held.insert(m_path);
    return true;
}

bool FolderLockFile::exists() const
{
    FileInfo info;
    const Status found = Files().pathInfo(m_path, info, false);
    if (found.code == ResultCode::FileNotFound)
        return false;
    ThrowIfFailed(found, "looking for the lock file", m_path);
    return true;
}

bool FolderLockFile::readHolder(std::string& holder) const
{
    FileHandle file;
    const Status opened = Files().openForReading(m_path, *file.receive());
    if (opened.code == ResultCode::FileNotFound)
        return false;
    ThrowIfFailed(opened, "reading the lock file", m_path);
    holder.resize(kMaxHolderBytes);
    std::size_t got = 0;
    ThrowIfFailed(
        Files().read(file.native(), holder.data(), holder.size(), got), "reading the lock file", m_path);
    holder.resize(got);
    ThrowIfFailed(file.close(), "reading the lock file", m_path);
    return true;
}

void FolderLockFile::removeStale(const std::string& holder)
{
    const std::string gatePath = JoinPath(m_folder, kTakeoverName);
    FileHandle gate;
    const Status gated = Files().createExclusive(gatePath, *gate.receive());
    if (!gated.ok()) {
        FileInfo existing;
        if (Files().pathInfo(gatePath, existing, false).ok())
            throwHeld(gatePath); // another run is taking the lock over, or was killed doing so
        ThrowIfFailed(gated, "creating", gatePath);
    }
    struct RemoveGate
    {
        const std::string& path;
        ~RemoveGate() { Files().remove(path); }
    } removeGate { gatePath };
    ThrowIfFailed(gate.close(), "creating", gatePath);
    // Under the gate the lock file can only have been removed by the run that held the gate
    // before, and a new one created by a live run: only the very file found stale goes.
    std::string now;
    if (readHolder(now) && now == holder)
        ThrowIfFailed(Files().remove(m_path), "removing the stale lock file", m_path);
}

void FolderLockFile::throwHeld(const std::string& file) const
{
    throw IoError(Status::refusal(ResultCode::AccessDenied, SystemError(Failure::HeldByAnotherRun),
                      "another run of Tessarin is converting files in this folder; if none is, a run that "
                      "stopped left \""
                          + file + "\" behind: delete that file"),
        "locking the folder", m_folder);
}

} // namespace tessarin::fileio
