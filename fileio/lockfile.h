// The lock file of a folder, for file systems that cannot lock folders (flock fails on some NFS,
// SMB and FUSE mounts): `.tessarin-lock`, created exclusively and naming the run that holds it, as
// editors' lock files do. Its name is outside the temporary form, so no run takes it for a leftover,
// and the walk skips it as it skips every name of the run's own.
#pragma once

#include <string>

namespace tessarin::fileio {

class FolderLockFile
{
public:
    static constexpr const char* kName = ".tessarin-lock";
    // Taken only while a stale lock file is being removed, so that of two runs that find the same
    // stale lock file only one removes it (and never a live one that took its place).
    static constexpr const char* kTakeoverName = ".tessarin-lock-takeover";

    // take: create the lock file for this run. Otherwise only make sure no other run holds one: a
    // run that holds the folder's flock still respects a lock file taken through a mount without
    // a lock service. A lock file whose run is gone (a process of this boot that no longer runs)
    // is removed; any other throws IoError naming the file to delete if no run is active.
    FolderLockFile(std::string folder, bool take);
    FolderLockFile(const FolderLockFile&) = delete;
    FolderLockFile& operator=(const FolderLockFile&) = delete;
    // Removes the lock file when this run took it.
    ~FolderLockFile();

private:
    bool tryCreate(const std::string& identity);
    bool exists() const;
    bool readHolder(std::string& holder) const;
    // Whether the run holder names is gone; identity, this run's, is asked for when first needed.
    bool gone(const std::string& holder, std::string& identity) const;
    void removeStale(const std::string& holder);
    [[noreturn]] void throwHeld(const std::string& file) const;

    std::string m_folder;
    std::string m_path;
    bool m_taken = false;
};

} // namespace tessarin::fileio
