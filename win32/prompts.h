// The window's modal questions and boxes: "Confirm the code" with a masked field of its own, the
// Abort/Retry prompt and the message boxes. Each answers from the seams when a test armed them.
#pragma once

#include "fileio/qz95_io.h"
#include "win32/controlids.h"
#include "win32/winapi.h"

#include <functional>
#include <optional>
#include <string>

namespace tessarin::win32 {

// Asks for the code once more; the text typed (CR LF line breaks), or nothing on Cancel. Enter
// confirms while enterConfirms says so for the text typed; otherwise it makes a new line.
std::optional<std::wstring> AskCodeAgain(
    HWND owner, const std::function<bool(const std::wstring&)>& enterConfirms);

// The Abort/Retry prompt: error icon, caption "Error", exactly "&Abort" and "&Retry" with Retry
// the default; closing it counts as Abort.
fileio::PromptAnswer AskAbortRetry(HWND owner, const std::wstring& message);

void ShowMessageBox(HWND owner, const std::wstring& message, bool failure);

} // namespace tessarin::win32
