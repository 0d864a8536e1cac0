// What one run is asked to do: the direction, the algorithm and how the code is built. Kept apart
// from the run itself so that the cipher and the exchange need only these names.
#pragma once

#include <cstdint>
#include <string>

namespace tessarin::engine {

// The index of the algorithm in the window's radio group.
enum class Algorithm : int { Original = 0, Improved = 1, Exchange = 2 };

enum class Direction : std::uint8_t { Deconvert = 0, Convert = 1 };

struct RunSettings
{
    // The typed code's bytes, line breaks as CR LF: UTF-8 on Linux, the ANSI code page on Windows.
    std::string code;
    Algorithm algorithm = Algorithm::Improved;
    bool useFileName = false; // "Add file name to the code"
    bool useFolderName = false; // "Add folder name to the code"
};

} // namespace tessarin::engine
