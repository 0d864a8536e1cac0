// The small file helpers shared by the run, the record access and the window.
#include "fileio/filehelpers.h"

namespace tessarin::fileio {

namespace {

// The function-local static is built on first use and shared by SetShellOpenFunction and
// ShellOpen. It stays empty until an opener is set.
ShellOpenFunction& Opener()
{
    static ShellOpenFunction opener;
    return opener;
}

} // namespace

bool PathExists(const std::string& path)
{
    std::int64_t size = 0;
    // Existence is judged by whether the installed layer can report a size. Any failure, not only
    // a missing file, reads as absent.
    return Files().fileSize(path, size).ok();
}

std::int64_t RecordCount(const std::string& path, std::int64_t recordSize)
{
    std::int64_t count = 0;
    // A failed query yields 0, the same as an empty file.
    return QueryRecordCount(path, recordSize, count).ok() ? count : 0;
}

Status QueryRecordCount(const std::string& path, std::int64_t recordSize, std::int64_t& count)
{
    count = 0;
    if (recordSize <= 0)
        return Status::of(Failure::InvalidArgument, Access::Reading);
    std::int64_t size = 0;
    if (Status sized = Files().fileSize(path, size); !sized.ok())
        return sized;
    // A partial trailing record counts as a whole one: size 10 with recordSize 4 gives 2 + 1 = 3.
    count = size / recordSize + (size % recordSize != 0 ? 1 : 0);
    return {};
}

void EraseQuietly(const std::string& path)
{
    Files().remove(path);
}

void RenameTo(std::string& name, const std::string& newName)
{
    // name keeps its old value unless the rename succeeds.
    if (Files().renameNoReplace(name, newName).ok())
        name = newName;
}

void SetShellOpenFunction(ShellOpenFunction opener)
{
    Opener() = std::move(opener);
}

int ShellOpen(const std::string& document, const std::string& parameters)
{
    // With no opener installed, 0 is returned and nothing is opened.
    if (!Opener())
        return 0;
    return Opener()(document, parameters);
}

} // namespace tessarin::fileio
