/*
 * Counts the files and bytes a run would rewrite, opening none of them. CountRun normalises the
 * target with RegularTarget and gives it to one Counter. Its walk either takes the target alone or
 * goes through the target's folder. walkFolder calls walk again for each sub-folder it enters, so
 * every level chooses the same way, and addFile adds each non-empty file to the shared count.
 */
#include "engine/runcount.h"

#include "engine/runrules.h"
#include "fileio/filelayer.h"
#include "fileio/paths.h"

#include <vector>

namespace tessarin::engine {

using fileio::DirEntry;
using fileio::EntryKind;
using fileio::FileInfo;
using fileio::Files;

namespace {

class Counter
{
public:
    Counter(bool includeSubfolders, const std::function<bool()>& stopRequested)
        : m_includeSubfolders(includeSubfolders)
        , m_stopRequested(stopRequested)
    {
    }

    // The same choices as the run's walk: an existing file, or a name without wildcards, is the
    // target alone; otherwise the folder's matching entries, depth first.
    void walk(const std::string& maskPath)
    {
        const std::string mask = fileio::NamePart(maskPath);
        EntryKind kind = EntryKind::Other;
        const bool exists = Files().entryKind(maskPath, kind);
        if (IsSingleTarget(mask, exists)) {
            // A link chosen as the target counts as the file it points to.
            if (exists && (kind == EntryKind::File || kind == EntryKind::Other))
                addFile(maskPath);
            return;
        }
        walkFolder(fileio::DirectoryPart(maskPath), mask);
    }

    RunCount count;

private:
    // Once a request is seen, count.stopped stays set and the function is not asked again, so
    // every enclosing walkFolder loop returns at its next entry; an empty function never stops.
    bool stopping()
    {
        if (!count.stopped && m_stopRequested && m_stopRequested())
            count.stopped = true;
        return count.stopped;
    }

    void walkFolder(const std::string& folderPath, const std::string& mask)
    {
        std::vector<DirEntry> entries;
        if (!Files().readDirectory(folderPath, entries).ok())
            return;
        for (const DirEntry& entry : entries) {
            if (stopping())
                return;
            // Folder names are matched too: with the mask *.txt a sub-folder named data is not
            // entered, while *.* enters every one.
            if (!fileio::MatchesMask(entry.name, mask))
                continue;
            if (entry.kind == EntryKind::Directory) {
                if (WalksInto(entry.name, m_includeSubfolders))
                    walk(fileio::JoinPath(fileio::JoinPath(folderPath, entry.name), mask));
            } else if (entry.kind == EntryKind::File) {
                addFile(fileio::JoinPath(folderPath, entry.name));
            }
        }
    }

    void addFile(const std::string& path)
    {
        FileInfo info;
        // The size is asked again for each file, so an entry that is gone, has become a folder or
        // is empty adds nothing: files of 10 and 0 bytes give files 1, bytes 10.
        if (!Files().pathInfo(path, info).ok() || info.kind != EntryKind::File || info.size <= 0)
            return;
        ++count.files;
        count.bytes += static_cast<std::uint64_t>(info.size);
    }

    bool m_includeSubfolders;
    const std::function<bool()>& m_stopRequested;
};

} // namespace

RunCount CountRun(
    const std::string& maskPath, bool includeSubfolders, const std::function<bool()>& stopRequested)
{
    Counter counter(includeSubfolders, stopRequested);
    counter.walk(fileio::RegularTarget(maskPath));
    return counter.count;
}

} // namespace tessarin::engine
