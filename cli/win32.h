// The Windows helpers of the file layer, under the names the terminal tool's Windows parts use.
#pragma once

#include "fileio/filelayer.h"
#include "fileio/win32.h"

namespace tessarin::cli::win32 {

using fileio::win32::Utf8;
using fileio::win32::Wide;
using Handle = fileio::win32::OwnedHandle;

// The system's wording of an error (FormatMessageW), as the file layer gives it.
inline std::string SystemReason(DWORD error)
{
    return fileio::SystemReason(static_cast<int>(error));
}

} // namespace tessarin::cli::win32
