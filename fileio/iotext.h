// The program's I/O result codes and their texts, shared by the error report, the file layer and
// the run. On Windows a code is the number GetLastError gave, so the names below match the
// system's own numbers there; on POSIX the file layer maps errno onto them.
#pragma once

#include <string>

namespace tessarin::fileio {

// The result codes the program itself sets or acts on. A code without a name here (any other
// number the system gives on Windows) is carried and reported as it stands.
enum class ResultCode : int {
    Success = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5, // also every refusal: no failure of the system, but "may not be rewritten"
    InvalidHandle = 6,
    NotEnoughMemory = 8,
    NotSameDevice = 17,
    SharingViolation = 32,
    DiskRead = 100,
    DiskWrite = 101, // also a short write
    FileNotOpen = 103,
    WriteProtected = 150,
    RepeatAtOnce = 163, // a record step to run again at once, without a pause or a retry counted
    WriteBeyondEnd = 1000, // a write that would leave a gap after the end of the file
};

// The code as the int a Status, an IoError and a run's result carry.
constexpr int CodeNumber(ResultCode code)
{
    return static_cast<int>(code);
}

constexpr bool operator==(int code, ResultCode named)
{
    return code == CodeNumber(named);
}
constexpr bool operator!=(int code, ResultCode named)
{
    return !(code == named);
}

// The English text of a result code; "UNKNOWN ERROR !!!" for codes without one.
std::string IOErrorText(int code);

} // namespace tessarin::fileio
