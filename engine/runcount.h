// What a run will visit, counted before it starts so that a window can show the whole run: the
// files it will rewrite and their bytes. Names and sizes only, by the walk's own rules; nothing is
// opened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tessarin::engine {

struct RunCount
{
    std::uint64_t files = 0; // files with content: an empty file needs no rewriting
    std::uint64_t bytes = 0;
    bool stopped = false; // the count was given up: the figures are what was counted so far
};

// Counts what ConvertFiles(maskPath, ...) would rewrite, with "Include subfolders" as given.
// stopRequested is asked between entries; a folder that cannot be read counts nothing (the run
// itself reports it).
RunCount CountRun(
    const std::string& maskPath, bool includeSubfolders, const std::function<bool()>& stopRequested);

} // namespace tessarin::engine
