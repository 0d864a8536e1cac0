// The record accesses' rules. Access failures are injected through the scripted file layer (the
// tests run as root, which no permission bit stops).
#include "fileio/errorreport.h"
#include "fileio/filehelpers.h"
#include "fileio/records.h"
#include "tests/support/files.h"
#include "tests/support/seams.h"
#include "tests/support/temphome.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace tessarin::fileio;
using tessarin::testing::CoreSeamGuard;
using tessarin::testing::FileExists;
using tessarin::testing::Op;
using tessarin::testing::ReadWholeFile;
using tessarin::testing::ScriptedLayer;
using tessarin::testing::Seams;
using tessarin::testing::TempHome;
using tessarin::testing::WriteWholeFile;

namespace {

// Shorthand for the answer the tests script most often.
constexpr PromptAnswer Retry = PromptAnswer::Retry;

// Fixture for the record accesses: a fresh temporary home with its log, seams that record pauses
// and answers, and one data file path that every test reuses.
class RecordAccess : public ::testing::Test
{
protected:
    // Replaces the data file's whole content with the given bytes and returns its path, so a call
    // can feed straight into RecordCount.
    std::string file(const std::string& bytes)
    {
        WriteWholeFile(path, bytes);
        return path;
    }
    // Counts log entries by their nine-dash separators; each search resumes one byte past the last
    // match.
    int logEntries() const
    {
        const std::string log = home.log();
        int entries = 0;
        for (std::size_t at = log.find("---------"); at != std::string::npos;
             at = log.find("---------", at + 1))
            ++entries;
        return entries;
    }

    CoreSeamGuard guard; // first, so that it goes last
    TempHome home;
    Seams seams;
    // Declared after home, so home is already constructed when its path is taken.
    const std::string path = home.path("data.bin");
};

} // namespace

TEST_F(RecordAccess, ReadingAMissingFileReturnsTwoAtOnce)
{
    // The buffer's earlier contents show that the failed read writes nothing into it.
    char buffer[4] = { 'k', 'e', 'e', 'p' };
    // A missing file returns 2 with the ask flag on or off, with no silent retries, no log entry
    // and no prompt.
    for (bool ask : { true, false })
        EXPECT_EQ(ReadRecord(path, 4, 0, buffer, ask), 2);
    EXPECT_EQ(std::string(buffer, 4), "keep");
    EXPECT_FALSE(home.hasLog());
    EXPECT_TRUE(seams.trail.empty());
}

TEST_F(RecordAccess, ReadsAtAndAfterTheEndAreNoFailure)
{
    struct Case
    {
        std::string contents;
        std::int64_t record;
        std::string expected; // the buffer afterwards, which starts as "wxyz"
    };
    // With record size 4, record 1 of a 12-byte file is bytes 4 to 7. Record 5 starts at byte 20,
    // past the end, and leaves the buffer untouched. In a 10-byte file record 2 holds only "ij",
    // which overwrite the buffer's first two bytes while the rest keep "yz".
    const Case cases[] = {
        { "abcdefghijkl", 1, "efgh" },
        { "abcdefghijkl", 5, "wxyz" },
        { "abcdefghij", 2, "ijyz" },
        { "abcdefghi", 2, "ixyz" },
        { "", 0, "wxyz" },
    };
    for (const Case& c : cases) {
        file(c.contents);
        char buffer[4] = { 'w', 'x', 'y', 'z' };
        EXPECT_EQ(ReadRecord(path, 4, c.record, buffer, true), 0);
        EXPECT_EQ(std::string(buffer, 4), c.expected) << c.contents << " record " << c.record;
    }
    EXPECT_TRUE(seams.trail.empty());
}

TEST_F(RecordAccess, AccessDeniedWithTheAskFlagOffEndsAtOnce)
{
    file("abcd");
    ScriptedLayer layer;
    // Every open fails with 5, the code whose text is "File access denied"; with the ask flag off,
    // both the read and the write return it at once.
    layer.failAlways(Op::OpenExisting, 5);
    char buffer[4] {};
    EXPECT_EQ(ReadRecord(path, 4, 0, buffer, false), 5);
    EXPECT_EQ(WriteRecord(path, 4, 0, buffer, false), 5);
    EXPECT_TRUE(seams.trail.empty());
    EXPECT_FALSE(home.hasLog());
}

TEST_F(RecordAccess, AccessDeniedIsRetriedTenTimesSilentlyBeforeEachReport)
{
    file("abcd");
    ScriptedLayer layer;
    layer.failAlways(Op::OpenExisting, 5);
    // Retry and then Abort, so two report rounds are expected.
    seams.answer({ Retry, PromptAnswer::Abort });
    char buffer[4] {};

    EXPECT_EQ(ReadRecord(path, 4, 9, buffer, true), 5);

    const std::string tenPauses(10, 'P');
    // Each round is ten pauses, each recorded as 1000, followed by a report. After Retry one more
    // pause comes before the next ten attempts, so the trail reads ten P, R, P, ten P, A.
    EXPECT_EQ(seams.trail, tenPauses + "R" + "P" + tenPauses + "A");
    for (unsigned pause : seams.pauses)
        EXPECT_EQ(pause, 1000u);
    EXPECT_EQ(home.log(),
        std::string("IO error5 /File access denied/ reading\r\nrecord No9 in file \"") + path
            + "\"\r\n---------\r\n" + "IO error5 /File access denied/ reading\r\nrecord No9 in file \"" + path
            + "\"\r\n---------\r\n");
    // substr(0, 79) keeps the expectation right whatever the temporary home's length, since the
    // message cuts paths at 79 bytes.
    EXPECT_EQ(seams.messages[0], "File access denied във файл " + path.substr(0, 79));
}

TEST_F(RecordAccess, AccessDeniedThatClearsUpNeedsNoReport)
{
    file("abcd");
    ScriptedLayer layer;
    // Three failed opens and then a success give three silent pauses, no report, and a completed
    // read.
    layer.failNext(Op::OpenExisting, 5, 3);
    char buffer[4] {};
    EXPECT_EQ(ReadRecord(path, 4, 0, buffer, true), 0);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(seams.trail, "PPP");
    EXPECT_EQ(layer.openDescriptors(), 0);
}

// Every step with the ask flag off: the first failure ends the access with its code, unreported,
// and the file is released.
TEST_F(RecordAccess, WithTheAskFlagOffTheFirstFailureEndsTheAccess)
{
    // One failure per step, each queued just before the access that meets it; a read has no write
    // step and a write has no read step, so those two cases run only one access.
    const std::pair<Op, int> failures[] = {
        { Op::OpenExisting, 4 },
        { Op::Seek, 100 },
        { Op::Read, 100 },
        { Op::Write, 101 },
        { Op::Close, 101 },
    };
    for (const auto& [op, code] : failures) {
        file("abcdefgh");
        ScriptedLayer layer;
        char buffer[4] = { '1', '2', '3', '4' };
        if (op != Op::Write) {
            layer.failNext(op, code);
            EXPECT_EQ(ReadRecord(path, 4, 1, buffer, false), code);
        }
        if (op != Op::Read) {
            layer.failNext(op, code);
            EXPECT_EQ(WriteRecord(path, 4, 1, buffer, false), code);
        }
        EXPECT_EQ(layer.openDescriptors(), 0);
    }
    EXPECT_TRUE(seams.trail.empty());
    EXPECT_FALSE(home.hasLog());
}

TEST_F(RecordAccess, AReportInTheReadStepEndsTheAccess)
{
    file("abcd");
    ScriptedLayer layer;
    layer.failNext(Op::Read, 100);
    // Even with Retry answered, a read-step failure is reported once and the access ends with its
    // code: the trail holds one R and no pause.
    seams.answer({ Retry });
    char buffer[4] {};
    EXPECT_EQ(ReadRecord(path, 4, 0, buffer, true), 100);
    EXPECT_EQ(seams.trail, "R");
    EXPECT_EQ(layer.openDescriptors(), 0);
}

TEST_F(RecordAccess, RetryAfterAFailedTransferMovesTheSameRecordAgain)
{
    file("abcdefghijkl");
    ScriptedLayer layer;
    // The failing write first moves half the record, so the retry must seek back to record 1;
    // continuing from the moved position would push the record's second half into record 2.
    layer.partialTransfer = true;
    layer.failNext(Op::Write, 101);
    seams.answer({ Retry });
    EXPECT_EQ(WriteRecord(path, 4, 1, "WXYZ", true), 0);
    EXPECT_EQ(ReadWholeFile(path), "abcdWXYZijkl");
    EXPECT_EQ(seams.trail, "RP");
    // The entry shows that the failed write was reported as record 1 before the retry.
    EXPECT_NE(home.log().find("IO error101 /Disk write error/ writing\r\nrecord No1 "), std::string::npos);

    // A read repeated at once after moving part of the way must also start at its record.
    layer.failNext(Op::Read, 163);
    char buffer[8] {};
    // Code 163 on a read is repeated at once even with the ask flag off, so the two-record block
    // read still returns 0 and starts at record 1.
    EXPECT_EQ(ReadRecords(path, 4, 1, 2, buffer, false).code, 0);
    EXPECT_EQ(std::string(buffer, 8), "WXYZijkl");
}

TEST_F(RecordAccess, RetryAfterAFailedCloseWritesTheRecordAgain)
{
    file("abcdefgh");
    ScriptedLayer layer;
    // The close fails after a full write; Retry opens the file again and repeats the write, so two
    // write calls are counted.
    layer.failNext(Op::Close, 101);
    seams.answer({ Retry });
    EXPECT_EQ(WriteRecord(path, 4, 1, "WXYZ", true), 0);
    EXPECT_EQ(ReadWholeFile(path), "abcdWXYZ");
    EXPECT_EQ(layer.calls(Op::Write), 2);
    EXPECT_EQ(seams.trail, "RP");
    EXPECT_EQ(layer.openDescriptors(), 0);
}

TEST_F(RecordAccess, AbortEndsAWriteWithTheFailingCodeAndTheFileUntouched)
{
    file("abcdefgh");
    ScriptedLayer layer;
    // Every write fails: after Retry the next attempt fails too, and Abort ends the access with
    // 101. The file keeps its content because these scripted failures move no bytes.
    layer.failAlways(Op::Write, 101);
    seams.answer({ Retry, PromptAnswer::Abort });
    EXPECT_EQ(WriteRecord(path, 4, 0, "WXYZ", true), 101);
    EXPECT_EQ(seams.trail, "RPA");
    EXPECT_EQ(ReadWholeFile(path), "abcdefgh");
    EXPECT_EQ(layer.openDescriptors(), 0);
}

TEST_F(RecordAccess, FileNotOpenStartsTheAccessOver)
{
    file("abcdefgh");
    {
        ScriptedLayer layer;
        // A failing seek and then a failing read each send the access back to its open, so the
        // read succeeds on the third open with no report, even with the ask flag off.
        layer.failNext(Op::Seek, 103);
        layer.failNext(Op::Read, 103);
        char buffer[4] {};
        EXPECT_EQ(ReadRecord(path, 4, 1, buffer, false), 0);
        EXPECT_EQ(std::string(buffer, 4), "efgh");
        EXPECT_EQ(layer.calls(Op::OpenExisting), 3);
        EXPECT_EQ(layer.calls(Op::FileSize), 3); // the existence test runs at every start
        EXPECT_EQ(layer.openDescriptors(), 0);
    }
    {
        ScriptedLayer layer;
        layer.failNext(Op::Seek, 103);
        layer.failNext(Op::Write, 103);
        EXPECT_EQ(WriteRecord(path, 4, 1, "WXYZ", false), 0);
        EXPECT_EQ(ReadWholeFile(path), "abcdWXYZ");
        EXPECT_EQ(layer.calls(Op::OpenExisting), 3);
        EXPECT_EQ(layer.calls(Op::FileSize), 1); // the pre-check runs once
        EXPECT_EQ(layer.openDescriptors(), 0);
    }
    {
        // A close that says the file was not open has nothing left to do.
        ScriptedLayer layer;
        layer.failNext(Op::Close, 103);
        layer.failNext(Op::Close, 103);
        char buffer[4] {};
        // Both closes fail with 103, yet both accesses return 0.
        EXPECT_EQ(ReadRecord(path, 4, 0, buffer, false), 0);
        EXPECT_EQ(WriteRecord(path, 4, 0, "abcd", false), 0);
    }
    EXPECT_TRUE(seams.trail.empty());
}

TEST_F(RecordAccess, Code163IsRepeatedAtOnceOnlyWhenReading)
{
    file("abcd");
    ScriptedLayer layer;
    for (Op op : { Op::OpenExisting, Op::Seek, Op::Read, Op::Close })
        layer.failNext(op, 163, 2);
    char buffer[4] {};
    EXPECT_EQ(ReadRecord(path, 4, 0, buffer, false), 0);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_TRUE(seams.trail.empty());

    layer.failNext(Op::Write, 163);
    EXPECT_EQ(WriteRecord(path, 4, 0, "WXYZ", false), 163);
    EXPECT_EQ(layer.openDescriptors(), 0);
}

TEST_F(RecordAccess, WritesCreateAppendAndNeverLeaveAHole)
{
    struct Case
    {
        const char* contents; // nullptr: no file
        std::int64_t record;
        std::string expected;
        std::string reportedRecord; // empty: no report
    };
    // Record size 4. Record 3 with no file, or record 5 in an 8-byte file, lies past the end: the
    // pre-check reports code 1000 for the requested record and the data is appended at the end. A
    // 9-byte file counts 3 records, so record 3 lands at byte 12 and bytes 9 to 11 become zero.
    const Case cases[] = {
        { nullptr, 0, "WXYZ", "" },
        { nullptr, 3, "WXYZ", "3" },
        { "abcdefgh", 0, "WXYZefgh", "" },
        { "abcdefgh", 2, "abcdefghWXYZ", "" },
        { "abcdefgh", 5, "abcdefghWXYZ", "5" },
        // The partial record counts as one, so record 3 is no write beyond the end.
        { "abcdefghi", 3, std::string("abcdefghi\0\0\0WXYZ", 16), "" },
    };
    for (const Case& c : cases) {
        // The data file and the log are both removed, so each case starts clean and only its own
        // report can appear.
        std::remove(path.c_str());
        std::remove(home.logPath().c_str());
        if (c.contents)
            file(c.contents);
        // The pre-check's report goes ahead whatever the ask flag and whatever the answer.
        EXPECT_EQ(WriteRecord(path, 4, c.record, "WXYZ", false), 0);
        EXPECT_EQ(ReadWholeFile(path), c.expected) << "record " << c.record;
        if (c.reportedRecord.empty()) {
            EXPECT_FALSE(home.hasLog());
        } else {
            EXPECT_EQ(home.log(),
                "IO error1000 /Attempt to write after the end of the file/ writing\r\nrecord No"
                    + c.reportedRecord + " in file \"" + path + "\"\r\n---------\r\n");
        }
    }
}

TEST_F(RecordAccess, FailingToCreateAMissingFileThrows)
{
    ScriptedLayer layer;
    // Creating the missing file fails with 5; that failure is thrown as an IoError, not returned,
    // and nothing is prompted.
    layer.failNext(Op::Create, 5);
    try {
        WriteRecord(path, 4, 0, "WXYZ", true);
        FAIL() << "no IoError";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 5);
        EXPECT_EQ(error.path(), path);
    }
    EXPECT_TRUE(seams.trail.empty());
}

// A write told not to create its file fails when the file is not there, whether it was missing
// from the start or vanished between the record count and the open, and creates nothing.
TEST_F(RecordAccess, AWriteThatMayNotCreateFailsOnAMissingFile)
{
    // With MissingFile::Fail, a file missing from the start returns 2 and is not created.
    EXPECT_EQ(WriteRecords(path, 4, 0, 1, "WXYZ", true, MissingFile::Fail).code, 2);
    EXPECT_FALSE(FileExists(path));

    file("ABCD");
    ScriptedLayer layer;
    // The file exists for the record count, but the scripted open reports it missing; this case
    // throws rather than returning 2.
    layer.failNext(Op::OpenExisting, 2);
    try {
        WriteRecords(path, 4, 1, 1, "WXYZ", true, MissingFile::Fail);
        FAIL() << "no IoError";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 2);
        EXPECT_EQ(error.path(), path);
    }
    EXPECT_EQ(layer.calls(Op::Create), 0);
    EXPECT_EQ(ReadWholeFile(path), "ABCD");
    EXPECT_FALSE(home.hasLog());
    EXPECT_TRUE(seams.trail.empty());
}

TEST_F(RecordAccess, ANegativeRecordFailsAtThePositioningStep)
{
    file("abcd");
    char buffer[4] {};
#ifdef _WIN32
    EXPECT_EQ(ReadRecord(path, 4, -1, buffer, true), 131); // ERROR_NEGATIVE_SEEK
#else
    EXPECT_EQ(ReadRecord(path, 4, -1, buffer, true), 100); // EINVAL, when reading
#endif
    // The negative seek is reported once, and with no answer scripted the access aborts.
    EXPECT_EQ(seams.trail, "A");
    // Record -1 appears as 65535, its 16-bit form.
    EXPECT_NE(home.log().find("record No65535 "), std::string::npos);
}

TEST_F(RecordAccess, PositionsBeyondFourGibibytesAreReached)
{
    file("");
    // A size of 2^32 + 8 bytes makes record size/4 = 2^30 + 2 the first record past the end. The
    // write therefore appends exactly at the end, with no report, at an offset beyond 32 bits.
    const std::int64_t size = (std::int64_t { 1 } << 32) + 8;
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
    const std::int64_t record = size / 4;
    EXPECT_EQ(WriteRecord(path, 4, record, "WXYZ", false), 0);
    char buffer[4] {};
    EXPECT_EQ(ReadRecord(path, 4, record, buffer, false), 0);
    EXPECT_EQ(std::string(buffer, 4), "WXYZ");
    EXPECT_EQ(RecordCount(path, 4), record + 1);
    EXPECT_FALSE(home.hasLog());
}

// The block forms against a loop of single-record accesses, over random lengths and spans.
TEST_F(RecordAccess, BlockFormsAgreeWithTheSingleForms)
{
    // A fixed seed makes the 200 rounds the same on every run.
    std::mt19937 random(7);
    const std::string single = home.path("single.bin");
    for (int round = 0; round < 200; ++round) {
        // Record sizes run from 1 to 6, contents up to 39 bytes, first records up to two past the
        // count, and blocks of 1 to 5 records.
        const std::int32_t recordSize = 1 + static_cast<std::int32_t>(random() % 6);
        std::string contents(random() % 40, '\0');
        for (char& c : contents)
            c = static_cast<char>('a' + random() % 26);
        const std::int64_t records = RecordCount(file(contents), recordSize);
        const std::int64_t first = random() % (records + 3);
        const std::int64_t count = 1 + random() % 5;

        std::string blockBuffer(count * recordSize, '.');
        std::string singleBuffer = blockBuffer;
        ASSERT_EQ(ReadRecords(path, recordSize, first, count, blockBuffer.data(), true).code, 0);
        for (std::int64_t i = 0; i < count; ++i)
            ASSERT_EQ(ReadRecord(path, recordSize, first + i, &singleBuffer[i * recordSize], true), 0);
        EXPECT_EQ(blockBuffer, singleBuffer);

        std::string data(count * recordSize, '\0');
        for (char& c : data)
            c = static_cast<char>('A' + random() % 26);
        // The single-record file starts with the same contents so that the two write paths can be
        // compared byte for byte.
        WriteWholeFile(single, contents);
        const int reportsBefore = logEntries();
        ASSERT_EQ(WriteRecords(path, recordSize, first, count, data.data(), true).code, 0);
        const int blockReports = logEntries() - reportsBefore;
        for (std::int64_t i = 0; i < count; ++i)
            ASSERT_EQ(WriteRecord(single, recordSize, first + i, &data[i * recordSize], true), 0);
        EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(single)) << "round " << round;
        // Beyond the end the block lands where the single records do, with one report in place
        // of one per record.
        EXPECT_EQ(blockReports, first > records ? 1 : 0);
        // Each single write past the end reports on its own, so the log grows by the block's one
        // entry plus one per record.
        EXPECT_EQ(logEntries() - reportsBefore, blockReports * (1 + count));
    }
}
