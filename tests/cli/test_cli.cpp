// tessarin-cli, run in-process, against the engine path the window takes; its usage errors; the
// code asked on the terminal; an interrupt.
#include "cli/files.h"
#include "clifixture.h"
#include "engine/conversionrun.h"
#include "tests/support/runviews.h"

#include <tuple>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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
    WriteWholeFile(scratch() / "code", kCode);
    fs::create_directory(scratch() / "elsewhere");
    buildTree();
    const auto original = Snapshot(tree());

    std::vector<std::string> args = Arguments("convert", algorithm, fileName, folderName);
    args.push_back("../tree/./");
    const CliOutcome converted = cli(args, scratch() / "elsewhere");
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(converted.err, "");
    const auto byCli = Snapshot(tree());
    EXPECT_NE(byCli.at("b.txt"), original.at("b.txt"));

    buildTree();
    SilentView view;
    const engine::RunSettings settings { kCode, algorithm, fileName, folderName };
    const engine::RunResult result
        = engine::ConvertFiles(cli::FolderMask(tree().string()), Direction::Convert, settings, view);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(Differences(byCli, Snapshot(tree())), "");

    args = Arguments("deconvert", algorithm, fileName, folderName);
    args.push_back(tree().string());
    const CliOutcome deconverted = cli(args, scratch() / "elsewhere");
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
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: symbolic links";
#endif
    WriteWholeFile(scratch() / "code", kCode);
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
    ASSERT_TRUE(engine::ConvertFiles(cli::FolderMask(linked), Direction::Convert, settings, view).ok);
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
    const std::string byCli = ReadWholeFile(tree() / "b.txt");

    buildTree();
    SilentView view;
    const engine::RunSettings settings { code, Algorithm::Improved, false, false };
    ASSERT_TRUE(engine::ConvertFiles((tree() / "b.txt").string(), Direction::Convert, settings, view).ok);
    EXPECT_EQ(byCli, ReadWholeFile(tree() / "b.txt"));
}

// Converting asks the code twice on the terminal; deconverting once. The typed code is the same
// code as a code file of the same bytes.
TEST_F(CliMatchesWindow, AsksTheCodeOnTheTerminal)
{
    buildTree();
    const std::string target = (tree() / "b.txt").string();
    console.terminal = true;
    console.answers = { { std::string("typed code") }, { std::string("typed code") } };
    const CliOutcome converted = cli({ "convert", target });
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(console.written, "Code: Code again: ");
    const std::string byCli = ReadWholeFile(target);

    buildTree();
    SilentView view;
    const engine::RunSettings settings { "typed code", Algorithm::Improved, false, false };
    ASSERT_TRUE(engine::ConvertFiles(target, Direction::Convert, settings, view).ok);
    EXPECT_EQ(byCli, ReadWholeFile(target));

    console.answers = { { std::string("typed code") } };
    console.written.clear();
    ASSERT_EQ(cli({ "deconvert", target }).exitCode, 0);
    EXPECT_EQ(console.written, "Code: ");
    EXPECT_EQ(ReadWholeFile(target), RandomBytes(10001, 1));
}

struct TypedCase
{
    const char* name;
    std::vector<ScriptedConsole::Answer> answers;
    int exitCode;
    std::string says;
};

class CliTypedCode : public CliFixture, public ::testing::WithParamInterface<TypedCase>
{
};

// A code typed wrong, not typed at all or cut short by Ctrl-C converts nothing.
TEST_P(CliTypedCode, TouchesNothing)
{
    buildTree();
    const auto before = Snapshot(tree());
    console.terminal = true;
    console.answers.assign(GetParam().answers.begin(), GetParam().answers.end());
    const CliOutcome outcome = cli({ "convert", "-r", tree().string() });
    EXPECT_EQ(outcome.exitCode, GetParam().exitCode);
    EXPECT_NE(outcome.err.find(GetParam().says), std::string::npos) << outcome.err;
    EXPECT_EQ(Differences(Snapshot(tree()), before), "");
}

INSTANTIATE_TEST_SUITE_P(Prompts, CliTypedCode,
    ::testing::Values(
        TypedCase { "Differing", { { std::string("one") }, { std::string("two") } }, 2, "two codes differ" },
        TypedCase { "EndOfInput", { { std::nullopt } }, 2, "no code was typed" },
        TypedCase {
            "EndOfInputAtTheSecond", { { std::string("one") }, { std::nullopt } }, 2, "no code was typed" },
        TypedCase { "Interrupted", { { std::nullopt, true } }, 130, "interrupted; nothing was touched" },
        TypedCase { "InterruptedAfterTyping", { { std::string("one") }, { std::string("one"), true } }, 130,
            "interrupted; nothing was touched" }),
    [](const auto& info) { return std::string(info.param.name); });

struct UsageCase
{
    std::vector<std::string> args; // {tree}, {scratch} stand for the folders
    std::string says;
    std::string inputFile = {}; // standard input's file, {tree} standing for the tree
    bool posixOnly = false; // a link, a FIFO or a name Windows refuses
};

class CliUsage : public CliFixture, public ::testing::WithParamInterface<UsageCase>
{
};

// Every mistake is found before the run: exit 2, a message, and not one byte changed.
TEST_P(CliUsage, ReportsTheMistakeAndTouchesNothing)
{
#ifdef _WIN32
    if (GetParam().posixOnly)
        GTEST_SKIP() << "POSIX only: links, FIFOs and '*' in names";
#else
    ASSERT_EQ(::mkfifo((scratch() / "fifo").c_str(), 0644), 0);
    fs::create_directory_symlink(tree() / "sub", scratch() / "sublink");
#endif
    buildTree();
    WriteWholeFile(scratch() / "code", kCode);
    WriteWholeFile(scratch() / "emptycode", "");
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
    const std::string inputFile = expand(GetParam().inputFile);
    const CliOutcome outcome = RunCliInProcess(CliCall { args, {}, {}, inputFile }, console);

    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.err.find(GetParam().says), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Try 'tessarin-cli --help'"), std::string::npos) << outcome.err;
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
        // The target named, then the system's reason, whose words differ between systems.
        UsageCase { { "convert", "--code-file", "{scratch}/code", "{tree}/missing" }, "missing': " },
        UsageCase { { "convert", "--code-file", "{scratch}/code", "{tree}/*.*" }, "No such file", {}, true },
        UsageCase { { "convert", "--code-file", "{scratch}/code", "{scratch}/sublink/.." }, "symbolic link",
            {}, true },
        UsageCase { { "convert", "--code-file", "{scratch}/code", "{scratch}/fifo" },
            "neither a regular file nor a folder", {}, true },
        UsageCase { { "convert", "{tree}" }, "no code" },
        UsageCase { { "convert", "--code-file", "{scratch}/nocode", "{tree}" }, "cannot open the code file" },
        UsageCase { { "convert", "--code-file", "{scratch}/emptycode", "{tree}" }, "code is empty" },
        UsageCase { { "convert", "--code-file", "{tree}/x", "{tree}" }, "among the files" },
        UsageCase { { "convert", "--code-file", "{tree}/x", "{tree}/x" }, "among the files" },
        UsageCase { { "convert", "-r", "--code-file", "{tree}/sub/z", "{tree}" }, "among the files" },
        UsageCase { { "convert", "--code-file", "-", "{tree}" }, "among the files", "{tree}/x" }));

TEST_F(CliMatchesWindow, AnswersHelpAndVersionAndTouchesNothing)
{
    for (const char* word : { "--help", "-h", "--he" }) {
        const CliOutcome outcome = cli({ "convert", word, "--fast-never-parsed" });
        EXPECT_EQ(outcome.exitCode, 0) << word;
        EXPECT_EQ(outcome.out.rfind("Usage: tessarin-cli convert|deconvert", 0), 0u) << word;
    }
    const CliOutcome version = cli({ "--version" });
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tessarin-cli " TESSARIN_VERSION "\n");
}

} // namespace
} // namespace tessarin::testing
