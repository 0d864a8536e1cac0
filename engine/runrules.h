// Rules about what a run is given, shared by the window, the terminal tool and the run itself so
// that each is written once.
#pragma once

#include "engine/runsettings.h"

#include <string>

namespace tessarin::engine {

// The target that stands for every file of a folder: the folder as given, a separator and the
// all-files mask. The root "/" gives "//*.*", as the window's caption shows it; the run collapses
// the doubled separator, so both forms name the same files.
inline std::string FolderTarget(const std::string& folder, char separator = '/')
{
    return folder + separator + "*.*";
}

// No code and no locking option leave the key empty: such a run has nothing to convert with.
inline bool KeyIsEmpty(const RunSettings& settings)
{
    return settings.code.empty() && !settings.useFileName && !settings.useFolderName;
}

} // namespace tessarin::engine
