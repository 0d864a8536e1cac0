// The I/O error report: the texts of the result codes, the hidden error log and the Abort/Retry
// prompt. The log is written through the platform's own file layer rather than the installed one:
// it is not a record access, and a layer that tests script to fail must not also break the report
// of that failure.
#include "fileio/errorreport.h"
#include "fileio/filelayer.h"
#include "fileio/utf8.h"

#include <utility>

namespace tessarin::fileio {

namespace {

struct CodeText
{
    int code;
    const char* text;
};

constexpr CodeText kCodeTexts[] = {
    { 1, "Invalid function number" },
    { 2, "File not found" },
    { 3, "Path not found" },
    { 4, "Too many open files" },
    { 5, "File access denied" },
    { 6, "Invalid file handle" },
    { 8, "Not enough memory" },
    { 10, "Invalid environment" },
    { 11, "Invalid format" },
    { 12, "Invalid file access code" },
    { 15, "Invalid drive number" },
    { 16, "Cannot remove current directory" },
    { 17, "Cannot rename across drives" },
    { 18, "No more files" },
    { 100, "Disk read error" },
    { 101, "Disk write error" },
    { 102, "File not assigned" },
    { 103, "File not open" },
    { 104, "File not open for input" },
    { 105, "File not open for output" },
    { 106, "Invalid numeric format" },
    { 150, "Disk is write-protected" },
    { 151, "Bad drive request struct length" },
    { 152, "Drive not ready" },
    { 154, "CRC error in data" },
    { 156, "Disk seek error" },
    { 157, "Unknown media type" },
    { 158, "Sector Not Found" },
    { 159, "Printer out of paper" },
    { 160, "Device write fault" },
    { 161, "Device read fault" },
    { 162, "Hardware failure" },
    { 200, "Division by zero" },
    { 201, "Range check error" },
    { 202, "Stack overflow error" },
    { 203, "Heap overflow error" },
    { 204, "Invalid pointer operation" },
    { 205, "Floating point overflow" },
    { 206, "Floating point underflow" },
    { 207, "Invalid floating point operation" },
    { 208, "Overlay manager not installed" },
    { 209, "Overlay file read error" },
    { 210, "Object not initialized" },
    { 211, "Call to abstract method" },
    { 212, "Stream registration error" },
    { 213, "Collection index out of range" },
    { 214, "Collection overflow error" },
    { 215, "Arithmetic overflow error" },
    { 216, "General Protection fault" },
    { 1000, "Attempt to write after the end of the file" },
};

constexpr std::size_t kShownPathLength = 79;
#ifdef _WIN32
// In the user's profile folder rather than the root of C:, which ordinary users cannot write.
constexpr const char* kLogName = "QZ.IOE";
#else
constexpr const char* kLogName = ".QZ.IOE";
#endif
constexpr const char* kLineEnd = "\r\n";
// " във файл ": the prompt's connecting words, kept in the user's language of the original.
constexpr const char* kInFile = " \xD0\xB2\xD1\x8A\xD0\xB2 \xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB ";

PromptFunction& InstalledPrompt()
{
    static PromptFunction prompt;
    return prompt;
}

// The path as the log and the prompt show it: its first 79 bytes. A cut that would split a
// UTF-8 character drops the character's leading bytes too, so the prompt never shows a broken
// glyph; names that are not UTF-8 are cut at 79 bytes as they are.
std::string ShownPath(const std::string& path)
{
    if (path.size() <= kShownPathLength)
        return path;
    std::size_t cut = kShownPathLength;
    if (IsContinuationByte(path[cut])) {
        std::size_t lead = cut;
        while (lead > 0 && cut - lead < 3 && IsContinuationByte(path[lead - 1]))
            --lead;
        if (lead > 0 && IsMultiByteLead(path[lead - 1]))
            cut = lead - 1;
    }
    return path.substr(0, cut);
}

std::string LogEntry(int code, bool writing, const std::string& shownPath, std::int64_t recordNumber)
{
    const auto loggedRecord = static_cast<std::uint16_t>(static_cast<std::uint64_t>(recordNumber) & 0xFFFFu);
    std::string entry = "IO error" + std::to_string(code) + " /" + IOErrorText(code) + "/ "
        + (writing ? "writing" : "reading") + kLineEnd;
    entry += "record No" + std::to_string(loggedRecord) + " in file \"" + shownPath + "\"" + kLineEnd;
    entry += std::string("---------") + kLineEnd;
    return entry;
}

[[noreturn]] void LogFailure(const Status& status)
{
    throw IoError(status, "writing the error log", ErrorLogPath());
}

// Appends to the log, creating it when there is none; the entry is written and the log closed
// before anyone is asked anything. A log that is not the user's own regular file is never
// truncated or replaced: the report fails instead.
void AppendToLog(const std::string& entry)
{
    const std::string path = ErrorLogPath();
    if (path.empty())
        LogFailure(Status::of(Failure::NotFound, Access::Writing));
    FileLayer& files = PlatformFiles();
    FileHandle log(files);
    if (const Status opened = files.openLog(path, *log.receive()); !opened.ok())
        LogFailure(opened);
    if (const Status written = files.write(log.native(), entry.data(), entry.size()); !written.ok())
        LogFailure(written);
    if (const Status closed = log.close(); !closed.ok())
        LogFailure(closed);
}

PromptAnswer Ask(const std::string& message)
{
    const PromptFunction& prompt = InstalledPrompt();
    return prompt ? prompt(message) : PromptAnswer::Abort;
}

} // namespace

std::string IOErrorText(int code)
{
    for (const CodeText& entry : kCodeTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return "UNKNOWN ERROR !!!";
}

void SetPromptFunction(PromptFunction prompt)
{
    InstalledPrompt() = std::move(prompt);
}

PromptFunction InstalledPromptFunction()
{
    return InstalledPrompt();
}

std::string ErrorLogPath()
{
    const std::string home = PlatformFiles().homeFolder();
    // Without any home folder the log cannot be placed; the report then fails as a log that
    // cannot be created.
    return home.empty() ? std::string() : JoinPath(home, kLogName);
}

void ReportIOError(int code, std::uint8_t& direction, const std::string& path, std::int64_t recordNumber)
{
    if (code == ResultCode::Success) {
        direction = kNothingReported;
        return;
    }
    const std::string shownPath = ShownPath(path);
    AppendToLog(LogEntry(code, direction != 0, shownPath, recordNumber));
    const PromptAnswer answer = Ask(IOErrorText(code) + kInFile + shownPath);
    direction = answer == PromptAnswer::Retry ? kAnswerRetry : kAnswerAbort;
}

} // namespace tessarin::fileio
