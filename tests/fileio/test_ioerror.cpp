/*
 * Tests the I/O error report. IOErrorText turns a code into its text. ReportIOError appends a
 * three-line entry to the log in the temporary home, shows a message through the prompt seam and
 * then sets the direction byte from the answer. The cases cover the entry's exact bytes, the flag
 * values, the log's permission bits, the refusal to write through links or FIFOs, and the cut of
 * long paths that keeps UTF-8 characters whole.
 */
#include "fileio/errorreport.h"
#include "tests/support/files.h"
#include "tests/support/seams.h"
#include "tests/support/temphome.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tessarin::fileio;
using tessarin::testing::CoreSeamGuard;
using tessarin::testing::ReadWholeFile;
using tessarin::testing::ScopedPrompt;
using tessarin::testing::Seams;
using tessarin::testing::TempHome;
using tessarin::testing::WriteWholeFile;

namespace {

// Each test gets a fresh temporary home, whose log file it reads back, and seams that record each
// prompt's message and a trail of pauses and answers; members are destroyed in reverse order of
// declaration.
class ErrorReport : public ::testing::Test
{
protected:
    CoreSeamGuard guard; // first, so that it goes last
    TempHome home;
    Seams seams;
};

} // namespace

TEST(IOErrorText, GivesTheTextOfKnownCodesAndTheFallbackOtherwise)
{
    // Code 0, unlisted codes such as 7 or 163, and a negative code all fall back to the same text.
    const std::pair<int, const char*> cases[] = {
        { 1, "Invalid function number" },
        { 5, "File access denied" },
        { 103, "File not open" },
        { 158, "Sector Not Found" },
        { 216, "General Protection fault" },
        { 1000, "Attempt to write after the end of the file" },
        { 0, "UNKNOWN ERROR !!!" },
        { 7, "UNKNOWN ERROR !!!" },
        { 163, "UNKNOWN ERROR !!!" },
        { -1, "UNKNOWN ERROR !!!" },
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(IOErrorText(code), text) << "code " << code;
}

TEST_F(ErrorReport, WritesTheEntryByteForByteAndPromptsWithTheShownPath)
{
    // One '/' plus 99 'x' makes a 100-byte path, longer than the 79 bytes the entry and the
    // message keep.
    const std::string longPath = "/" + std::string(99, 'x');
    struct Case
    {
        int code;
        std::uint8_t direction;
        std::int64_t record;
        std::string path;
        std::string line1;
        std::string line2;
        std::string message;
    };
    // Direction 0 prints "reading" and any nonzero value (1 or 200) prints "writing". The record
    // is shown as a 16-bit unsigned number, so 65536 becomes 0 and -1 becomes 65535. A path over
    // 79 bytes is cut to its first 79 bytes in both the log line and the message.
    const Case cases[] = {
        { 5, 1, 7, "/data/f.bin", "IO error5 /File access denied/ writing",
            "record No7 in file \"/data/f.bin\"", "File access denied във файл /data/f.bin" },
        { 32, 0, 65535, "/a", "IO error32 /UNKNOWN ERROR !!!/ reading", "record No65535 in file \"/a\"",
            "UNKNOWN ERROR !!! във файл /a" },
        { -1, 0, 65536, "/a", "IO error-1 /UNKNOWN ERROR !!!/ reading", "record No0 in file \"/a\"",
            "UNKNOWN ERROR !!! във файл /a" },
        { 1000, 1, -1, "/a", "IO error1000 /Attempt to write after the end of the file/ writing",
            "record No65535 in file \"/a\"", "Attempt to write after the end of the file във файл /a" },
        { 2, 200, 0, longPath, "IO error2 /File not found/ writing",
            "record No0 in file \"" + longPath.substr(0, 79) + "\"",
            "File not found във файл " + longPath.substr(0, 79) },
    };
    for (const Case& c : cases) {
        // The log is removed and the recorded messages cleared so that each case sees only its own
        // entry and prompt.
        std::remove(home.logPath().c_str());
        seams.messages.clear();
        std::uint8_t direction = c.direction;

        ReportIOError(c.code, direction, c.path, c.record);

        // Each entry uses CRLF line ends and closes with a line of nine dashes.
        EXPECT_EQ(home.log(), c.line1 + "\r\n" + c.line2 + "\r\n---------\r\n") << "code " << c.code;
        ASSERT_EQ(seams.messages.size(), 1u);
        EXPECT_EQ(seams.messages[0], c.message);
        // With no answer scripted, the flag ends as kAnswerAbort whatever direction it came in
        // with.
        EXPECT_EQ(direction, kAnswerAbort);
    }
}

TEST_F(ErrorReport, CodeZeroOnlySetsTheFlag)
{
    // Code 0 means nothing to report: whatever the flag held, it becomes kNothingReported, no log
    // file appears and nothing is prompted.
    for (std::uint8_t entry : { 0, 1, 2, 255 }) {
        std::uint8_t direction = entry;
        ReportIOError(0, direction, "/a", 1);
        EXPECT_EQ(direction, kNothingReported);
    }
    EXPECT_FALSE(home.hasLog());
    EXPECT_TRUE(seams.trail.empty());
}

TEST_F(ErrorReport, TheAnswerDecidesTheFlag)
{
    // The scripted answers are used up in order, one per report, and the flag's starting value (1
    // or 0) does not change the outcome.
    seams.answer({ PromptAnswer::Retry, PromptAnswer::Abort });
    std::uint8_t direction = 1;
    ReportIOError(5, direction, "/a", 1);
    EXPECT_EQ(direction, kAnswerRetry);
    direction = 0;
    ReportIOError(5, direction, "/a", 1);
    EXPECT_EQ(direction, kAnswerAbort);

    // A program without a window has nobody to ask: the report still logs, and aborts.
    SetPromptFunction(nullptr);
    direction = 0;
    ReportIOError(5, direction, "/a", 1);
    EXPECT_EQ(direction, kAnswerAbort);
    // The third report still logs but shows no message, so only the two prompted reports are
    // counted.
    EXPECT_EQ(seams.messages.size(), 2u);
}

TEST_F(ErrorReport, CreatesTheLogPrivateAndAppendsToAnExistingOne)
{
#ifndef _WIN32
    // A zero umask lets every permission bit the report requests through, so a mode of exactly
    // 0600 shows it requests no more than that; the old mask is restored straight after.
    const mode_t savedMask = ::umask(0);
#endif
    std::uint8_t direction = 0;
    ReportIOError(100, direction, "/a", 1);
#ifndef _WIN32
    ::umask(savedMask);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(home.logPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
#endif

    // Replacing the log with a line of its own shows that later reports append after existing
    // content rather than truncating it.
    WriteWholeFile(home.logPath(), "earlier\r\n");
    direction = 0;
    ReportIOError(100, direction, "/a", 1);
    direction = 1;
    ReportIOError(101, direction, "/b", 2);
    EXPECT_EQ(home.log(),
        "earlier\r\n"
        "IO error100 /Disk read error/ reading\r\nrecord No1 in file \"/a\"\r\n---------\r\n"
        "IO error101 /Disk write error/ writing\r\nrecord No2 in file \"/b\"\r\n---------\r\n");
}

TEST_F(ErrorReport, TheEntryIsClosedBeforeThePromptShows)
{
    std::string logAtPrompt;
    // The prompt reads the log at the moment it is shown, so the entry, separator included, must
    // already be fully written by then.
    const ScopedPrompt readTheLog([&](const std::string&) {
        logAtPrompt = ReadWholeFile(home.logPath());
        return PromptAnswer::Retry;
    });
    std::uint8_t direction = 0;
    ReportIOError(5, direction, "/a", 3);
    EXPECT_EQ(
        logAtPrompt, "IO error5 /File access denied/ reading\r\nrecord No3 in file \"/a\"\r\n---------\r\n");
}

TEST_F(ErrorReport, ALogThatCannotBeWrittenThrowsWithoutPrompting)
{
    // A directory under the log's name makes opening the log fail.
    ASSERT_TRUE(std::filesystem::create_directory(home.logPath()));
    std::uint8_t direction = 1;
    try {
        ReportIOError(5, direction, "/a", 3);
        FAIL() << "no IoError";
    } catch (const IoError& error) {
        EXPECT_EQ(error.path(), home.logPath());
        EXPECT_EQ(error.code(), 5); // EISDIR; on Windows, access denied
    }
    // The throw comes before any prompt, so the flag keeps its incoming value and no message is
    // recorded.
    EXPECT_EQ(direction, 1);
    EXPECT_TRUE(seams.messages.empty());
}

#ifndef _WIN32 // POSIX only: symbolic links, FIFOs and permission bits
TEST_F(ErrorReport, ALogThatIsNotTheUsersRegularFileIsNeverWrittenThrough)
{
    // Whatever stands under the log's name is left as it was, nothing is created through it, and
    // nobody is asked.
    const std::string log = home.logPath();
    const std::string victim = home.path("victim");
    struct Case
    {
        const char* what;
        bool victimExists;
        std::function<void()> plant;
    };
    // Each case puts something other than a regular file at the log path: a symlink to an existing
    // file, a symlink to nothing, and a FIFO.
    const Case cases[] = {
        { "a link to another file", true, [&] { ::symlink(victim.c_str(), log.c_str()); } },
        { "a dangling link", false, [&] { ::symlink(victim.c_str(), log.c_str()); } },
        { "a FIFO", false, [&] { ::mkfifo(log.c_str(), 0600); } },
    };
    for (const Case& c : cases) {
        ::unlink(log.c_str());
        ::unlink(victim.c_str());
        if (c.victimExists)
            WriteWholeFile(victim, "keep");
        c.plant();
        std::uint8_t direction = 1;
        EXPECT_THROW(ReportIOError(100, direction, "/a", 3), IoError) << c.what;
        // An existing target must keep its contents, and a missing one must not have been created
        // through the dangling link.
        if (c.victimExists)
            EXPECT_EQ(ReadWholeFile(victim), "keep") << c.what;
        else
            EXPECT_FALSE(tessarin::testing::FileExists(victim)) << c.what;
    }
    EXPECT_TRUE(seams.messages.empty());
}

TEST_F(ErrorReport, AnExistingLogIsTightenedToTheUserAlone)
{
    WriteWholeFile(home.logPath(), "earlier\r\n");
    // The log is made readable by group and others first, so the report has to narrow the mode of
    // an existing file, not only set it on a new one.
    ASSERT_EQ(::chmod(home.logPath().c_str(), 0644), 0);
    std::uint8_t direction = 0;
    ReportIOError(100, direction, "/a", 1);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(home.logPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // rfind at position 0 checks that the log starts with the earlier line, directly followed by
    // the new entry.
    EXPECT_EQ(home.log().rfind("earlier\r\nIO error100", 0), 0u);
}
#endif

TEST_F(ErrorReport, TheCutNeverSplitsACharacter)
{
    // "é" takes bytes 78 and 79: cutting at 79 bytes would leave half of it.
    const std::string path = "/" + std::string(77, 'a') + "\xC3\xA9zzz";
    std::uint8_t direction = 0;
    ReportIOError(2, direction, path, 0);
    // The cut backs off to 78 bytes, dropping the whole two-byte character and everything after
    // it.
    const std::string shown = "/" + std::string(77, 'a');
    EXPECT_NE(home.log().find("in file \"" + shown + "\"\r\n"), std::string::npos);
    ASSERT_EQ(seams.messages.size(), 1u);
    EXPECT_EQ(seams.messages[0], "File not found във файл " + shown);
}
