/*
 * Runs whole conversions in RunFixture's temporary folder and checks the bytes on disk against the
 * step-by-step model in model.h. Byte algorithms are checked against ModelCipher, and Exchange
 * against ModelExchange followed by the weighted cipher. Each test writes files, calls run with a
 * folder mask or a single path plus RunSettings, then reads the files back. It also counts
 * leftover temporaries and checks the busy and idle events that view recorded. DenyOpen,
 * ScopedPause and HomeAt change the file layer and run behaviour for one test, and the fixture
 * puts every seam back afterwards.
 */
#include "engine/conversionrun.h"
#include "fileio/filelayer.h"
#include "model.h"
#include "runfixture.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tessarin::engine;
using tessarin::testing::DenyOpen;
using tessarin::testing::ModelCipher;
using tessarin::testing::RandomBytes;
using tessarin::testing::RunFixture;
using tessarin::testing::ScopedPause;

namespace {

// Expected output of Algorithm::Improved in the convert direction, which is the weighted form of
// the model cipher.
std::string Improved(const std::string& data, const std::string& code)
{
    return ModelCipher(data, code, true, true).bytes;
}

} // namespace

class ConversionRun : public RunFixture
{
};

TEST_F(ConversionRun, RoundTripsEveryLengthWithBothByteAlgorithms)
{
    const std::size_t lengths[] = { 1, 9999, 10000, 10001, 20000 };
    for (Algorithm algorithm : { Algorithm::Original, Algorithm::Improved }) {
        std::vector<std::string> originals;
        for (std::size_t i = 0; i < std::size(lengths); ++i) {
            originals.push_back(RandomBytes(lengths[i], static_cast<std::uint32_t>(i)));
            writeFile("f" + std::to_string(i), originals.back());
        }
        // The third and fourth fields are off, so every file is enciphered with "secret" alone.
        RunSettings settings { "secret", algorithm, false, false };
        ASSERT_TRUE(run(folderMask(), Direction::Convert, settings).ok);
        for (std::size_t i = 0; i < originals.size(); ++i)
            EXPECT_EQ(readFile("f" + std::to_string(i)),
                ModelCipher(originals[i], "secret", algorithm == Algorithm::Improved, true).bytes);
        ASSERT_TRUE(run(folderMask(), Direction::Deconvert, settings).ok);
        for (std::size_t i = 0; i < originals.size(); ++i)
            EXPECT_EQ(readFile("f" + std::to_string(i)), originals[i]);
        // Counts names starting with kTempPrefix. Any nonzero count means a conversion copy stayed
        // behind.
        EXPECT_EQ(leftoverTemporaries(), 0);
    }
}

TEST_F(ConversionRun, FileNamesAccumulateWithinAFolderLevel)
{
    writeFile("b", "second file");
    writeFile("A", "first file");
    writeFile("c", "third file");
    // With the third field on, each file's name joins the code, and the growth carries over to
    // later files in the same folder level.
    RunSettings settings { "k", Algorithm::Improved, true, false };
    ASSERT_TRUE(run(folderMask(), Direction::Convert, settings).ok);
    // Walk order folds case: A, b, c.
    EXPECT_EQ(readFile("A"), Improved("first file", "kA"));
    EXPECT_EQ(readFile("b"), Improved("second file", "kAb"));
    EXPECT_EQ(readFile("c"), Improved("third file", "kAbc"));
    // Deconverting replays the same walk and the same code growth, so b is deciphered again with
    // "kAb".
    ASSERT_TRUE(run(folderMask(), Direction::Deconvert, settings).ok);
    EXPECT_EQ(readFile("b"), "second file");
}

TEST_F(ConversionRun, BothLockingOptionsAndASubFolderRestartingFromTheTypedCode)
{
    writeFile("one", "1111");
    writeFile("two", "2222");
    makeFolder("sub");
    writeFile("sub/three", "3333");
    // With both fields on, each file adds its name and then its folder path. So "one" uses
    // "pwone"+root, and "two" builds on that with "two"+root.
    RunSettings settings { "pw", Algorithm::Original, true, true };
    ASSERT_TRUE(run(folderMask(), Direction::Convert, settings).ok);
    const std::string folder = root();
    EXPECT_EQ(readFile("one"), ModelCipher("1111", "pwone" + folder, false, true).bytes);
    EXPECT_EQ(readFile("two"), ModelCipher("2222", "pwone" + folder + "two" + folder, false, true).bytes);
    // Entering "sub" restarts from the typed "pw", then adds "three" and the sub folder's path.
    EXPECT_EQ(readFile("sub/three"), ModelCipher("3333", "pwthree" + path("sub"), false, true).bytes);
}

TEST_F(ConversionRun, SubFoldersOnlyWhenAskedAndNeverDotFolders)
{
    makeFolder("sub");
    makeFolder(".hidden");
    writeFile("sub/x", "xx");
    writeFile(".hidden/y", "yy");
    writeFile(".dotfile", "zz");
    // With subfolders off, sub/x keeps its bytes, while a dot file in the root is still converted
    // with the plain code.
    view.subfolders = false;
    ASSERT_TRUE(run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_EQ(readFile("sub/x"), "xx");
    EXPECT_EQ(readFile(".dotfile"), Improved("zz", "c"));
    view.subfolders = true;
    ASSERT_TRUE(run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_EQ(readFile("sub/x"), Improved("xx", "c"));
    // Even with subfolders on, a folder whose name starts with a dot is left unchanged.
    EXPECT_EQ(readFile(".hidden/y"), "yy");
}

TEST_F(ConversionRun, NothingHappensWithoutACodeOrATarget)
{
    writeFile("f", "data");
    // An empty code, a missing file and a missing folder each report ok. They change nothing and
    // send no event to the view.
    EXPECT_TRUE(run(folderMask(), Direction::Convert, { "", Algorithm::Improved, false, false }).ok);
    EXPECT_TRUE(run(path("missing"), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_TRUE(run(path("nofolder/*.*"), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_EQ(readFile("f"), "data");
    EXPECT_TRUE(view.events.empty());
}

TEST_F(ConversionRun, EmptyCodeWithFileNameUsesTheNameAlone)
{
    writeFile("name.txt", "payload");
    // With the code empty and the name option on, the file name alone, "name.txt", becomes the
    // code.
    ASSERT_TRUE(run(path("name.txt"), Direction::Convert, { "", Algorithm::Improved, true, false }).ok);
    EXPECT_EQ(readFile("name.txt"), Improved("payload", "name.txt"));
}

#ifndef _WIN32 // POSIX only: symbolic links, FIFOs, "*" in names and permission bits
TEST_F(ConversionRun, SkipsLinksAndSpecialFilesAndLeavesEmptyFiles)
{
    writeFile("real", "abc");
    writeFile("empty", "");
    ASSERT_EQ(::symlink(path("real").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    RunSettings settings { "c", Algorithm::Improved, true, false };
    ASSERT_TRUE(run(folderMask(), Direction::Convert, settings).ok);
    // The empty file adds its name to the code; the link and the FIFO add nothing.
    EXPECT_EQ(readFile("empty"), "");
    // The empty file's name is still added before "real", giving "cemptyreal". The link and the
    // FIFO add nothing.
    EXPECT_EQ(readFile("real"), Improved("abc", "cemptyreal"));
    struct stat info
    {
    };
    // lstat checks the link itself, showing it was skipped rather than replaced by a regular file.
    ASSERT_EQ(::lstat(path("link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(ConversionRun, ALinkChosenAsTheTargetConvertsTheFileItPointsTo)
{
    makeFolder("data");
    writeFile("data/real", "abc");
    ASSERT_EQ(::symlink(path("data/real").c_str(), path("link").c_str()), 0);
    ASSERT_TRUE(run(path("link"), Direction::Convert, { "c", Algorithm::Improved, true, false }).ok);
    // The code is "clink", built from the name the target was given, while the bytes changed are
    // those of data/real.
    EXPECT_EQ(readFile("data/real"), Improved("abc", "clink"));
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(path("link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // The conversion copy is made beside the real file, so "data" must also be left without
    // temporaries.
    EXPECT_EQ(leftoverTemporaries("data"), 0);
}

TEST_F(ConversionRun, AFileNamedLikeAPatternIsTheTargetAlone)
{
    writeFile("a*b", "star");
    writeFile("axb", "other");
    // The literal name "a*b" is matched alone; "axb" keeps its bytes.
    ASSERT_TRUE(run(path("a*b"), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_EQ(readFile("a*b"), Improved("star", "c"));
    EXPECT_EQ(readFile("axb"), "other");
    // As a pattern, "?" matches any one character, so "axb" is converted now.
    ASSERT_TRUE(run(path("a?b"), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    EXPECT_EQ(readFile("axb"), Improved("other", "c"));
}

TEST_F(ConversionRun, KeepsPermissionBitsAndTheLookGoesBusyAndIdlePerFile)
{
    writeFile("f", "0123456789");
    ASSERT_EQ(::chmod(path("f").c_str(), 0640), 0);
    ASSERT_TRUE(run(path("f"), Direction::Convert, { "c", Algorithm::Improved, false, false }).ok);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path("f").c_str(), &info), 0);
    // The mode is masked with 07777 and must still be 0640 after the file was rewritten.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Exactly two events arrive: busy with the status and the size of 10 bytes, then idle.
    ASSERT_EQ(view.events.size(), 2u);
    EXPECT_EQ(view.events.front(), "busy Converting " + path("f") + " of 10");
    EXPECT_EQ(view.events.back(), "idle");
}

#endif

TEST_F(ConversionRun, AReadOnlyFileInTheMiddleStopsTheRunAndTouchesNothingAfter)
{
    // Root ignores permission bits, so the file layer's seam plays the read-only file.
    writeFile("a", "aaaa");
    writeFile("b", "bbbb");
    writeFile("c", "cccc");
    // DenyOpen makes opening b fail, whatever its permission bits are.
    DenyOpen deny(path("b"));
    RunResult result = run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, 5);
    EXPECT_EQ(result.path, path("b"));
    EXPECT_NE(result.message.find(path("b")), std::string::npos);
    EXPECT_NE(result.message.find(DenyOpen::denied().reason()), std::string::npos);
    // "a" comes before b in the walk and stays converted; "c" comes after b and is never touched.
    EXPECT_EQ(readFile("a"), Improved("aaaa", "c"));
    EXPECT_EQ(readFile("b"), "bbbb");
    EXPECT_EQ(readFile("c"), "cccc");
    // The view returns to idle even when the run fails.
    EXPECT_EQ(view.events.back(), "idle");
    EXPECT_EQ(leftoverTemporaries(), 0);
}

TEST_F(ConversionRun, ACodeWithLineBreaksIsUsedAsItsBytes)
{
    writeFile("f", "text");
    ASSERT_TRUE(
        run(path("f"), Direction::Convert, { "line one\r\nline two", Algorithm::Improved, false, false }).ok);
    // The CR LF bytes reach the cipher as they are, with no line-ending change.
    EXPECT_EQ(readFile("f"), Improved("text", "line one\r\nline two"));
}

TEST_F(ConversionRun, LeftoverTemporariesOfAKilledRunAreNotEntries)
{
    writeFile(".tessarin-abc123", "left behind");
    writeFile("f", "data");
    // A file named like a leftover copy keeps its bytes, and its name does not join the code,
    // which is why f uses "cf".
    ASSERT_TRUE(run(folderMask(), Direction::Convert, { "c", Algorithm::Improved, true, false }).ok);
    EXPECT_EQ(readFile(".tessarin-abc123"), "left behind");
    EXPECT_EQ(readFile("f"), Improved("data", "cf"));
}

namespace {

using tessarin::testing::ModelExchange;

// Converting with "Exchange": the records are exchanged, then enciphered in the weighted form.
tessarin::testing::ModelResult ExchangeConverted(
    const std::string& data, const std::string& code, std::int32_t keyIndexBefore)
{
    // Convert-direction records are exchanged first, with the padding starting from
    // keyIndexBefore. The exchanged bytes are then enciphered with the weighted cipher.
    return ModelCipher(ModelExchange(data, true, keyIndexBefore), code, true, true);
}

} // namespace

TEST_F(ConversionRun, ExchangeFollowsTheFormatAndCarriesKeyIndexIntoThePadding)
{
    // A code of 300 bytes lets KeyIndex pass 255, so its upper bytes show in the padding.
    const std::string code = RandomBytes(300, 42);
    const std::string first = RandomBytes(65, 1), second = RandomBytes(5, 2), third = RandomBytes(10, 3);
    writeFile("1", first);
    writeFile("2", second);
    writeFile("3", third);
    RunSettings settings { code, Algorithm::Exchange, false, false };
    ASSERT_TRUE(run(folderMask(), Direction::Convert, settings).ok);

    // Each later file passes on the KeyIndex its predecessor ended with, as the padding seed for
    // its own exchange.
    auto one = ExchangeConverted(first, code, 0); // a folder level's first file starts from zero
    auto two = ExchangeConverted(second, code, one.keyIndex);
    auto three = ExchangeConverted(third, code, two.keyIndex);
    ASSERT_GT(one.keyIndex, 255);
    EXPECT_EQ(readFile("1"), one.bytes);
    EXPECT_EQ(readFile("2"), two.bytes);
    EXPECT_EQ(readFile("3"), three.bytes);

    ASSERT_TRUE(run(folderMask(), Direction::Deconvert, settings).ok);
    EXPECT_EQ(readFile("1").substr(0, first.size()), first);
    // 65 bytes make (65+3)/4 = 17 records. The converted file holds all 17 records whole, so 68
    // bytes remain after deconverting, with the padding kept at the end.
    EXPECT_EQ(readFile("1").size(), 68u);
    EXPECT_EQ(readFile("2").substr(0, 5), second);
    EXPECT_EQ(readFile("3").substr(0, 10), third);
    EXPECT_EQ(leftoverTemporaries(), 0);
}

TEST_F(ConversionRun, ExchangeRoundTripsWholeRecordsExactly)
{
    const std::size_t lengths[] = { 4, 8, 12, 20, 10000, 1 << 20 };
    for (std::size_t length : lengths) {
        const std::string data = RandomBytes(length, static_cast<std::uint32_t>(length));
        writeFile("f", data);
        RunSettings settings { "code", Algorithm::Exchange, true, true };
        // Both name options are on, but the code still builds the same way for convert and
        // deconvert, so the original bytes return.
        ASSERT_TRUE(run(path("f"), Direction::Convert, settings).ok);
        // Guards against a conversion that leaves the bytes unchanged, which would make the round
        // trip pass trivially.
        EXPECT_NE(readFile("f"), data);
        ASSERT_TRUE(run(path("f"), Direction::Deconvert, settings).ok);
        EXPECT_EQ(readFile("f"), data) << length;
    }
}

TEST_F(ConversionRun, DeconvertingWithExchangePadsFromThisFilesKeyIndex)
{
    // A file never converted with Exchange: the cipher's KeyIndex of this very file fills the gap.
    const std::string code = RandomBytes(700, 9);
    // 6 bytes: the gap is filled from KeyIndex; 10 and 4099 bytes: from the deciphered record before.
    for (std::size_t length : { 6, 10, 4099 }) {
        const std::string data = RandomBytes(length, 10);
        writeFile("f", data);
        ASSERT_TRUE(run(path("f"), Direction::Deconvert, { code, Algorithm::Exchange, false, false }).ok);
        // Deconverting deciphers first, then exchanges in deconvert form, seeded by this file's
        // own KeyIndex. For 6 bytes, d is 2 and h is 1, so the partial record 1 is written first
        // and its gap comes from that KeyIndex.
        auto deciphered = ModelCipher(data, code, true, false);
        EXPECT_EQ(readFile("f"), ModelExchange(deciphered.bytes, false, deciphered.keyIndex)) << length;
    }
}

TEST_F(ConversionRun, ExchangeAnsweredAbortLeavesTheFileAsItWas)
{
    // The seam plays a file that cannot be opened for writing; no prompt is installed, so the
    // report after the silent retries is answered Abort.
    const tessarin::testing::HomeAt home(root());
    const ScopedPause noWaiting;
    writeFile("a", "aaaaaaaa");
    writeFile("b", "bbbbbbbb");
    DenyOpen deny(path("b"));
    RunResult result = run(folderMask(), Direction::Convert, { "c", Algorithm::Exchange, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, 5);
    EXPECT_NE(result.message.find(path("b")), std::string::npos);
    EXPECT_EQ(readFile("b"), "bbbbbbbb");
    // "a" was converted before the failure on b and is not rolled back.
    EXPECT_NE(readFile("a"), "aaaaaaaa");
    EXPECT_EQ(view.events.back(), "idle");
    EXPECT_EQ(leftoverTemporaries(), 0);
    EXPECT_NE(result.message.find(DenyOpen::denied().reason()), std::string::npos);
    // The report answered Abort also appends an entry containing "File access denied" to the log.
    EXPECT_NE(readFile(tessarin::testing::kErrorLogName).find("File access denied"), std::string::npos);
}

TEST_F(ConversionRun, AnErrorLogThatCannotBeWrittenIsNamedInTheMessage)
{
    // A folder where the log should be: the report after the silent retries cannot be written.
    const tessarin::testing::HomeAt home(root());
    // A folder takes the log's name, so writing the log file fails.
    makeFolder(tessarin::testing::kErrorLogName);
    const ScopedPause noWaiting;
    writeFile("b", "bbbbbbbb");
    DenyOpen deny(path("b"));
    RunResult result = run(path("b"), Direction::Convert, { "c", Algorithm::Exchange, false, false });
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("\"" + path("b") + "\""), std::string::npos) << result.message;
    // Both failures are named: the file's own, and the log's.
    EXPECT_NE(result.message.find("while reading: " + DenyOpen::denied().reason()), std::string::npos)
        << result.message;
    // The message names the log path and says it could not be written, alongside the file's own
    // read failure.
    EXPECT_NE(result.message.find(
                  "the error log \"" + path(tessarin::testing::kErrorLogName) + "\" could not be written"),
        std::string::npos)
        << result.message;
    EXPECT_EQ(readFile("b"), "bbbbbbbb");
    EXPECT_EQ(leftoverTemporaries(), 0);
}
