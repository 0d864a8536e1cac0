// The code page in which typed codes and the names the locking options append become bytes. On
// Windows it is the system's ANSI code page, as the original program took its memo's text and
// appended names, so that old codes still match; elsewhere text stands as it is (UTF-8).
#pragma once

#include <optional>
#include <string>

namespace tessarin::fileio {

// UTF-8 text in the system's code page, or nothing when a character has no exact place there (no
// best-fit stand-in, no default character): such text could only build a code of its own.
std::optional<std::string> InSystemCodePage(const std::string& utf8);

// The code page's number, for messages (65001, UTF-8, outside Windows).
unsigned SystemCodePage();

} // namespace tessarin::fileio
