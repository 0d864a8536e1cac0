// tessarin-cli against the engine path the window takes, its usage errors, and a run that stops.
#include "clirunner.h"
#include "engine/conversionrun.h"

#include <sys/stat.h>
#include <tuple>

namespace tessarin::testing {
namespace {

using engine::Algorithm;
using engine::Direction;

// A code typed in the window on two lines, with a character beyond ASCII: the memo's text as
// UTF-8 with CR LF, which the code file holds byte for byte.
const std::string kCode = "first line\r\nzweite Zeile \xC3\xBC";

const char* AlgorithmName(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::Original:
        return "original";
    case Algorithm::Improved:
        return "improved";
    case Algorithm::Exchange:
        return "exchange";
    }
    return "";
}

std::vector<std::string> Arguments(const char* command, Algorithm algorithm, bool fileName, bool folderName)
{
    std::vector<std::string> args
        = { command, "-r", "-q", "-a", AlgorithmName(algorithm), "--code-file", "../code" };
    if (fileName)
        args.push_back("--add-file-name");
    if (folderName)
        args.push_back("--add-folder-name");
    return args;
}

class CliMatchesWindow : public CliFixture,
                         public ::testing::WithParamInterface<std::tuple<Algorithm, bool, bool>>
{
};

// The window hands ConvertFiles the folder's mask, the memo's text, the algorithm and the two
// boxes. The command line, given a relative target from another folder, must write the same bytes,
// and deconvert them back from an absolute target.
TEST_P(CliMatchesWindow, WritesTheSameFilesAsTheEngineAndRestoresThem)
{
    const auto [algorithm, fileName, folderName] = GetParam();
    WriteBytes(scratch() / "code", kCode);
    fs::create_directory(scratch() / "elsewhere");
    buildTree();
    const auto original = Snapshot(tree());

    std::vector<std::string> args = Arguments("convert", algorithm, fileName, folderName);
    args.push_back("../tree/./");
    const CliOutcome converted = cli(args, (scratch() / "elsewhere").string());
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    const auto byCli = Snapshot(tree());
    EXPECT_NE(byCli.at("b.txt"), original.at("b.txt"));

    buildTree();
    SilentView view;
    const engine::RunSettings settings { kCode, algorithm, fileName, folderName };
    const engine::RunResult result
        = engine::ConvertFiles(tree().string() + "/*.*", Direction::Convert, settings, view);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(Differences(byCli, Snapshot(tree())), "");

    args = Arguments("deconvert", algorithm, fileName, folderName);
    args.push_back(tree().string());
    const CliOutcome deconverted = cli(args, (scratch() / "elsewhere").string());
    ASSERT_EQ(deconverted.exitCode, 0) << deconverted.err;
    const auto restored = Snapshot(tree());
    for (const auto& [name, bytes] : original) {
        if (algorithm == Algorithm::Exchange && bytes.size() % 4 != 0) // padded to whole records
            EXPECT_EQ(restored.at(name).substr(0, bytes.size()), bytes) << name;
        else
            EXPECT_EQ(restored.at(name), bytes) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(AlgorithmsAndLocking, CliMatchesWindow,
    ::testing::Combine(::testing::Values(Algorithm::Original, Algorithm::Improved, Algorithm::Exchange),
        ::testing::Bool(), ::testing::Bool()),
    [](const auto& info) {
        return std::string(AlgorithmName(std::get<0>(info.param)))
            + (std::get<1>(info.param) ? "_FileName" : "") + (std::get<2>(info.param) ? "_FolderName" : "");
    });

// A folder reached through a link keeps the linked path in the code, as the window's dialogs
// would give it: started inside the link, "." must build the same code as the link's path.
TEST_F(CliMatchesWindow, FolderReachedThroughALinkKeepsTheLinkedPath)
{
    WriteBytes(scratch() / "code", kCode);
    buildTree();
    fs::create_directory_symlink(tree(), scratch() / "link");
    const std::string linked = (scratch() / "link").string();

    const CliOutcome converted
        = cli({ "convert", "-r", "-q", "--code-file", "../code", "--add-folder-name", "." }, linked);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const auto byCli = Snapshot(tree());

    buildTree();
    SilentView view;
    const engine::RunSettings settings { kCode, Algorithm::Improved, false, true };
    ASSERT_TRUE(engine::ConvertFiles(linked + "/*.*", Direction::Convert, settings, view).ok);
    EXPECT_EQ(Differences(byCli, Snapshot(tree())), "");
}

// Standard input to its very end is the code, a final line feed included.
TEST_F(CliMatchesWindow, TakesTheCodeFromStandardInput)
{
    buildTree();
    const std::string code = kCode + "\n";
    const CliOutcome converted
        = cli({ "convert", "--code-file", "-", (tree() / "b.txt").string() }, {}, code);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    const std::string byCli = ReadBytes(tree() / "b.txt");

    buildTree();
    SilentView view;
    const engine::RunSettings settings { code, Algorithm::Improved, false, false };
    ASSERT_TRUE(engine::ConvertFiles((tree() / "b.txt").string(), Direction::Convert, settings, view).ok);
    EXPECT_EQ(byCli, ReadBytes(tree() / "b.txt"));
}

struct UsageCase
{
    std::vector<std::string> args; // {tree}, {scratch} stand for the folders
    std::string says;
    std::string inputFile = {}; // standard input's file, {tree} standing for the tree
};

class CliUsage : public CliFixture, public ::testing::WithParamInterface<UsageCase>
{
};

// Every mistake is found before the run: exit 2, a message, and not one byte changed.
TEST_P(CliUsage, ReportsTheMistakeAndTouchesNothing)
{
    buildTree();
    WriteBytes(scratch() / "code", kCode);
    WriteBytes(scratch() / "emptycode", "");
    ASSERT_EQ(::mkfifo((scratch() / "fifo").c_str(), 0644), 0);
    fs::create_directory_symlink(tree() / "sub", scratch() / "sublink");
    const auto before = Snapshot(scratch());

    const auto expand = [&](std::string arg) {
        for (const auto& [mark, folder] :
            { std::pair { "{tree}", tree() }, std::pair { "{scratch}", scratch() } })
            if (auto at = arg.find(mark); at != std::string::npos)
                arg.replace(at, std::string(mark).size(), folder.string());
        return arg;
    };
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args)
        args.push_back(expand(arg));
    fs::create_directory(scratch() / "run");
    const CliOutcome outcome
        = RunCli(CliCall { args, {}, {}, false, expand(GetParam().inputFile) }, scratch() / "run");
    fs::remove_all(scratch() / "run");

    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.err.find(GetParam().says), std::string::npos) << outcome.err;
    EXPECT_EQ(Differences(Snapshot(scratch()), before), "");
}

INSTANTIATE_TEST_SUITE_P(Mistakes, CliUsage,
    ::testing::Values(UsageCase { {}, "no command" },
        UsageCase { { "encrypt", "--code-file", "{scratch}/code", "{tree}" }, "unknown command" },
        UsageCase { { "convert", "--code-file", "{scratch}/code" }, "no target" },
        UsageCase {
            { "convert", "--code-file", "{scratch}/code", "{tree}", "{tree}/x" }, "more than one target" },
        UsageCase { { "convert", "--fast", "--code-file", "{scratch}/code", "{tree}" }, "unknown option" },
        UsageCase { { "convert", "{tree}", "--code-file" }, "needs an argument" },
        UsageCase {
            { "convert", "-a", "aes", "--code-file", "{scratch}/code", "{tree}" }, "unknown algorithm" },
        UsageCase { { "convert", "--code-file", "{scratch}/code", "{tree}/missing" }, "No such file" },
        UsageCase { { "convert", "--code-file", "{scratch}/code", "{tree}/*.*" }, "No such file" },
        UsageCase { { "convert", "--code-file", "{scratch}/code", "{scratch}/sublink/.." }, "symbolic link" },
        UsageCase { { "convert", "--code-file", "{scratch}/code", "{scratch}/fifo" },
            "neither a regular file nor a folder" },
        UsageCase { { "convert", "{tree}" }, "no code" },
        UsageCase { { "convert", "--code-file", "{scratch}/nocode", "{tree}" }, "cannot open the code file" },
        UsageCase { { "convert", "--code-file", "{scratch}/emptycode", "{tree}" }, "code is empty" },
        UsageCase { { "convert", "--code-file", "{tree}/x", "{tree}" }, "among the files" },
        UsageCase { { "convert", "--code-file", "{tree}/x", "{tree}/x" }, "among the files" },
        UsageCase { { "convert", "-r", "--code-file", "{tree}/sub/z", "{tree}" }, "among the files" },
        UsageCase { { "convert", "--code-file", "-", "{tree}" }, "among the files", "{tree}/x" }));

// A file that its user may not write stops the run: exit 1, a message naming the file and the
// system's reason, the files before it converted, it and the files after it as they were, and no
// temporary file left. Root ignores permission bits, so the command runs as nobody through setpriv.
TEST_F(CliMatchesWindow, StopsAtAReadOnlyFile)
{
    const bool root = ::geteuid() == 0;
    if (root && std::system("command -v setpriv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setpriv is not available: a read-only file cannot be refused to root without it";

    WriteBytes(scratch() / "code", kCode);
    fs::create_directory(tree());
    for (const char* name : { "1-first", "2-locked", "3-last" })
        WriteBytes(tree() / name, RandomBytes(5000, name[0]));
    const auto original = Snapshot(tree());
    ::chmod((tree() / "2-locked").c_str(), 0444);
    if (root) {
        ::chmod(scratch().c_str(), 0755);
        for (const auto& entry : fs::recursive_directory_iterator(scratch()))
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(scratch().c_str(), 65534, 65534), 0);
    }

    const CliOutcome outcome
        = RunCli(CliCall { { "convert", "--code-file", (scratch() / "code").string(), tree().string() }, {},
                     {}, root },
            scratch());

    EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
    EXPECT_NE(outcome.err.find((tree() / "2-locked").string()), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Permission denied"), std::string::npos) << outcome.err;
    const auto after = Snapshot(tree());
    EXPECT_EQ(after.size(), original.size()); // no temporary file left
    EXPECT_NE(after.at("1-first"), original.at("1-first"));
    EXPECT_EQ(after.at("2-locked"), original.at("2-locked"));
    EXPECT_EQ(after.at("3-last"), original.at("3-last"));
}

} // namespace
} // namespace tessarin::testing
