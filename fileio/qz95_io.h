// The unit Qz95_io: resilient record access, the I/O error report and the small file helpers
// the rest of the program shares. Knows nothing of windows: the prompt, the pause and the
// desktop opener are functions the program installs at start-up. Each job has a header of its
// own, which a file that needs only that job includes; this one gathers them.
#pragma once

#include "fileio/errorreport.h"
#include "fileio/filehelpers.h"
#include "fileio/filelayer.h"
#include "fileio/iotext.h"
#include "fileio/records.h"
