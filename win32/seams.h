// Where the window meets a person outside its own controls: the file-open dialog, the folder
// dialog, "Confirm the code", the Abort/Retry prompt and the message boxes. The shipped program
// always shows the real ones. A window test starts tessarin.exe with TESSARIN_TEST_HOOKS=1 and
// arms these through WM_COPYDATA, so that the next one answers at once without being shown.
#pragma once

#include "fileio/qz95_io.h"

#include <optional>
#include <string>
#include <vector>

namespace tessarin::win32 {

struct ArmedAnswers
{
    std::optional<std::optional<std::wstring>> nextFile; // inner nothing: Cancel
    std::optional<std::optional<std::wstring>> nextCode;
    std::optional<fileio::PromptAnswer> nextPrompt;
    std::optional<bool> nextFolderAccepted;
    // Messages go here in place of their boxes while set.
    bool recordMessages = false;
    std::vector<std::string> messages;
    // What the user did, by event name, in order (read by the tests).
    std::vector<std::string> events;
};

// True when the environment asks for the test hooks.
bool TestHooksEnabled();
ArmedAnswers& Armed();

} // namespace tessarin::win32
