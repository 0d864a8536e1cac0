// A batch's copies are flushed with one flush of their whole file system only where that flush
// reaches every file's data and reports every write that failed; elsewhere each copy is flushed.
#include "fileio/filelayer.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/statfs.h>

namespace tessarin::fileio {
namespace {

bool IsOnTmpfs(const std::string& folder)
{
    constexpr decltype(statfs::f_type) kTmpfs = 0x01021994;
    struct statfs system
    {
    };
    return ::statfs(folder.c_str(), &system) == 0 && system.f_type == kTmpfs;
}

// tmpfs keeps nothing across a power loss, and stands here for every file system (network, FUSE)
// whose flush the layer does not know to cover everything.
TEST(FileSystemFlush, RefusedOnAFileSystemNotKnownToFlushEverything)
{
    const std::string shm = "/dev/shm";
    if (!IsOnTmpfs(shm))
        GTEST_SKIP() << shm << " is not a tmpfs here";
    FileHandle flush;
    const Status opened = Files().openFileSystemFlush(shm, *flush.receive());
    EXPECT_EQ(opened.sysError, SystemError(Failure::NotSupported)) << opened.reason();
    EXPECT_FALSE(flush.isOpen());
}

} // namespace
} // namespace tessarin::fileio
