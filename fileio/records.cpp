// Resilient record access: every access opens the file, positions it, moves its records and
// closes it again, and each of those steps rides out failures on its own. Access denied is
// retried silently a few times (another program may hold the file for a moment); other failures
// are logged and put to the user, who may retry or abort. The single-record forms are the block
// forms with a count of one, so both follow exactly the same rules.
#include "fileio/qz95_io.h"

#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>
#include <utility>

namespace tessarin::fileio {

namespace {

Status& LastFailure()
{
    static Status last;
    return last;
}

// Keeps the last failing outcome, errno included, for the caller's message; the rules see the code.
int Remember(const Status& status)
{
    if (!status.ok())
        LastFailure() = status;
    return status.code;
}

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
    int code;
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

int InvalidArgument(Access access)
{
    return Remember(Status::fromErrno(EINVAL, access));
}

// The common rule for a failing step: with the ask flag off the access ends; access denied is
// absorbed silently while the counter lasts; anything else is reported, and only the answer
// Retry repeats the step. Abort, or a step whose report ends the access, ends it with r.
bool RepeatAfterFailure(int r, std::uint8_t& counter, const Span& span, bool reportEndsAccess)
{
    if (!span.ask)
        return false;
    if (r == kAccessDenied && counter > 0) {
        --counter;
        Pause(RetryDelay);
        return true;
    }
    std::uint8_t direction = span.access == Access::Writing ? 1 : 0;
    ReportIOError(r, direction, span.path, span.recordNumber);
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
        const int r = operation();
        switch (classify(r)) {
        case Special::Success:
            return { StepEnd::Done, 0 };
        case Special::RepeatAtOnce:
            continue;
        case Special::StartOver:
            return { StepEnd::StartOver, r };
        case Special::None:
            break;
        }
        if (r == 0)
            return { StepEnd::Done, 0 };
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

int Seek(const Span& span, const FileHandle& file)
{
    if (!span.positionValid)
        return Remember(Status::fromErrno(EOVERFLOW, span.access));
    return Remember(Files().seek(file.fd(), span.position));
}

int ReadAt(const Span& span, const FileHandle& file, void* buffer)
{
    if (const int r = Seek(span, file))
        return r;
    std::size_t got = 0;
    return Remember(Files().read(file.fd(), buffer, span.bytes, got));
}

int WriteAt(const Span& span, const FileHandle& file, const void* buffer)
{
    if (const int r = Seek(span, file))
        return r;
    return Remember(Files().write(file.fd(), buffer, span.bytes));
}

int OpenExisting(const std::string& path, FileHandle& file)
{
    file = FileHandle();
    return Remember(Files().openExisting(path, *file.receive()));
}

// The start step of a write: a missing file is created, empty; failing to create it is not
// retried but thrown to the caller.
int OpenOrCreate(const std::string& path, FileHandle& file)
{
    const int r = OpenExisting(path, file);
    if (r != kFileNotFound)
        return r;
    file = FileHandle();
    const Status created = Files().create(path, *file.receive());
    if (!created.ok())
        throw IoError(created, "creating", path);
    return 0;
}

// Writes the records again in a fresh access: a failed close may have lost data the file had
// accepted, and the descriptor is gone, so repeating the close means repeating the write.
int RewriteAndClose(const Span& span, const void* buffer)
{
    FileHandle file;
    if (const int r = OpenExisting(span.path, file))
        return r;
    if (const int r = WriteAt(span, file, buffer))
        return r;
    return Remember(file.close());
}

int ReadAccess(Span& span, void* buffer)
{
    for (;;) {
        if (!PathExists(span.path))
            return kFileNotFound;
        FileHandle file;
        const auto open = [&] { return OpenExisting(span.path, file); };
        StepOutcome step = RunStep(span, open, OnlyRepeatAtOnce);
        if (step.end == StepEnd::Ended)
            return step.code;

        const auto position = [&] { return Seek(span, file); };
        step = RunStep(span, position, ReadSpecials);
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::Ended)
            return step.code;

        bool repeat = false;
        const auto read = [&] {
            if (std::exchange(repeat, true))
                return ReadAt(span, file, buffer);
            std::size_t got = 0;
            return Remember(Files().read(file.fd(), buffer, span.bytes, got));
        };
        step = RunStep(span, read, ReadSpecials, /*reportEndsAccess=*/true);
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::Ended)
            return step.code;

        // The record is in the buffer once the read succeeded; a close that failed has still
        // released the descriptor, so there is nothing left to close on a repeat.
        bool closed = false;
        const auto close = [&] { return std::exchange(closed, true) ? 0 : Remember(file.close()); };
        step = RunStep(span, close, ReadCloseSpecials);
        return step.end == StepEnd::Ended ? step.code : 0;
    }
}

int WriteAccess(Span& span, const void* buffer)
{
    for (;;) {
        FileHandle file;
        const auto open = [&] { return OpenOrCreate(span.path, file); };
        StepOutcome step = RunStep(span, open, NoSpecials);
        if (step.end == StepEnd::Ended)
            return step.code;

        const auto position = [&] { return Seek(span, file); };
        step = RunStep(span, position, WriteSpecials);
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::Ended)
            return step.code;

        bool repeat = false;
        const auto write = [&] {
            if (std::exchange(repeat, true))
                return WriteAt(span, file, buffer);
            return Remember(Files().write(file.fd(), buffer, span.bytes));
        };
        step = RunStep(span, write, WriteSpecials);
        if (step.end == StepEnd::StartOver)
            continue;
        if (step.end == StepEnd::Ended)
            return step.code;

        bool closed = false;
        const auto close = [&] {
            if (std::exchange(closed, true))
                return RewriteAndClose(span, buffer);
            return Remember(file.close());
        };
        step = RunStep(span, close, WriteCloseSpecials);
        return step.end == StepEnd::Ended ? step.code : 0;
    }
}

} // namespace

void SetPauseFunction(PauseFunction pause)
{
    InstalledPause() = std::move(pause);
}

int ReadRecords(const std::string& path, std::int32_t recordSize, std::int64_t firstRecord,
    std::int64_t count, void* buffer, bool ask)
{
    std::size_t bytes = 0;
    if (!BlockBytes(recordSize, count, bytes))
        return InvalidArgument(Access::Reading);
    if (bytes == 0)
        return 0;
    Span span { path, Access::Reading, ask, firstRecord };
    Place(span, recordSize, bytes);
    return ReadAccess(span, buffer);
}

int WriteRecords(const std::string& path, std::int32_t recordSize, std::int64_t firstRecord,
    std::int64_t count, const void* buffer, bool ask)
{
    std::size_t bytes = 0;
    if (!BlockBytes(recordSize, count, bytes))
        return InvalidArgument(Access::Writing);
    if (bytes == 0)
        return 0;
    // A write aimed beyond the end would leave a hole of undefined records: it is reported once,
    // whatever the ask flag and whatever the answer, and lands right after the last record.
    const std::int64_t recordsHeld = RecordCount(path, recordSize);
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
    return ReadRecords(path, recordSize, recordNumber, 1, buffer, ask);
}

int WriteRecord(
    const std::string& path, std::int32_t recordSize, std::int64_t recordNumber, const void* buffer, bool ask)
{
    return WriteRecords(path, recordSize, recordNumber, 1, buffer, ask);
}

Status LastAccessFailure()
{
    return LastFailure();
}

} // namespace tessarin::fileio
