// The unit Qz95_io: resilient record access, the I/O error report and the small file helpers
// the rest of the program shares. Knows nothing of windows: the prompt, the pause and the
// desktop opener are functions the program installs at start-up.
#pragma once

#include "fileio/filelayer.h"
#include "fileio/iotext.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tessarin::fileio {

// ---- file helpers ----

// DirectoryPart, the folder part of a path by the platform's rule, is in fileio/paths.h.
// True when a file (not a folder) of that path exists.
bool PathExists(const std::string& path);
// Records of recordSize bytes in the file, a final partial record counting as one; 0 when the
// path names no file or a folder.
std::int64_t RecordCount(const std::string& path, std::int64_t recordSize);
// The same count, with the failure of the size query told rather than taken as no records.
Status QueryRecordCount(const std::string& path, std::int64_t recordSize, std::int64_t& count);
// Deletes the file; every failure is ignored.
void EraseQuietly(const std::string& path);
// Renames the file named by name to newName unless a file of that name exists; on success name
// takes the new name, on failure it keeps its value.
void RenameTo(std::string& name, const std::string& newName);

// Hands a document or address to the desktop's default handler; returns the handler's result
// (non-zero on success, as the desktop reports it). Without an installed opener nothing opens.
using ShellOpenFunction = std::function<int(const std::string& document, const std::string& parameters)>;
void SetShellOpenFunction(ShellOpenFunction opener);
int ShellOpen(const std::string& document, const std::string& parameters);

// ---- the I/O error report (the texts of the result codes: fileio/iotext.h) ----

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

// ---- resilient record access ----

// The steps of an access, what the special codes mean in each, and where it retries, reports and
// prompts are mapped at the top of fileio/records.cpp.

inline constexpr std::uint8_t RetryCount = 10;
inline constexpr std::uint16_t RetryDelay = 1000; // milliseconds

// The pause between retries; the program installs one that keeps its window painted.
using PauseFunction = std::function<void(unsigned milliseconds)>;
void SetPauseFunction(PauseFunction pause); // nullptr restores the real sleep
// The pause function installed now (empty when the real sleep is used).
PauseFunction InstalledPauseFunction();

// Told before each silent retry's pause: the file, the failure being ridden out and how long the
// silent retries left will take at most, so that a window can say why nothing seems to happen.
using RetryNoticeFunction
    = std::function<void(const std::string& path, const Status& failure, unsigned millisecondsLeft)>;
void SetRetryNoticeFunction(RetryNoticeFunction notice); // nullptr: nobody is told

// One record of recordSize bytes at recordNumber; result code, 0 = transferred.
int ReadRecord(
    const std::string& path, std::int32_t recordSize, std::int64_t recordNumber, void* buffer, bool ask);
int WriteRecord(const std::string& path, std::int32_t recordSize, std::int64_t recordNumber,
    const void* buffer, bool ask);

// Takes the hold of a file whose records are about to be read for its rewrite
// (FileLayer::holdOriginal), under the rules of a read access's open step with the ask flag on:
// access denied is retried silently, then it and any other failure (Windows: a writer's sharing
// violation, 32) are reported with the Abort/Retry prompt.
Status HoldForRecords(const std::string& path, FileHandle& hold);

// count consecutive records from firstRecord in one access, under the same retry, report and
// prompt rules as the single-record forms. The outcome carries the result code with the system's
// reason behind it. A failure whose report cannot be logged throws IoError naming both.
Status ReadRecords(const std::string& path, std::int32_t recordSize, std::int64_t firstRecord,
    std::int64_t count, void* buffer, bool ask);
// What a write does with a file that is not there: create it, as the record access always did, or
// fail (a run's own copy that has vanished must not come back empty, nor as a different file).
enum class MissingFile { Create, Fail };
Status WriteRecords(const std::string& path, std::int32_t recordSize, std::int64_t firstRecord,
    std::int64_t count, const void* buffer, bool ask, MissingFile missing = MissingFile::Create);

} // namespace tessarin::fileio
