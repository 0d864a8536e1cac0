#include "cli/files.h"

namespace tessarin::cli {

std::string FolderMask(const std::string& folder)
{
    if (!folder.empty() && folder.back() == kSeparator)
        return folder + "*.*";
    return folder + kSeparator + "*.*";
}

} // namespace tessarin::cli
