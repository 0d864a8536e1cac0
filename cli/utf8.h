// The one UTF-8 fact the terminal needs: where a character starts. Paths and codes are UTF-8.
#pragma once

namespace tessarin::cli {

// A UTF-8 character's continuation bytes take no room of their own on the terminal and never
// start a character.
inline bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace tessarin::cli
