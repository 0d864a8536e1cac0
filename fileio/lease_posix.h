// Read leases on Linux: how the run keeps a file it converts from being written behind its back.
// A lease cannot be taken while a writer has the file open, and is broken when one opens it; the
// break is answered at once, so the writer never waits, and the broken lease is what stops the
// run at that file before its rename.
#pragma once

#include "fileio/filelayer.h"

#include <string>

namespace tessarin::fileio {

// Opens path read-only and takes a read lease on it; leased receives the descriptor that holds it,
// or -1 where the file system or the user cannot have a lease (the file is then converted without
// one). A file another program has open for writing fails with 5 and a reason.
Status TakeReadLease(const std::string& path, int& leased);
// Fails with a reason when the lease on leased was broken: a writer opened the file.
Status CheckReadLease(int leased);

} // namespace tessarin::fileio
