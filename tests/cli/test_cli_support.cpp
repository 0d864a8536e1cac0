// The command line's own helpers: how a target is made absolute and how the progress line fits.
#include "tools/cli_paths.h"
#include "tools/cli_terminal.h"

#include <gtest/gtest.h>

namespace tessarin::app {
namespace {

struct AbsoluteCase
{
    const char* path;
    const char* current;
    const char* absolute;
};

class MakeAbsoluteCases : public ::testing::TestWithParam<AbsoluteCase>
{
};

TEST_P(MakeAbsoluteCases, CleansWithoutTouchingTheDisk)
{
    EXPECT_EQ(MakeAbsolute(GetParam().path, GetParam().current), GetParam().absolute);
}

INSTANTIATE_TEST_SUITE_P(Paths, MakeAbsoluteCases,
    ::testing::Values(AbsoluteCase { "tree", "/home/u", "/home/u/tree" },
        AbsoluteCase { "./tree/", "/home/u", "/home/u/tree" }, AbsoluteCase { ".", "/home/u", "/home/u" },
        AbsoluteCase { "a/./b/.", "/", "/a/b" }, AbsoluteCase { "//srv//data///", "/home/u", "/srv/data" },
        AbsoluteCase { "../x", "/home/u", "/home/x" }, AbsoluteCase { "../../..", "/home/u", "/" },
        AbsoluteCase { "/", "/home/u", "/" }, AbsoluteCase { "*.txt", "/home/u", "/home/u/*.txt" }));

TEST(FolderMask, AddsAllFilesWithoutDoublingTheSeparator)
{
    EXPECT_EQ(FolderMask("/home/u"), "/home/u/*.*");
    EXPECT_EQ(FolderMask("/"), "/*.*");
}

TEST(ProgressLine, ShowsPercentAndRate)
{
    EXPECT_EQ(ProgressLine("Converting /a", 512, 1024, 1.0, 80), "Converting /a   50%  512 B/s");
    EXPECT_EQ(ProgressLine("Converting /a", 3 << 20, 3 << 20, 2.0, 80), "Converting /a  100%  1.5 MiB/s");
    EXPECT_EQ(ProgressLine("Converting /a", 0, 1024, 0.0, 80), "Converting /a    0%");
}

// A long path loses its start, never its end, and never half of a character.
TEST(ProgressLine, ShortensTheStatusFromItsStart)
{
    EXPECT_EQ(ProgressLine("Converting /very/long/path/name", 0, 10, 0.0, 24), "...long/path/name    0%");
    EXPECT_EQ(
        ProgressLine("Converting /\xC3\xA4\xC3\xB6\xC3\xBC", 0, 10, 0.0, 12), "...\xC3\xB6\xC3\xBC    0%");
}

} // namespace
} // namespace tessarin::app
