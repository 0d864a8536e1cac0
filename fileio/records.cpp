// Resilient record access: every access opens the file, positions it, moves its records and
// closes it again, and each of those steps rides out failures on its own. Access denied is
// retried silently a few times (another program may hold the file for a moment); other failures
// are logged and put to the user, who may retry or abort. The single-record forms are the block
// forms with a count of one, so both follow exactly the same rules.
//
// Steps of one access
// -------------------
//
// ReadAccess and WriteAccess walk these steps in order. The rules of each step from the open on
// are a table named after it further down (kReadOpen ... kWriteClose); CarryOutStep applies them.
//
//   WriteRecords' pre-check (once per call)
//          |
//          |   +------------------- 103 file not open: start over ------------------+
//          v   v                                                                    |
//   start: existence (read only) --> open --> position --> transfer --> close --> done
//
// - Pre-check (WriteRecords only, before the access). A write aimed beyond the records the file
//   holds is reported once with 1000, whatever the ask flag and the answer, and lands right after
//   the last record instead. A start over does not repeat it.
// - Existence (ReadAccess only). The file's size is queried: a missing file ends the access at
//   once with 2, whatever the ask flag, and nothing is reported; any other failed query ends it
//   with its own code.
// - Open. A read opens the existing file for reading, after asking whether it may be written (as
//   the original's read-write open did). A write opens it, or on 2 creates it empty
//   (OpenOrCreate); a failed create throws IoError, neither retried nor reported.
// - Position. A seek to the first record; an offset beyond the 64-bit range fails here.
// - Transfer. The first try goes on from the position step; a repeat seeks again (ReadAt,
//   WriteAt), as the failed try may have moved the file pointer. A report in a read's transfer
//   ends the access with its code, whatever the answer, and the close is not run.
// - Close. A repeat has no descriptor left (a failed close still releases it): a read is done,
//   its records being in the buffer; a write writes its records again in a fresh access
//   (RewriteAndClose), as the failed close may have lost them.
//
// Special codes
// -------------
//
//   2     file not found   existence: ends a read (above); open: a write creates the file
//   5     access denied    open, position, transfer, close: the common rule retries it silently
//   103   file not open    position, transfer: start over; close: counts as success;
//                          open: a failure like any other
//   163   repeat at once   open, position, transfer, close of a read: run the step again at
//                          once, no pause, not counted, also with the ask flag off; in a
//                          write a failure like any other
//   1000  write after end  the pre-check's report only; never returned
//
// A special meaning is taken before anything else, so it holds with the ask flag off too.
//
// Retry, report and prompt
// ------------------------
//
// Any other failing code goes to the common rule (RepeatAfterFailure):
//   1. ask flag off: the access ends with the code; no step runs after it, not even the close.
//   2. 5 with silent retries left: one retry fewer, pause RetryDelay (Pause), repeat the step.
//   3. otherwise report: ReportIOError logs the failure and shows the Abort/Retry prompt, and the
//      silent retries are full again. Retry pauses RetryDelay and repeats the step; Abort ends the
//      access with the code. A report that cannot be logged throws IoError (ThrowUnlogged).
// Each step starts with RetryCount silent retries, so a start over begins with all of them. An
// access that ends early leaves its file to FileHandle's destructor, which releases it without a
// report, so nothing stays open while the run goes on.
#include "fileio/records.h"

#include "fileio/errorreport.h"
#include "fileio/filehelpers.h"

#include <chrono>
#include <limits>
#include <thread>
#include <utility>

namespace tessarin::fileio {

namespace {

PauseFunction& InstalledPause()
{
    static PauseFunction pause;
    return pause;
}

RetryNoticeFunction& InstalledRetryNotice()
{
    static RetryNoticeFunction notice;
    return notice;
}

void Pause(unsigned milliseconds)
{
    if (const PauseFunction& pause = InstalledPause())
        pause(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---- the rules of each step ----

// What a special code means in one step, taken before the common rule.
enum class Meaning {
    CommonRule, // nothing special here: the common rule decides
    RepeatAtOnce, // run the step again: no pause, no retry counted, whatever the ask flag
    StartOver, // begin the access again from its start, with a fresh file and full retries
    Success, // the step is done, as with 0
};

// What a report does in one step: follow the user's answer, or end the access whatever it is.
enum class AfterReport { FollowAnswer, EndAccess };

struct StepRules
{
    Meaning onFileNotOpen; // code 103
    Meaning onRepeatAtOnce; // code 163
    AfterReport afterReport;
};

// One table per step, in the order the steps run. Code 5 takes the common rule everywhere; code 2
// is handled by the read's existence step and inside the write's open (OpenOrCreate).
// clang-format off
//                                   103 file not open    163 repeat at once     after a report
constexpr StepRules kReadOpen      { Meaning::CommonRule, Meaning::RepeatAtOnce, AfterReport::FollowAnswer };
constexpr StepRules kReadPosition  { Meaning::StartOver,  Meaning::RepeatAtOnce, AfterReport::FollowAnswer };
constexpr StepRules kReadTransfer  { Meaning::StartOver,  Meaning::RepeatAtOnce, AfterReport::EndAccess };
constexpr StepRules kReadClose     { Meaning::Success,    Meaning::RepeatAtOnce, AfterReport::FollowAnswer };
constexpr StepRules kWriteOpen     { Meaning::CommonRule, Meaning::CommonRule,   AfterReport::FollowAnswer };
constexpr StepRules kWritePosition { Meaning::StartOver,  Meaning::CommonRule,   AfterReport::FollowAnswer };
constexpr StepRules kWriteTransfer { Meaning::StartOver,  Meaning::CommonRule,   AfterReport::FollowAnswer };
constexpr StepRules kWriteClose    { Meaning::Success,    Meaning::CommonRule,   AfterReport::FollowAnswer };
// clang-format on

Meaning MeaningIn(const StepRules& rules, int code)
{
    if (code == ResultCode::FileNotOpen)
        return rules.onFileNotOpen;
    if (code == ResultCode::RepeatAtOnce)
        return rules.onRepeatAtOnce;
    return Meaning::CommonRule;
}

// ---- carrying out a step ----

// One access: the records it moves, where they start, and what a report names.
struct RecordBlock
{
    const std::string& path;
    Access access;
    bool ask;
    std::int64_t recordNumber; // as reported: the caller's, or the end after WriteRecords' pre-check
    std::int64_t offset = 0; // of the first record, in bytes
    bool offsetInRange = false; // false when the offset does not fit in 64 bits
    std::size_t bytes = 0;
};

bool Multiply(std::int64_t a, std::int64_t b, std::int64_t& product)
{
    return !__builtin_mul_overflow(a, b, &product);
}

// The bytes that count records of recordSize take; false when they do not fit in memory.
bool BlockBytes(std::int32_t recordSize, std::int64_t count, std::size_t& bytes)
{
    std::int64_t product = 0;
    if (recordSize <= 0 || count < 0 || !Multiply(count, recordSize, product)
        || static_cast<std::uint64_t>(product) > std::numeric_limits<std::size_t>::max())
        return false;
    bytes = static_cast<std::size_t>(product);
    return true;
}

// An offset beyond the 64-bit range is left for the position step to fail on.
void Place(RecordBlock& block, std::int32_t recordSize, std::size_t bytes)
{
    block.bytes = bytes;
    block.offsetInRange = Multiply(block.recordNumber, recordSize, block.offset);
}

Status Vanished(const Status& failure)
{
    return Status::refusal(
        failure.code, failure.sysError, "it is no longer there (" + failure.reason() + ")");
}

Status InvalidArgument(Access access)
{
    return Status::of(Failure::InvalidArgument, access);
}

// The failure a report could not be logged for, with the log's own failure told beside it.
[[noreturn]] void ThrowUnlogged(const Status& failure, const RecordBlock& block, const IoError& logError)
{
    Status both = failure;
    both.explanation = failure.reason() + "; the error log \"" + logError.path()
        + "\" could not be written either: " + logError.status().reason();
    throw IoError(both, block.access == Access::Writing ? "writing" : "reading", block.path);
}

// The common rule for a failing step: with the ask flag off the access ends; access denied is
// absorbed silently while silent retries are left; anything else is reported, and only the answer
// Retry repeats the step. Abort, or a step whose report ends the access, ends it.
bool RepeatAfterFailure(
    const Status& failure, std::uint8_t& silentRetriesLeft, const RecordBlock& block, AfterReport afterReport)
{
    if (!block.ask)
        return false;
    if (failure.code == ResultCode::AccessDenied && silentRetriesLeft > 0) {
        --silentRetriesLeft;
        if (const RetryNoticeFunction& notice = InstalledRetryNotice())
            notice(block.path, failure, (silentRetriesLeft + 1u) * RetryDelay);
        Pause(RetryDelay);
        return true;
    }
    std::uint8_t direction = block.access == Access::Writing ? 1 : 0;
    try {
        ReportIOError(failure.code, direction, block.path, block.recordNumber);
    } catch (const IoError& logError) {
        ThrowUnlogged(failure, block, logError);
    }
    silentRetriesLeft = RetryCount;
    if (afterReport == AfterReport::EndAccess || direction != kAnswerRetry)
        return false;
    Pause(RetryDelay);
    return true;
}

enum class StepEnd { Done, StartOver, AccessEnded };

struct StepOutcome
{
    StepEnd end;
    Status status; // the failing code when the access ended
};

// Tries a step, and again as its rules and the common rule say, until it is done, the access must
// start over, or the access ends. attempt(repeating) runs the step's operation; repeating is true
// from the second try on, for the steps that must redo more than their first try did.
template <typename Attempt>
StepOutcome CarryOutStep(const RecordBlock& block, const StepRules& rules, const Attempt& attempt)
{
    std::uint8_t silentRetriesLeft = RetryCount;
    for (bool repeating = false;; repeating = true) {
        const Status r = attempt(repeating);
        switch (MeaningIn(rules, r.code)) {
        case Meaning::Success:
            return { StepEnd::Done, {} };
        case Meaning::RepeatAtOnce:
            continue;
        case Meaning::StartOver:
            return { StepEnd::StartOver, r };
        case Meaning::CommonRule:
            break;
        }
        if (r.ok())
            return { StepEnd::Done, {} };
        if (!RepeatAfterFailure(r, silentRetriesLeft, block, rules.afterReport))
            return { StepEnd::AccessEnded, r };
    }
}

// ---- the operations of the steps ----

Status Seek(const RecordBlock& block, const FileHandle& file)
{
    if (!block.offsetInRange)
        return Status::of(Failure::Overflow, block.access);
    return Files().seek(file.native(), block.offset);
}

Status ReadAt(const RecordBlock& block, const FileHandle& file, void* buffer)
{
    if (Status r = Seek(block, file); !r.ok())
        return r;
    std::size_t got = 0;
    return Files().read(file.native(), buffer, block.bytes, got);
}

Status WriteAt(const RecordBlock& block, const FileHandle& file, const void* buffer)
{
    if (Status r = Seek(block, file); !r.ok())
        return r;
    return Files().write(file.native(), buffer, block.bytes);
}

Status OpenExisting(const std::string& path, FileHandle& file)
{
    file = FileHandle();
    return Files().openExisting(path, *file.receive());
}

// The read's open: the file is opened for reading alone, since a write open would break its hold
// (FileLayer::holdOriginal), yet a file that may not be written fails here as it does in a write's
// open, so that the silent retries and the prompt meet it at the same step.
Status OpenForReading(const std::string& path, FileHandle& file)
{
    file = FileHandle();
    if (Status r = Files().mayWrite(path); !r.ok())
        return r;
    return Files().openForReading(path, *file.receive());
}

// The write's open: a missing file is created, empty; failing to create it is not retried but
// thrown to the caller. Where the caller forbids creating it, its absence is thrown the same way.
Status OpenOrCreate(const std::string& path, FileHandle& file, MissingFile missing)
{
    Status r = OpenExisting(path, file);
    if (r.code != ResultCode::FileNotFound)
        return r;
    if (missing == MissingFile::Fail)
        throw IoError(Vanished(r), "writing", path);
    file = FileHandle();
    const Status created = Files().create(path, *file.receive());
    if (!created.ok())
        throw IoError(created, "creating", path);
    return {};
}

// The first try goes on from the position step; a repeat positions again, as the failed try may
// have moved the file pointer.
Status ReadTransfer(const RecordBlock& block, const FileHandle& file, void* buffer, bool repeating)
{
    if (repeating)
        return ReadAt(block, file, buffer);
    std::size_t got = 0;
    return Files().read(file.native(), buffer, block.bytes, got);
}

Status WriteTransfer(const RecordBlock& block, const FileHandle& file, const void* buffer, bool repeating)
{
    if (repeating)
        return WriteAt(block, file, buffer);
    return Files().write(file.native(), buffer, block.bytes);
}

// The records are in the buffer once the read succeeded, and a close that failed has still
// released the descriptor, so a repeat has nothing left to do.
Status ReadClose(FileHandle& file, bool repeating)
{
    return repeating ? Status {} : file.close();
}

// Writes the records again in a fresh access: a failed close may have lost data the file had
// accepted, and the descriptor is gone, so repeating the close means repeating the write.
Status RewriteAndClose(const RecordBlock& block, const void* buffer)
{
    FileHandle file;
    if (Status r = OpenExisting(block.path, file); !r.ok())
        return r;
    if (Status r = WriteAt(block, file, buffer); !r.ok())
        return r;
    return file.close();
}

Status WriteClose(const RecordBlock& block, FileHandle& file, const void* buffer, bool repeating)
{
    return repeating ? RewriteAndClose(block, buffer) : file.close();
}

// ---- the two accesses ----

Status ReadAccess(const RecordBlock& block, void* buffer)
{
    for (;;) {
        // A file that is not there has no record to give; a query that fails says why.
        std::int64_t size = 0;
        if (Status exists = Files().fileSize(block.path, size); !exists.ok())
            return exists;

        FileHandle file;
        StepOutcome step
            = CarryOutStep(block, kReadOpen, [&](bool) { return OpenForReading(block.path, file); });
        if (step.end == StepEnd::AccessEnded)
            return step.status;

        step = CarryOutStep(block, kReadPosition, [&](bool) { return Seek(block, file); });
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::AccessEnded)
            return step.status;

        step = CarryOutStep(block, kReadTransfer,
            [&](bool repeating) { return ReadTransfer(block, file, buffer, repeating); });
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::AccessEnded)
            return step.status;

        step = CarryOutStep(block, kReadClose, [&](bool repeating) { return ReadClose(file, repeating); });
        return step.end == StepEnd::AccessEnded ? step.status : Status {};
    }
}

Status WriteAccess(const RecordBlock& block, const void* buffer, MissingFile missing)
{
    for (;;) {
        FileHandle file;
        StepOutcome step
            = CarryOutStep(block, kWriteOpen, [&](bool) { return OpenOrCreate(block.path, file, missing); });
        if (step.end == StepEnd::AccessEnded)
            return step.status;

        step = CarryOutStep(block, kWritePosition, [&](bool) { return Seek(block, file); });
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::AccessEnded)
            return step.status;

        step = CarryOutStep(block, kWriteTransfer,
            [&](bool repeating) { return WriteTransfer(block, file, buffer, repeating); });
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::AccessEnded)
            return step.status;

        step = CarryOutStep(
            block, kWriteClose, [&](bool repeating) { return WriteClose(block, file, buffer, repeating); });
        return step.end == StepEnd::AccessEnded ? step.status : Status {};
    }
}

} // namespace

void SetPauseFunction(PauseFunction pause)
{
    InstalledPause() = std::move(pause);
}

Status HoldForRecords(const std::string& path, FileHandle& hold)
{
    const RecordBlock block { path, Access::Reading, true, 0 };
    const StepOutcome step = CarryOutStep(block, kReadOpen, [&](bool) {
        hold = FileHandle();
        return Files().holdOriginal(path, *hold.receive());
    });
    return step.end == StepEnd::AccessEnded ? step.status : Status {};
}

PauseFunction InstalledPauseFunction()
{
    return InstalledPause();
}

void SetRetryNoticeFunction(RetryNoticeFunction notice)
{
    InstalledRetryNotice() = std::move(notice);
}

Status ReadRecords(const std::string& path, std::int32_t recordSize, std::int64_t firstRecord,
    std::int64_t count, void* buffer, bool ask)
{
    std::size_t bytes = 0;
    if (!BlockBytes(recordSize, count, bytes))
        return InvalidArgument(Access::Reading);
    if (bytes == 0)
        return {};
    RecordBlock block { path, Access::Reading, ask, firstRecord };
    Place(block, recordSize, bytes);
    return ReadAccess(block, buffer);
}

Status WriteRecords(const std::string& path, std::int32_t recordSize, std::int64_t firstRecord,
    std::int64_t count, const void* buffer, bool ask, MissingFile missing)
{
    std::size_t bytes = 0;
    if (!BlockBytes(recordSize, count, bytes))
        return InvalidArgument(Access::Writing);
    if (bytes == 0)
        return {};
    // A write aimed beyond the end would leave a hole of undefined records: it is reported once,
    // whatever the ask flag and whatever the answer, and lands right after the last record. A file
    // that is not there holds no records (the write creates it); any other failed query is a
    // failure, never an empty file.
    std::int64_t recordsHeld = 0;
    if (Status counted = QueryRecordCount(path, recordSize, recordsHeld);
        !counted.ok() && (counted.code != ResultCode::FileNotFound || missing == MissingFile::Fail))
        return counted.code == ResultCode::FileNotFound ? Vanished(counted) : counted;
    if (recordsHeld < firstRecord) {
        std::uint8_t direction = 1;
        ReportIOError(CodeNumber(ResultCode::WriteBeyondEnd), direction, path, firstRecord);
        firstRecord = recordsHeld;
    }
    RecordBlock block { path, Access::Writing, ask, firstRecord };
    Place(block, recordSize, bytes);
    return WriteAccess(block, buffer, missing);
}

int ReadRecord(
    const std::string& path, std::int32_t recordSize, std::int64_t recordNumber, void* buffer, bool ask)
{
    return ReadRecords(path, recordSize, recordNumber, 1, buffer, ask).code;
}

int WriteRecord(
    const std::string& path, std::int32_t recordSize, std::int64_t recordNumber, const void* buffer, bool ask)
{
    return WriteRecords(path, recordSize, recordNumber, 1, buffer, ask).code;
}

} // namespace tessarin::fileio
