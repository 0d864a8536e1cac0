// The small file helpers of the unit Qz95_io: sizes in records, a quiet erase, a rename that
// never replaces, and the desktop opener.
#pragma once

#include "fileio/filelayer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tessarin::fileio {

// DirectoryPart, the folder part of a path by the platform's rule, is in fileio/paths.h.
// True when a file (not a folder) of that path exists. Part of the unit's face; nothing in the
// program calls it today.
bool PathExists(const std::string& path);
// Records of recordSize bytes in the file, a final partial record counting as one; 0 when the
// path names no file or a folder. Only the tests call it; the program asks QueryRecordCount.
std::int64_t RecordCount(const std::string& path, std::int64_t recordSize);
// The same count, with the failure of the size query told rather than taken as no records.
Status QueryRecordCount(const std::string& path, std::int64_t recordSize, std::int64_t& count);
// Deletes the file; every failure is ignored. Part of the unit's face; nothing calls it today.
void EraseQuietly(const std::string& path);
// Renames the file named by name to newName unless a file of that name exists; on success name
// takes the new name, on failure it keeps its value. Part of the unit's face; nothing calls it
// today.
void RenameTo(std::string& name, const std::string& newName);

// Hands a document or address to the desktop's default handler; returns the handler's result
// (non-zero on success, as the desktop reports it). Without an installed opener nothing opens.
// The window installs the opener (app/seams.cpp) rather than this unit asking the desktop itself,
// which keeps fileio/ free of Qt.
using ShellOpenFunction = std::function<int(const std::string& document, const std::string& parameters)>;
void SetShellOpenFunction(ShellOpenFunction opener);
int ShellOpen(const std::string& document, const std::string& parameters);

} // namespace tessarin::fileio
