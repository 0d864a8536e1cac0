// Rules about what a run is given, shared by the window, the terminal tool and the run itself so
// that each is written once.
#pragma once

#include "engine/runsettings.h"
#include "fileio/filelayer.h"

#include <string>

namespace tessarin::engine {

// The target that stands for every file of a folder: the folder as given, a separator and the
// all-files mask. The root "/" gives "//*.*", as the window's caption shows it; the run collapses
// the doubled separator, so both forms name the same files.
inline std::string FolderTarget(const std::string& folder, char separator = '/')
{
    return folder + separator + "*.*";
}

// The walk's choices, which the counting before a run makes too: an existing entry, or a name
// without wildcards, is the target alone; only a mask that names nothing is matched against the
// entries of its folder.
inline bool IsSingleTarget(const std::string& mask, bool exists)
{
    return !fileio::HasWildcards(mask) || exists;
}

// The sub-folders that a walk enters: only when asked to, and never a hidden one (a leading dot).
inline bool WalksInto(const std::string& folderName, bool includeSubfolders)
{
    return includeSubfolders && !folderName.empty() && folderName[0] != '.';
}

// No code and no locking option leave the key empty: such a run has nothing to convert with.
inline bool KeyIsEmpty(const RunSettings& settings)
{
    return settings.code.empty() && !settings.useFileName && !settings.useFolderName;
}

} // namespace tessarin::engine
