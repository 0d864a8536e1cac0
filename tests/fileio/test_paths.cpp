// Both rule sets run on every machine: the text rules decide the temporary names, the folder the
// "Add folder name to the code" option appends and the sub-folder masks.
#include "fileio/paths.h"

#include <gtest/gtest.h>

using tessarin::fileio::PosixPaths;
using tessarin::fileio::WindowsPaths;

namespace {

struct PathCase
{
    const char* path;
    const char* directory;
    const char* name;
};

} // namespace

TEST(PosixPaths, DirectoryPartAndNamePart)
{
    const PathCase cases[] = {
        { "/home/a/f.txt", "/home/a", "f.txt" }, { "/f.txt", "/", "f.txt" }, { "f.txt", "", "f.txt" },
        { "/*.*", "/", "*.*" }, { "a/b/", "a/b", "" },
        { "C:\\x\\f", "", "C:\\x\\f" }, // no drives and no "\" on POSIX
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(PosixPaths::DirectoryPart(c.path), c.directory) << c.path;
        EXPECT_EQ(PosixPaths::NamePart(c.path), c.name) << c.path;
    }
}

TEST(WindowsPaths, DirectoryPartFollowsTheLastBackslashOrColon)
{
    const PathCase cases[] = {
        { "C:\\Users\\a\\f.txt", "C:\\Users\\a", "f.txt" },
        { "C:\\f.txt", "C:\\", "f.txt" }, // a drive's root keeps its "\"
        { "C:\\*.*", "C:\\", "*.*" }, { "C:f.txt", "C:", "f.txt" }, { "C:", "C:", "" },
        { "f.txt", "", "f.txt" }, { "\\f.txt", "\\", "f.txt" },
        { "\\\\server\\share\\f.txt", "\\\\server\\share", "f.txt" },
        { "\\\\server\\share\\*.*", "\\\\server\\share", "*.*" },
        { "a\\\\b", "a\\\\", "b" }, // after a run of separators the run is kept
        { "a/b", "", "a/b" }, // "/" is made "\" before any rule sees it
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(WindowsPaths::DirectoryPart(c.path), c.directory) << c.path;
        EXPECT_EQ(WindowsPaths::NamePart(c.path), c.name) << c.path;
    }
}

TEST(WindowsPaths, JoinAndRegularTarget)
{
    EXPECT_EQ(WindowsPaths::JoinPath("C:\\", "a"), "C:\\a");
    EXPECT_EQ(WindowsPaths::JoinPath("C:\\data", "a"), "C:\\data\\a");
    EXPECT_EQ(WindowsPaths::JoinPath("C:", "a"), "C:a");
    EXPECT_EQ(WindowsPaths::JoinPath("", "a"), "a");
    EXPECT_EQ(WindowsPaths::JoinPath("\\\\server\\share", "a"), "\\\\server\\share\\a");

    EXPECT_EQ(WindowsPaths::RegularTarget("C:/data/*.*"), "C:\\data\\*.*");
    EXPECT_EQ(WindowsPaths::RegularTarget("C:\\\\data//x\\*.*"), "C:\\data\\x\\*.*");
    EXPECT_EQ(WindowsPaths::RegularTarget("C:\\\\*.*"), "C:\\*.*");
    EXPECT_EQ(WindowsPaths::RegularTarget("\\\\server\\share\\\\*.*"), "\\\\server\\share\\*.*");
    EXPECT_EQ(WindowsPaths::RegularTarget("//server/share/*.*"), "\\\\server\\share\\*.*");
    EXPECT_EQ(WindowsPaths::RegularTarget("\\\\?\\C:\\long\\*.*"), "\\\\?\\C:\\long\\*.*");
}

TEST(PosixPaths, JoinAndRegularTarget)
{
    EXPECT_EQ(PosixPaths::JoinPath("/", "a"), "/a");
    EXPECT_EQ(PosixPaths::JoinPath("/data", "a"), "/data/a");
    EXPECT_EQ(PosixPaths::JoinPath("", "a"), "a");
    EXPECT_EQ(PosixPaths::RegularTarget("//*.*"), "/*.*");
    EXPECT_EQ(PosixPaths::RegularTarget("/data///x//*.*"), "/data/x/*.*");
    EXPECT_EQ(PosixPaths::RegularTarget("a\\b"), "a\\b"); // "\" is an ordinary character here
}
