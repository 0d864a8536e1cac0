#include "fileio/safereplace.h"

#include "fileio/qz95_io.h"

#include <cerrno>
#include <vector>

namespace tessarin::fileio {

namespace {

// Refusals and detected changes are no failure of the system, so there is no system error to
// name; access denied is the code closest to "this file may not be rewritten".
constexpr int kRefused = 5;

void Check(const Status& status, const std::string& action, const std::string& path)
{
    if (!status.ok())
        throw IoError(status, action, path);
}

std::string FolderOf(const std::string& path)
{
    const std::string folder = DirectoryPart(path);
    return folder.empty() ? "." : folder;
}

} // namespace

SafeReplace::SafeReplace(std::string target, const FileInfo& original)
    : m_target(std::move(target))
    , m_original(original)
{
}

SafeReplace::~SafeReplace()
{
    discard();
}

void SafeReplace::discard()
{
    m_output.close();
    if (!m_committed && !m_temporary.empty())
        Files().remove(m_temporary);
    m_temporary.clear();
}

void SafeReplace::begin()
{
    refuseOtherLinks();
    Check(Files().createTemporary(FolderOf(m_target), m_temporary, *m_output.receive()),
        "creating a temporary file for", m_target);
    copyOwner();
    copyAttributes();
}

void SafeReplace::refuseOtherLinks() const
{
    if (m_original.links <= 1)
        return;
    throw IoError(Status::refusal(kRefused, EMLINK,
                      "it has " + std::to_string(m_original.links)
                          + " hard links, and its other names would keep the old content"),
        "checking its hard links", m_target);
}

void SafeReplace::copyOwner()
{
    // A plain user can only hand the copy to themselves and their own groups: another user's file
    // would end up owned by whoever converted it, so it is refused instead.
    const Status owned = Files().setOwner(m_output.fd(), m_original.owner, m_original.group);
    if (!owned.ok())
        throw IoError(Status::refusal(owned.code, owned.sysError,
                          "its owner and group cannot be kept (" + owned.reason() + ")"),
            "giving its owner and group to", m_temporary);
}

void SafeReplace::copyAttributes()
{
    std::vector<std::string> names;
    Check(Files().listAttributes(m_target, names), "reading the extended attributes of", m_target);
    for (const std::string& name : names)
        copyAttribute(name);
}

void SafeReplace::copyAttribute(const std::string& name)
{
    std::string value;
    bool held = false;
    Check(Files().readAttribute(m_target, name, value, held),
        "reading the extended attribute " + name + " of", m_target);
    if (!held)
        return; // removed since it was listed: nothing to keep
    // An attribute the system already gave the new file (a security label, an inherited ACL) with
    // the same value is kept as it is: setting it may need rights that the user lacks.
    std::string present;
    bool found = false;
    if (Files().readAttribute(m_output.fd(), name, present, found).ok() && found && present == value)
        return;
    const Status written = Files().writeAttribute(m_output.fd(), name, value);
    if (!written.ok())
        throw IoError(Status::refusal(written.code, written.sysError,
                          "its extended attribute " + name + " cannot be kept (" + written.reason() + ")"),
            "copying the extended attributes to", m_temporary);
}

void SafeReplace::checkUnchanged() const
{
    FileInfo now;
    Check(Files().pathInfo(m_target, now), "checking for changes to", m_target);
    if (!now.unchangedSince(m_original))
        throw IoError(
            Status::refusal(kRefused, 0, "it changed while it was being converted; it is left as it now is"),
            "replacing", m_target);
}

void SafeReplace::commit()
{
    // The mode comes after the owner, which clears setuid and setgid, and after the content,
    // whose writing clears them too.
    Check(Files().setMode(m_output.fd(), m_original.mode), "setting the permissions of", m_temporary);
    Check(Files().sync(m_output.fd()), "flushing", m_temporary);
    Check(m_output.close(), "closing", m_temporary);
    checkUnchanged();
    Check(Files().rename(m_temporary, m_target), "replacing", m_target);
    m_committed = true;
    m_temporary.clear();
    // The file is converted from here on; only its durability across a power loss is at stake.
    Check(Files().syncFolder(FolderOf(m_target)), "flushing the folder of", m_target);
}

FolderLock::FolderLock(const std::string& folder)
{
    const Status locked = Files().lockFolder(folder, *m_lock.receive());
    if (locked.code == kRefused && locked.sysError == EWOULDBLOCK)
        throw IoError(Status::refusal(locked.code, locked.sysError,
                          "another run of Tessarin is converting files in this folder"),
            "locking the folder", folder);
    Check(locked, "locking the folder", folder);
    if (m_lock.isOpen())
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
        if (Files().pathInfo(path, info, false).ok() && info.kind == EntryKind::File && info.links == 1)
            Files().remove(path);
    }
}

} // namespace tessarin::fileio
