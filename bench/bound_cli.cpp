// The bound of the benchmark: tessarin-cli as it stands, every check, lease and link included,
// with only the flushes taken out (fsync, the early writeback, the file system's and the folder's
// flushes). It is unsafe: a power loss may leave files empty. It exists to show how far the safe
// rewrite is from the same work without waiting for the disk, is built only here, and is never
// installed.
// Usage: as tessarin-cli.
#include "cli/cli.h"
#include "fileio/forwardinglayer.h"

namespace {

using tessarin::fileio::NativeHandle;
using tessarin::fileio::Status;

class WithoutFlushes final : public tessarin::fileio::ForwardingFileLayer
{
public:
    Status sync(NativeHandle) override { return {}; }
    Status startWriteback(NativeHandle, std::int64_t, std::int64_t) override { return {}; }
    Status syncFolder(const std::string&) override { return {}; }
    Status flushFileSystem(NativeHandle) override { return {}; }
};

} // namespace

int main(int argc, char** argv)
{
    WithoutFlushes layer;
    const tessarin::fileio::ScopedFileLayer installed(layer);
    return tessarin::cli::RunCliOnSystem(std::vector<std::string>(argv + 1, argv + argc));
}
