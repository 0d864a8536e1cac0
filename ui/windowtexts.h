// The main window's own texts that are not control captions: the about panel, the run's busy look
// and the failure shown when a handler throws. UTF-8, the same in both windows.
#pragma once

#include <exception>
#include <string>

namespace tessarin::ui {

// ---- the about panel ----
inline constexpr const char* kProductName = "Tessarin";
inline constexpr const char* kVersionText = "ver. 1.1";
// The host name of the home page, which is also the link label's caption.
std::string HomePageHost();
// "http://" + caption, cut to 255 UTF-16 code units (as the desktop's opener takes it), never
// inside a character.
std::string HomePageAddress(const std::string& caption);

// ---- the busy look ----
// Stop stands in Exit's place while a run works.
inline constexpr const char* kStopCaption = "S&top";
inline constexpr const char* kStopTip = "Stop after the files done so far; the rest are left as they were";
// The status line while the run counts is kCountingText (ui/runcontroller.h); the file's own
// status ("Converting PATH", ...) comes from the run.

// ---- failures ----
// What the user is told when something a handler did threw: the exception's own text, or a
// plain sentence when it carries none.
std::string FailureText(const std::exception_ptr& failure);
inline constexpr const char* kUnexpectedFailureText = "An unexpected error stopped the operation.";

} // namespace tessarin::ui
