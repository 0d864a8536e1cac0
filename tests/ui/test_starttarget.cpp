// The start from given paths: which one is used, how it is made absolute, and what the user is
// told; and the window program's command line.
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "ui/starttarget.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using tessarin::testing::RestoreEnvironment;
using tessarin::testing::ScratchFolder;
using tessarin::testing::SetEnvironment;
using tessarin::testing::WriteWholeFile;
using tessarin::ui::ChooseStartTarget;
using tessarin::ui::ParseStartCommand;
using tessarin::ui::StartKind;
using tessarin::ui::StartRequest;

namespace {

struct CommandCase
{
    std::vector<std::string> words;
    StartRequest request;
    std::vector<std::string> paths;
    std::string mistake;
};

class StartCommandTest : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(StartCommandTest, Parses)
{
    const CommandCase& expected = GetParam();
    const auto command = ParseStartCommand(expected.words);
    EXPECT_EQ(command.request, expected.request);
    EXPECT_EQ(command.paths, expected.paths);
    EXPECT_EQ(command.mistake, expected.mistake);
}

INSTANTIATE_TEST_SUITE_P(Words, StartCommandTest,
    ::testing::Values(CommandCase { {}, StartRequest::Open, {}, "" },
        CommandCase { { "a.txt", "dir" }, StartRequest::Open, { "a.txt", "dir" }, "" },
        CommandCase { { "--help" }, StartRequest::Help, {}, "" },
        CommandCase { { "x", "-h" }, StartRequest::Help, {}, "" },
        CommandCase { { "--version", "x" }, StartRequest::Version, {}, "" },
        // Help wins over a mistake and over the version, wherever it stands before "--".
        CommandCase { { "--bogus", "--version", "--help" }, StartRequest::Help, {}, "" },
        CommandCase { { "--bogus", "x" }, StartRequest::Mistake, {}, "unknown option '--bogus'" },
        // After "--", and a lone "-", every word is a path.
        CommandCase { { "--", "--help", "-x" }, StartRequest::Open, { "--help", "-x" }, "" },
        CommandCase { { "-" }, StartRequest::Open, { "-" }, "" }));

class ChooseStartTargetTest : public ::testing::Test
{
protected:
    fs::path scratch() const { return m_scratch.path(); }
    std::string file() const { return (scratch() / "a.txt").string(); }
    std::string folder() const { return (scratch() / "dir").string(); }

    void SetUp() override
    {
        WriteWholeFile(file(), "bytes");
        fs::create_directory(folder());
    }

private:
    ScratchFolder m_scratch;
};

TEST_F(ChooseStartTargetTest, FileAndFolder)
{
    const auto fromFile = ChooseStartTarget({ file() });
    EXPECT_EQ(fromFile.kind, StartKind::File);
    EXPECT_EQ(fromFile.path, file());
    EXPECT_EQ(fromFile.notice, "");

    const auto fromFolder = ChooseStartTarget({ folder() });
    EXPECT_EQ(fromFolder.kind, StartKind::Folder);
    EXPECT_EQ(fromFolder.path, folder());
    EXPECT_EQ(fromFolder.notice, "");

    EXPECT_EQ(ChooseStartTarget({}).kind, StartKind::Nothing);
}

TEST_F(ChooseStartTargetTest, MissingPathChoosesNothingAndSaysWhy)
{
    const std::string missing = (scratch() / "gone.txt").string();
    const auto start = ChooseStartTarget({ missing });
    EXPECT_EQ(start.kind, StartKind::Nothing);
    // The system's reason between the path and the advice, in the system's own words.
    const std::string head = "Cannot use '" + missing + "': ";
    const std::string tail = ". Nothing is chosen: use Select File or Select Folder.";
    ASSERT_GT(start.notice.size(), head.size() + tail.size()) << start.notice;
    EXPECT_EQ(start.notice.substr(0, head.size()), head);
    EXPECT_EQ(start.notice.substr(start.notice.size() - tail.size()), tail);
#ifndef _WIN32
    EXPECT_EQ(start.notice, head + std::strerror(ENOENT) + tail);
#endif
}

#ifndef _WIN32
TEST_F(ChooseStartTargetTest, NeitherFileNorFolderChoosesNothing)
{
    const std::string pipe = (scratch() / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto start = ChooseStartTarget({ pipe });
    EXPECT_EQ(start.kind, StartKind::Nothing);
    EXPECT_EQ(start.notice,
        "'" + pipe
            + "' is neither a regular file nor a folder. Nothing is chosen: use Select File or Select "
              "Folder.");
}
#endif

TEST_F(ChooseStartTargetTest, FirstOfSeveralIsUsedAndTheOthersNamed)
{
    const auto two = ChooseStartTarget({ folder(), file() });
    EXPECT_EQ(two.kind, StartKind::Folder);
    EXPECT_EQ(two.path, folder());
    EXPECT_EQ(two.notice,
        "Tessarin starts from one file or folder at a time: '" + folder()
            + "' is used, the other path is not.");

    // A first path that cannot be used is still the one tried; both things are said.
    const std::string missing = (scratch() / "gone").string();
    const auto three = ChooseStartTarget({ missing, file(), folder() });
    EXPECT_EQ(three.kind, StartKind::Nothing);
    EXPECT_NE(three.notice.find("Nothing is chosen"), std::string::npos) << three.notice;
    EXPECT_NE(three.notice.find("\n\nTessarin starts from one file or folder at a time: '" + missing
                  + "' is used, the other 2 paths are not."),
        std::string::npos)
        << three.notice;
}

#ifndef _WIN32
// From a current folder reached through a link, a relative path keeps the link, as the shell and
// tessarin-cli name it.
TEST_F(ChooseStartTargetTest, RelativePathKeepsTheLinkedCurrentFolder)
{
    fs::create_directory(folder() + "/sub");
    // The link lies apart from its folder, so that ".." means something else by text and on disk.
    fs::create_directory(scratch() / "links");
    fs::create_directory_symlink(folder(), scratch() / "links" / "link");
    const std::string linked = (scratch() / "links" / "link").string();
    const fs::path before = fs::current_path();
    RestoreEnvironment pwd("PWD");
    ASSERT_EQ(::chdir(linked.c_str()), 0);
    SetEnvironment("PWD", linked);

    const auto start = ChooseStartTarget({ "sub/../sub" });
    const auto file = ChooseStartTarget({ "../a.txt" });
    fs::current_path(before);

    EXPECT_EQ(start.kind, StartKind::Folder);
    EXPECT_EQ(start.path, linked + "/sub");
    // ".." after a link is refused rather than guessed at.
    EXPECT_EQ(file.kind, StartKind::Nothing);
    EXPECT_NE(file.notice.find("symbolic link"), std::string::npos) << file.notice;
}
#endif

} // namespace
