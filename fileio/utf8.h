// The UTF-8 facts the program needs where it cuts or measures text: where a character starts.
// Paths and codes are UTF-8 on Linux, and the messages everywhere.
#pragma once

namespace tessarin::fileio {

// A UTF-8 character's continuation bytes take no room of their own on a terminal and never start
// a character.
inline bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first byte of a character of two to four bytes.
inline bool IsMultiByteLead(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0xC0 && byte <= 0xF7;
}

} // namespace tessarin::fileio
