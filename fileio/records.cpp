// Resilient record access: every access opens the file, positions it, moves its records and
// closes it again, and each of those steps rides out failures on its own. Access denied is
// retried silently a few times (another program may hold the file for a moment); other failures
// are logged and put to the user, who may retry or abort. The single-record forms are the block
// forms with a count of one, so both follow exactly the same rules.
#include "fileio/qz95_io.h"

#include <chrono>
#include <limits>
#include <thread>
#include <utility>

namespace tessarin::fileio {

namespace {

constexpr int kFileNotFound = 2;
constexpr int kAccessDenied = 5;
constexpr int kFileNotOpen = 103;
constexpr int kRepeatAtOnce = 163;
constexpr int kWriteAfterEnd = 1000;

PauseFunction& InstalledPause()
{
    static PauseFunction pause;
    return pause;
}

void Pause(unsigned milliseconds)
{
    if (const PauseFunction& pause = InstalledPause())
        pause(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// What a step makes of a result code before the common rule sees it.
enum class Special { None, Success, RepeatAtOnce, StartOver };

enum class StepEnd { Done, StartOver, Ended };

struct StepOutcome
{
    StepEnd end;
    Status status;
};

// One access: the records it moves and how it reports them.
struct Span
{
    const std::string& path;
    Access access;
    bool ask;
    std::int64_t recordNumber; // as the caller named it (after WriteRecords' pre-check)
    std::int64_t position = 0;
    std::size_t bytes = 0;
    bool positionValid = false;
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

// A position beyond the 64-bit range is left for the positioning step to fail on.
void Place(Span& span, std::int32_t recordSize, std::size_t bytes)
{
    span.bytes = bytes;
    span.positionValid = Multiply(span.recordNumber, recordSize, span.position);
}

Status InvalidArgument(Access access)
{
    return Status::of(Failure::InvalidArgument, access);
}

// The failure a report could not be logged for, with the log's own failure told beside it.
[[noreturn]] void ThrowUnlogged(const Status& failure, const Span& span, const IoError& logError)
{
    Status both = failure;
    both.explanation = failure.reason() + "; the error log \"" + logError.path()
        + "\" could not be written either: " + logError.status().reason();
    throw IoError(both, span.access == Access::Writing ? "writing" : "reading", span.path);
}

// The common rule for a failing step: with the ask flag off the access ends; access denied is
// absorbed silently while the counter lasts; anything else is reported, and only the answer
// Retry repeats the step. Abort, or a step whose report ends the access, ends it with r.
bool RepeatAfterFailure(const Status& failure, std::uint8_t& counter, const Span& span, bool reportEndsAccess)
{
    if (!span.ask)
        return false;
    if (failure.code == kAccessDenied && counter > 0) {
        --counter;
        Pause(RetryDelay);
        return true;
    }
    std::uint8_t direction = span.access == Access::Writing ? 1 : 0;
    try {
        ReportIOError(failure.code, direction, span.path, span.recordNumber);
    } catch (const IoError& logError) {
        ThrowUnlogged(failure, span, logError);
    }
    counter = RetryCount;
    if (reportEndsAccess || direction != kAnswerRetry)
        return false;
    Pause(RetryDelay);
    return true;
}

// Runs one step until it is done, must start over, or ends the access.
template <typename Operation>
StepOutcome RunStep(
    const Span& span, const Operation& operation, Special (*classify)(int), bool reportEndsAccess = false)
{
    std::uint8_t counter = RetryCount;
    for (;;) {
        const Status r = operation();
        switch (classify(r.code)) {
        case Special::Success:
            return { StepEnd::Done, {} };
        case Special::RepeatAtOnce:
            continue;
        case Special::StartOver:
            return { StepEnd::StartOver, r };
        case Special::None:
            break;
        }
        if (r.ok())
            return { StepEnd::Done, {} };
        if (!RepeatAfterFailure(r, counter, span, reportEndsAccess))
            return { StepEnd::Ended, r };
    }
}

Special ReadSpecials(int r)
{
    if (r == kRepeatAtOnce)
        return Special::RepeatAtOnce;
    if (r == kFileNotOpen)
        return Special::StartOver;
    return Special::None;
}

Special ReadCloseSpecials(int r)
{
    if (r == kRepeatAtOnce)
        return Special::RepeatAtOnce;
    if (r == kFileNotOpen)
        return Special::Success;
    return Special::None;
}

Special OnlyRepeatAtOnce(int r)
{
    return r == kRepeatAtOnce ? Special::RepeatAtOnce : Special::None;
}

Special WriteSpecials(int r)
{
    return r == kFileNotOpen ? Special::StartOver : Special::None;
}

Special WriteCloseSpecials(int r)
{
    return r == kFileNotOpen ? Special::Success : Special::None;
}

Special NoSpecials(int)
{
    return Special::None;
}

Status Seek(const Span& span, const FileHandle& file)
{
    if (!span.positionValid)
        return Status::of(Failure::Overflow, span.access);
    return Files().seek(file.native(), span.position);
}

Status ReadAt(const Span& span, const FileHandle& file, void* buffer)
{
    if (Status r = Seek(span, file); !r.ok())
        return r;
    std::size_t got = 0;
    return Files().read(file.native(), buffer, span.bytes, got);
}

Status WriteAt(const Span& span, const FileHandle& file, const void* buffer)
{
    if (Status r = Seek(span, file); !r.ok())
        return r;
    return Files().write(file.native(), buffer, span.bytes);
}

Status OpenExisting(const std::string& path, FileHandle& file)
{
    file = FileHandle();
    return Files().openExisting(path, *file.receive());
}

// The start step of a write: a missing file is created, empty; failing to create it is not
// retried but thrown to the caller.
Status OpenOrCreate(const std::string& path, FileHandle& file)
{
    Status r = OpenExisting(path, file);
    if (r.code != kFileNotFound)
        return r;
    file = FileHandle();
    const Status created = Files().create(path, *file.receive());
    if (!created.ok())
        throw IoError(created, "creating", path);
    return {};
}

// Writes the records again in a fresh access: a failed close may have lost data the file had
// accepted, and the descriptor is gone, so repeating the close means repeating the write.
Status RewriteAndClose(const Span& span, const void* buffer)
{
    FileHandle file;
    if (Status r = OpenExisting(span.path, file); !r.ok())
        return r;
    if (Status r = WriteAt(span, file, buffer); !r.ok())
        return r;
    return file.close();
}

Status ReadAccess(Span& span, void* buffer)
{
    for (;;) {
        // A file that is not there has no record to give; a query that fails says why.
        std::int64_t size = 0;
        if (Status exists = Files().fileSize(span.path, size); !exists.ok())
            return exists;
        FileHandle file;
        const auto open = [&] { return OpenExisting(span.path, file); };
        StepOutcome step = RunStep(span, open, OnlyRepeatAtOnce);
        if (step.end == StepEnd::Ended)
            return step.status;

        const auto position = [&] { return Seek(span, file); };
        step = RunStep(span, position, ReadSpecials);
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::Ended)
            return step.status;

        bool repeat = false;
        const auto read = [&] {
            if (std::exchange(repeat, true))
                return ReadAt(span, file, buffer);
            std::size_t got = 0;
            return Files().read(file.native(), buffer, span.bytes, got);
        };
        step = RunStep(span, read, ReadSpecials, /*reportEndsAccess=*/true);
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::Ended)
            return step.status;

        // The record is in the buffer once the read succeeded; a close that failed has still
        // released the descriptor, so there is nothing left to close on a repeat.
        bool closed = false;
        const auto close = [&] { return std::exchange(closed, true) ? Status {} : file.close(); };
        step = RunStep(span, close, ReadCloseSpecials);
        return step.end == StepEnd::Ended ? step.status : Status {};
    }
}

Status WriteAccess(Span& span, const void* buffer)
{
    for (;;) {
        FileHandle file;
        const auto open = [&] { return OpenOrCreate(span.path, file); };
        StepOutcome step = RunStep(span, open, NoSpecials);
        if (step.end == StepEnd::Ended)
            return step.status;

        const auto position = [&] { return Seek(span, file); };
        step = RunStep(span, position, WriteSpecials);
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::Ended)
            return step.status;

        bool repeat = false;
        const auto write = [&] {
            if (std::exchange(repeat, true))
                return WriteAt(span, file, buffer);
            return Files().write(file.native(), buffer, span.bytes);
        };
        step = RunStep(span, write, WriteSpecials);
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::Ended)
            return step.status;

        bool closed = false;
        const auto close = [&] {
            if (std::exchange(closed, true))
                return RewriteAndClose(span, buffer);
            return file.close();
        };
        step = RunStep(span, close, WriteCloseSpecials);
        return step.end == StepEnd::Ended ? step.status : Status {};
    }
}

} // namespace

void SetPauseFunction(PauseFunction pause)
{
    InstalledPause() = std::move(pause);
}

Status ReadRecords(const std::string& path, std::int32_t recordSize, std::int64_t firstRecord,
    std::int64_t count, void* buffer, bool ask)
{
    std::size_t bytes = 0;
    if (!BlockBytes(recordSize, count, bytes))
        return InvalidArgument(Access::Reading);
    if (bytes == 0)
        return {};
    Span span { path, Access::Reading, ask, firstRecord };
    Place(span, recordSize, bytes);
    return ReadAccess(span, buffer);
}

Status WriteRecords(const std::string& path, std::int32_t recordSize, std::int64_t firstRecord,
    std::int64_t count, const void* buffer, bool ask)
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
        !counted.ok() && counted.code != kFileNotFound)
        return counted;
    if (recordsHeld < firstRecord) {
        std::uint8_t direction = 1;
        ReportIOError(kWriteAfterEnd, direction, path, firstRecord);
        firstRecord = recordsHeld;
    }
    Span span { path, Access::Writing, ask, firstRecord };
    Place(span, recordSize, bytes);
    return WriteAccess(span, buffer);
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
