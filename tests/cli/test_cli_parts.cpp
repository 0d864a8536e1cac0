// The command line's own pieces: how its words are parsed, how a target is made absolute and how
// the progress line fits. None needs the file layer, so they run on every platform.
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/files.h"
#include "cli/options.h"

#include <gtest/gtest.h>

namespace tessarin::cli {
namespace {

using engine::Algorithm;
using engine::Direction;

// The command word may come after options; "-rq" bundles two flags, "--add-fi" is accepted as the
// only option it begins, "-aexchange" glues the argument to the letter, "--code-file=-" gives it
// after "=", and "--" ends the options so that "-target" is read as the target.
TEST(ParseCommand, TakesOptionsAnywhereBundledAndShortened)
{
    const ParsedCommand parsed = ParseCommand({
        "-rq",
        "deconvert",
        "--add-fi",
        "-aexchange",
        "--code-file=-",
        "--",
        "-target",
    });
    ASSERT_EQ(parsed.request, Request::Run);
    const Options& options = parsed.options;
    EXPECT_EQ(options.direction, Direction::Deconvert);
    EXPECT_EQ(options.algorithm, Algorithm::Exchange);
    EXPECT_TRUE(options.recursive);
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.useFileName);
    EXPECT_FALSE(options.useFolderName);
    EXPECT_EQ(options.codeFile, "-");
    EXPECT_EQ(options.target, "-target");

    // A lone "-" is taken as a target, not an option; with no -a the algorithm is Improved and no
    // code file is set.
    const Options defaults = ParseCommand({ "convert", "-" }).options;
    EXPECT_EQ(defaults.algorithm, Algorithm::Improved);
    EXPECT_EQ(defaults.target, "-");
    EXPECT_FALSE(defaults.codeFile);
    // The long form also takes its argument as the next word.
    EXPECT_EQ(
        ParseCommand({ "convert", "--algorithm", "original", "t" }).options.algorithm, Algorithm::Original);
}

struct MistakeCase
{
    std::vector<std::string> words;
    const char* says;
};

class ParseMistakes : public ::testing::TestWithParam<MistakeCase>
{
};

// Only UsageError is caught, so any other exception or a call that throws nothing fails the case.
TEST_P(ParseMistakes, AreUsageErrors)
{
    try {
        ParseCommand(GetParam().words);
        ADD_FAILURE() << "no error";
    } catch (const UsageError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().says);
    }
}

// Messages name the option as written or fully expanded: "--fast=1" is reported without its value,
// "--code" as "--code-file", and "--add" is ambiguous because it begins both add options.
INSTANTIATE_TEST_SUITE_P(Words, ParseMistakes,
    ::testing::Values(MistakeCase { { "convert", "t", "-x" }, "unknown option '-x'" },
        MistakeCase { { "convert", "t", "--fast=1" }, "unknown option '--fast'" },
        MistakeCase { { "convert", "t", "--add" }, "option '--add' is ambiguous" },
        MistakeCase { { "convert", "t", "-a" }, "option '-a' needs an argument" },
        MistakeCase { { "convert", "t", "--code" }, "option '--code-file' needs an argument" },
        MistakeCase { { "convert", "t", "--quiet=yes" }, "option '--quiet' takes no argument" },
        MistakeCase { { "convert", "" }, "the target is empty" }));

TEST(FolderMask, AddsAllFilesWithoutDoublingTheSeparator)
{
#ifdef _WIN32
    EXPECT_EQ(FolderMask("C:\\Users\\u"), "C:\\Users\\u\\*.*");
    EXPECT_EQ(FolderMask("C:\\"), "C:\\*.*");
    EXPECT_EQ(FolderMask("\\\\server\\share\\"), "\\\\server\\share\\*.*");
#else
    EXPECT_EQ(FolderMask("/home/u"), "/home/u/*.*");
    EXPECT_EQ(FolderMask("/"), "/*.*");
#endif
}

struct AbsoluteCase
{
    const char* path;
    const char* current;
    const char* absolute;
};

class MakeAbsoluteCases : public ::testing::TestWithParam<AbsoluteCase>
{
};

#ifndef _WIN32
// Paths are cleaned as text against the given folder: "../../.." from /home/u stops at "/",
// repeated and trailing slashes go, and "*.txt" stays as written.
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
#else
// The system's own rules: "/" is "\", "." and ".." go by text, a drive's root keeps its "\".
TEST_P(MakeAbsoluteCases, FollowsTheSystemsRules)
{
    // Here no current folder is passed, and a trailing separator in the input is kept.
    EXPECT_EQ(MakeAbsolute(GetParam().path), GetParam().absolute);
}

INSTANTIATE_TEST_SUITE_P(Paths, MakeAbsoluteCases,
    ::testing::Values(AbsoluteCase { "C:/data/./tree/", "", "C:\\data\\tree\\" },
        AbsoluteCase { "C:\\data\\sub\\..\\x", "", "C:\\data\\x" }, AbsoluteCase { "C:\\..\\..", "", "C:\\" },
        AbsoluteCase { "C:/", "", "C:\\" },
        AbsoluteCase { "//server/share/a/../b", "", "\\\\server\\share\\b" }));
#endif

TEST(ProgressLine, ShowsPercentAndRate)
{
    // The rate is bytes over seconds: 512 in 1.0 s is 512 B/s, 3 MiB in 2.0 s is 1.5 MiB/s, and
    // zero seconds shows no rate.
    EXPECT_EQ(ProgressLine("Converting /a", 512, 1024, 1.0, 80), "Converting /a   50%  512 B/s");
    EXPECT_EQ(ProgressLine("Converting /a", 3 << 20, 3 << 20, 2.0, 80), "Converting /a  100%  1.5 MiB/s");
    EXPECT_EQ(ProgressLine("Converting /a", 0, 1024, 0.0, 80), "Converting /a    0%");
}

// A long path loses its start, never its end, and never half of a character.
TEST(ProgressLine, ShortensTheStatusFromItsStart)
{
    // At width 24 the status keeps only its end after "...", so the line is 23 columns.
    EXPECT_EQ(ProgressLine("Converting /very/long/path/name", 0, 10, 0.0, 24), "...long/path/name    0%");
    // Each of ä, ö and ü is two bytes but one column; at width 12, ä is dropped whole and its two
    // bytes stay together.
    EXPECT_EQ(
        ProgressLine("Converting /\xC3\xA4\xC3\xB6\xC3\xBC", 0, 10, 0.0, 12), "...\xC3\xB6\xC3\xBC    0%");
}

} // namespace
} // namespace tessarin::cli
