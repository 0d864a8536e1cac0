// The I/O error report of the unit Qz95_io: the hidden error log and the Abort/Retry prompt. The
// texts of the result codes are in fileio/iotext.h.
#pragma once

#include "fileio/iotext.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tessarin::fileio {

enum class PromptAnswer { Abort, Retry };
// Shows the Abort/Retry prompt with the given message (UTF-8); closing it counts as Abort.
using PromptFunction = std::function<PromptAnswer(const std::string& message)>;
// Without a prompt function (tests, a program without a window) every prompt answers Abort.
void SetPromptFunction(PromptFunction prompt);
// The prompt function installed now (empty when none), so that a caller can put it back.
PromptFunction InstalledPromptFunction();

// The hidden error log: $HOME/.QZ.IOE on POSIX, %USERPROFILE%\QZ.IOE on Windows.
std::string ErrorLogPath();

// Direction flag values on return from ReportIOError.
inline constexpr std::uint8_t kAnswerRetry = 0;
inline constexpr std::uint8_t kNothingReported = 1;
inline constexpr std::uint8_t kAnswerAbort = 2;

// Logs the failure and asks Abort/Retry. direction: non-zero on entry = writing. On return it is
// kNothingReported for code 0, kAnswerRetry or kAnswerAbort otherwise. Throws IoError when the
// log cannot be created or written.
void ReportIOError(int code, std::uint8_t& direction, const std::string& path, std::int64_t recordNumber);

} // namespace tessarin::fileio
