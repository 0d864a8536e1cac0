// Runs tessarin-cli in-process (RunCli with string streams and a scripted console) from a given
// folder of a temporary tree, and looks at what it left there.
#pragma once

#include "cli/cli.h"
#include "cli/console.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "tests/support/seams.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tessarin::testing {

namespace fs = std::filesystem;

struct CliOutcome
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Every entry below root by its relative path: a file's bytes, or a mark for anything else, so
// that a created, removed or changed entry (a left temporary file among them) shows.
inline std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).generic_string();
        if (entry.is_symlink())
            entries[name] = "<link>";
        else if (entry.is_regular_file())
            entries[name] = ReadWholeFile(entry.path());
        else
            entries[name] = "<folder>";
    }
    return entries;
}

// The names of the entries that differ between two snapshots, one a line; empty when they match.
inline std::string Differences(
    const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b)
{
    std::string names;
    for (const auto& [name, bytes] : a)
        if (auto other = b.find(name); other == b.end() || other->second != bytes)
            names += name + "\n";
    for (const auto& [name, bytes] : b)
        if (a.find(name) == a.end())
            names += name + "\n";
    return names;
}

// The person at the terminal, scripted: each read takes the next answer (nullopt: the input ends);
// an interrupt can be made to arrive with a read.
class ScriptedConsole : public cli::Console
{
public:
    struct Answer
    {
        std::optional<std::string> line;
        bool interruptWithIt = false;
    };

    bool canAsk() const override { return terminal; }
    std::optional<std::string> readHidden(const std::string& prompt) override
    {
        written += prompt;
        return next();
    }
    std::optional<std::string> readLine() override { return next(); }
    void write(const std::string& text) override { written += text; }
    std::optional<std::size_t> progressWidth() const override { return std::nullopt; }
    int interruptSignal() const override { return signal; }

    bool terminal = false;
    std::deque<Answer> answers;
    std::string written;
    int signal = 0;

private:
    std::optional<std::string> next()
    {
        if (answers.empty())
            return std::nullopt;
        Answer answer = answers.front();
        answers.pop_front();
        if (answer.interruptWithIt)
            signal = cli::kSigInt;
        return answer.line;
    }
};

// The current folder, and $PWD as a shell sets it, changed for as long as it lives.
class CurrentFolder
{
public:
    explicit CurrentFolder(const fs::path& folder)
        : m_saved(fs::current_path())
    {
        if (folder.empty())
            return;
        fs::current_path(folder);
        setPwd(folder.string());
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    ~CurrentFolder()
    {
        fs::current_path(m_saved);
        setPwd(m_saved.string());
    }

private:
    static void setPwd(const std::string& value) { SetEnvironment("PWD", value); }

    fs::path m_saved;
};

struct CliCall
{
    std::vector<std::string> args;
    fs::path folder = {}; // the folder the command starts from
    std::string input = {}; // standard input
    fs::path inputFile = {}; // when given, standard input is redirected from this file instead
};

inline CliOutcome RunCliInProcess(const CliCall& call, cli::Console& console)
{
    const CurrentFolder current(call.folder);
    std::ifstream inputFile;
    std::istringstream inputText(call.input);
    std::istream* in = &inputText;
    if (!call.inputFile.empty()) {
        inputFile.open(call.inputFile, std::ios::binary);
        in = &inputFile;
    }
    std::ostringstream out;
    std::ostringstream err;
    cli::Streams streams { *in, out, err, console, call.inputFile.string() };
    const int status = cli::RunCli(call.args, streams);
    return { status, out.str(), err.str() };
}

// A fresh temporary folder holding the tree to convert, a code file beside it and a home folder
// for the error log; every seam is put back after each test.
class CliFixture : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directory(home()); }

    fs::path scratch() const { return m_scratch.path(); }
    fs::path tree() const { return scratch() / "tree"; }
    fs::path home() const { return scratch() / "home"; }

    // Sizes around the cipher's and the exchange's boundaries, a hidden file, an empty file, a
    // name with a blank, two levels of sub-folders and a dot-folder that is never walked.
    void buildTree()
    {
        fs::remove_all(tree());
        fs::create_directories(tree() / "sub" / "deeper");
        fs::create_directories(tree() / ".dotfolder");
        const std::vector<std::pair<std::string, std::size_t>> files = {
            { "b.txt", 10001 },
            { "A file", 9999 },
            { ".hidden", 13 },
            { "empty", 0 },
            { "x", 1 },
            { "sub/inner.bin", 20000 },
            { "sub/z", 3 },
            { "sub/deeper/d", 4097 },
            { ".dotfolder/never", 50 },
        };
        std::uint32_t seed = 1;
        for (const auto& [name, size] : files)
            WriteWholeFile(tree() / name, RandomBytes(size, seed++));
    }

    CliOutcome cli(std::vector<std::string> args, fs::path folder = {}, std::string input = {})
    {
        return RunCliInProcess(CliCall { std::move(args), std::move(folder), std::move(input) }, console);
    }

private:
    CoreSeamGuard m_seams; // first, so that it goes last

protected:
    ScriptedConsole console;

private:
    ScratchFolder m_scratch;
    HomeAt m_home { home().u8string() };
};

} // namespace tessarin::testing
