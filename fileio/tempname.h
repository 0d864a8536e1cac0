// Names of the run's temporary copies. A copy's name carries check characters bound to the very
// file that holds it (its device and inode, or volume and file index), so that a later run can
// tell a copy it made from a file that only looks like one: a name a person typed, or a leftover
// that a backup restore or "cp -a" put in a new file. Only what passes is ever removed.
#pragma once

#include "fileio/filelayer.h"

#include <string>

namespace tessarin::fileio {

// A fresh name of the temporary form (prefix, kTempRandomLength characters, suffix) for the file
// whose identity is device and inode: random characters followed by the check characters.
std::string CheckedTemporaryName(std::uint64_t device, std::uint64_t inode);

// The name a copy bears between its creation and the moment its identity is known, where the
// system cannot create it unnamed. It is not of the temporary form, so no run ever removes it.
std::string ProvisionalTemporaryName();

// Whether name has the temporary form and its check characters fit the file that holds it.
bool HasRightCheck(const std::string& name, std::uint64_t device, std::uint64_t inode);

// Whether the entry called name, as found without following links, is a copy a run made: a
// regular file of one link whose name passes the check.
bool IsOwnLeftover(const std::string& name, const FileInfo& entry);

} // namespace tessarin::fileio
