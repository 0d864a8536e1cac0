// Resilient record access of the unit Qz95_io. The steps of an access, what the special codes
// mean in each, and where it retries, reports (fileio/errorreport.h) and prompts are mapped at the
// top of fileio/records.cpp.
#pragma once

#include "fileio/filelayer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tessarin::fileio {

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

// One record of recordSize bytes at recordNumber; result code, 0 = transferred. Only the tests
// call these: the run moves its records in blocks (ReadRecords, WriteRecords), which follow the
// same rules.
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
