// Rewriting a file in place without ever losing it. In the manner of a lock file: the new content
// is written to a temporary file beside the original, and only commit() puts it in the original's
// place, in one atomic rename, once it is complete, durable and carries everything the original
// had. Until then the original is untouched; a SafeReplace that is destroyed uncommitted removes
// its temporary file.
//
//   begin()   refuse what cannot be kept (other hard links, an owner or attribute the copy
//             cannot take), create the temporary file (exclusive, 0600), give it the original's
//             owner and group, then its extended attributes
//   output()  the caller writes the new content
//   commit()  the mode (after the owner: chown clears setuid and setgid), flush, close, check
//             that the original is still the file that was read, rename over it, flush the folder
//
// Every step goes through the file layer and throws IoError when it fails.
#pragma once

#include "fileio/filelayer.h"

#include <string>

namespace tessarin::fileio {

class SafeReplace
{
public:
    // target: the file to rewrite, links already resolved. original: what it was when it was
    // opened for reading; the rename happens only while it still is.
    SafeReplace(std::string target, const FileInfo& original);
    SafeReplace(const SafeReplace&) = delete;
    SafeReplace& operator=(const SafeReplace&) = delete;
    ~SafeReplace();

    void begin();
    FileHandle& output() { return m_output; }
    const std::string& temporaryPath() const { return m_temporary; }
    void commit();
    // Removes the temporary file now; nothing happens to the original.
    void discard();

private:
    void refuseOtherLinks() const;
    void copyOwner();
    void copyAttributes();
    void copyAttribute(const std::string& name);
    void checkUnchanged() const;

    std::string m_target;
    FileInfo m_original;
    std::string m_temporary;
    FileHandle m_output;
    bool m_committed = false;
};

// One run per folder at a time: holds the folder's advisory lock for as long as it lives, and
// while holding it clears away the temporary files that killed runs left there.
class FolderLock
{
public:
    // Throws IoError when another run holds the folder or the folder cannot be opened.
    explicit FolderLock(const std::string& folder);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    void removeLeftovers(const std::string& folder);

    FileHandle m_lock;
};

} // namespace tessarin::fileio
