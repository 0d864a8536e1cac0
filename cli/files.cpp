#include "cli/files.h"

#include "engine/runrules.h"

namespace tessarin::cli {

std::string FolderMask(const std::string& folder)
{
    // A root is named with its separator ("C:\", "/"); the mask gives it that separator once.
    std::string named = folder;
    if (!named.empty() && named.back() == kSeparator)
        named.pop_back();
    return engine::FolderTarget(named, kSeparator);
}

} // namespace tessarin::cli
