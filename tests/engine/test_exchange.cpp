/*
 * Checks the record exchange, which reorders a file's 4-byte records around a split point that
 * ExchangeHalf picks. The fixture's helper writes the input to a real file and creates an empty
 * output. It then runs ExchangeRecords with a callback that collects every progress count, and
 * reads the output back. The tests cover the split, the record order, the padding of a short last
 * record, the round trip, agreement with ModelExchange at every length, and a read or write
 * failure answered Abort.
 */
#include "engine/exchange.h"
#include "fileio/errorreport.h"
#include "model.h"
#include "tests/support/files.h"
#include "tests/support/seams.h"
#include "tests/support/temphome.h"

#include <gtest/gtest.h>
#include <random>

using namespace tessarin::engine;
using tessarin::fileio::IoError;
using tessarin::testing::CoreSeamGuard;
using tessarin::testing::ModelExchange;
using tessarin::testing::Op;
using tessarin::testing::RandomBytes;
using tessarin::testing::ReadWholeFile;
using tessarin::testing::ScriptedLayer;
using tessarin::testing::Seams;
using tessarin::testing::TempHome;
using tessarin::testing::WriteWholeFile;

namespace {

class Exchange : public ::testing::Test
{
protected:
    // Exchanges bytes through real files, into an existing empty output as the run provides it.
    std::string exchange(const std::string& bytes, Direction direction, std::int32_t start = 0)
    {
        WriteWholeFile(in, bytes);
        WriteWholeFile(out, "");
        // The total passed is the input's byte count; each progress report appends a running count
        // to progress.
        ExchangeRecords(
            in, out, direction, bytes.size(), start, [&](std::uint64_t done) { progress.push_back(done); });
        return ReadWholeFile(out);
    }

    // Declared before home and seams, so it is destroyed after them.
    CoreSeamGuard guard; // first, so that it goes last
    TempHome home;
    Seams seams;
    const std::string in = home.path("file.bin");
    const std::string out = home.path(".tessarin-out");
    std::vector<std::uint64_t> progress;
};

} // namespace

TEST(ExchangeHalf, RoundsUpWhenConvertingAndDownWhenDeconverting)
{
    // With d records, converting takes (d + 1) / 2 and deconverting d / 2, so d = 5 gives 3 and 2.
    const std::int64_t converting[] = { 0, 1, 1, 2, 2, 3 };
    const std::int64_t deconverting[] = { 0, 0, 1, 1, 2, 2 };
    for (std::int64_t d = 0; d < 6; ++d) {
        EXPECT_EQ(ExchangeHalf(d, Direction::Convert), converting[d]) << d;
        EXPECT_EQ(ExchangeHalf(d, Direction::Deconvert), deconverting[d]) << d;
    }
    // A count far beyond 32 bits still halves exactly: 2^40 gives 2^39.
    EXPECT_EQ(ExchangeHalf(std::int64_t { 1 } << 40, Direction::Convert), std::int64_t { 1 } << 39);
}

TEST_F(Exchange, PutsTheRecordsInExchangedOrder)
{
    struct Case
    {
        const char* input;
        Direction direction;
        const char* expected;
    };
    // The expected outputs show converting putting the last d minus half records first: d = 5,
    // half 3, moves DDDD EEEE ahead of AAAA BBBB CCCC; deconverting with half 1 moves the first
    // record to the end.
    const Case cases[] = {
        { "AAAA", Direction::Convert, "AAAA" },
        { "AAAA", Direction::Deconvert, "AAAA" },
        { "AAAABBBB", Direction::Convert, "BBBBAAAA" },
        { "AAAABBBB", Direction::Deconvert, "BBBBAAAA" },
        { "AAAABBBBCCCC", Direction::Convert, "CCCCAAAABBBB" },
        { "CCCCAAAABBBB", Direction::Deconvert, "AAAABBBBCCCC" },
        { "AAAABBBBCCCCDDDDEEEE", Direction::Convert, "DDDDEEEEAAAABBBBCCCC" },
        { "DDDDEEEEAAAABBBBCCCC", Direction::Deconvert, "AAAABBBBCCCCDDDDEEEE" },
    };
    for (const Case& c : cases) {
        progress.clear();
        EXPECT_EQ(exchange(c.input, c.direction), c.expected) << c.input;
        ASSERT_FALSE(progress.empty());
        // These inputs are whole records, so the last report equals the input size.
        EXPECT_EQ(progress.back(), std::string(c.input).size());
    }
}

TEST_F(Exchange, PadsAPartialLastRecordFromThePreviousRecordOrTheStartBuffer)
{
    // Missing bytes of a short record come from the start value at the same offsets: "ab" lacks
    // offsets 2 and 3, which get 33 and 44.
    const std::int32_t start = 0x44332211; // bytes 11 22 33 44
    struct Case
    {
        const char* input;
        Direction direction;
        std::string expected;
    };
    const Case cases[] = {
        // d = 4 converting: record 3 follows record 2 in the first loop.
        { "abcdefghijklm", Direction::Convert, "ijklmjklabcdefgh" },
        // d = 3 deconverting: record 2 follows record 1.
        { "abcdefghi", Direction::Deconvert, "efghifghabcd" },
        // d = 3 converting: record 2 comes first, so the start buffer fills it.
        { "abcdefghi", Direction::Convert,
            "i\x22\x33\x44"
            "abcdefgh" },
        // d = 1: the only record, in either loop.
        { "ab", Direction::Convert, "ab\x33\x44" },
        { "abc", Direction::Deconvert, "abc\x44" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchange(c.input, c.direction, start), c.expected) << c.input;
}

TEST_F(Exchange, DeconvertingUndoesConverting)
{
    std::mt19937 random(11);
    for (std::size_t length : { 1, 3, 4, 5, 8, 9, 13, 16, 17, 1001, 4096 }) {
        const std::string original = RandomBytes(length, random);
        // The two runs use different start values, so bytes that only pad must not affect the
        // restored data.
        const std::string converted = exchange(original, Direction::Convert, 0x01020304);
        ASSERT_EQ(converted.size() % 4, 0u);
        const std::string restored = exchange(converted, Direction::Deconvert, 0x7F000001);
        // The output is padded up to whole records, so 13 bytes come back as 16 and only the first
        // 13 are compared.
        ASSERT_EQ(restored.size(), (length + 3) / 4 * 4);
        EXPECT_EQ(restored.substr(0, length), original) << length;
    }
}

// The chunked copy against the record-by-record model, on lengths around the chunk size too.
TEST_F(Exchange, MatchesTheRecordByRecordCopyForEveryLength)
{
    std::mt19937 random(5);
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 64; ++length)
        lengths.push_back(length);
    // chunkBytes is 1 MiB, so the added lengths run from 2097146 to 2097161 and from 4194298 to
    // 4194313.
    const std::size_t chunkBytes = 4 * 256 * 1024;
    for (std::size_t chunks : { 1, 2 })
        for (std::size_t delta = 0; delta < 16; ++delta)
            lengths.push_back(2 * chunks * chunkBytes + delta - 6);
    for (int extra = 0; extra < 6; ++extra)
        lengths.push_back(random() % (5 * chunkBytes));

    for (std::size_t length : lengths) {
        const std::string input = RandomBytes(length, random);
        const std::int32_t start = static_cast<std::int32_t>(random());
        for (Direction direction : { Direction::Convert, Direction::Deconvert }) {
            progress.clear();
            const std::string output = exchange(input, direction, start);
            ASSERT_EQ(output, ModelExchange(input, direction == Direction::Convert, start))
                << "length " << length << " direction " << static_cast<int>(direction);
            // Each report must move forward and never repeat a count.
            for (std::size_t i = 1; i < progress.size(); ++i)
                EXPECT_GT(progress[i], progress[i - 1]);
            // An empty input may report nothing, which counts as 0; otherwise the last count is
            // the padded output size.
            EXPECT_EQ(progress.empty() ? 0 : progress.back(), output.size());
        }
    }
    // A run without failures writes no error log.
    EXPECT_FALSE(home.hasLog());
}

TEST_F(Exchange, AFailureAnsweredAbortThrowsNamingTheFileAndTheAction)
{
    WriteWholeFile(in, "abcdefgh");
    struct Case
    {
        Op op;
        int code;
        std::string path;
        const char* action;
    };
    const Case cases[] = {
        { Op::Read, 100, in, "reading" },
        { Op::Write, 101, out, "writing" },
    };
    for (const Case& c : cases) {
        WriteWholeFile(out, "");
        ScriptedLayer layer;
        // Every call of that kind fails with the case's code, so the error must carry that code,
        // the file, and the action.
        layer.failAlways(c.op, c.code);
        // The prompt raised by the failure is answered Abort, which must make ExchangeRecords
        // throw.
        seams.answer({ tessarin::fileio::PromptAnswer::Abort });
        try {
            ExchangeRecords(in, out, Direction::Convert, 8, 0, {});
            // Reached only when ExchangeRecords returns without throwing.
            FAIL() << "no IoError";
        } catch (const IoError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_EQ(error.path(), c.path);
            EXPECT_EQ(error.action(), c.action);
        }
        // Even after the throw, no descriptor may stay open.
        EXPECT_EQ(layer.openDescriptors(), 0);
    }
    // A failed exchange leaves the input untouched.
    EXPECT_EQ(ReadWholeFile(in), "abcdefgh");
    // Each of the two cases prompts once, so the trail holds one mark for each.
    EXPECT_EQ(seams.trail, "AA");
}
