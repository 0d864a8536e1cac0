// Runs tessarin-cli as a child process in a temporary folder and looks at what it left there.
#pragma once

#include "engine/conversionrun.h"
#include "tests/support/scratch.h"
#include "tests/support/seams.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tessarin::testing {

namespace fs = std::filesystem;

struct CliOutcome
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct CliCall
{
    std::vector<std::string> args;
    std::string folder; // the folder the command starts from; its path is also given as $PWD
    std::string input; // standard input
    bool unprivileged = false; // run as nobody (65534) through setpriv
    std::string inputFile = {}; // when given, standard input is redirected from this file instead
};

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string RandomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Every entry below root by its relative path: a file's bytes, or a mark for anything else, so
// that a created, removed or changed entry (a left temporary file among them) shows.
inline std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            entries[name] = "<link>";
        else if (entry.is_regular_file())
            entries[name] = ReadBytes(entry.path());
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

// The child runs in a session of its own, without a controlling terminal, as a script does.
inline CliOutcome RunCli(const CliCall& call, const fs::path& scratch)
{
    const fs::path inPath = scratch / "stdin", outPath = scratch / "stdout", errPath = scratch / "stderr";
    WriteBytes(inPath, call.input);
    std::vector<std::string> command;
    std::string program = TESSARIN_CLI_PATH;
    if (call.unprivileged) {
        command = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
        // The build may lie where nobody cannot reach it (a clone under /root): run a copy.
        const fs::path copy = scratch / "tessarin-cli";
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
        program = copy.string();
    }
    command.push_back(program);
    command.insert(command.end(), call.args.begin(), call.args.end());
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        const int in = ::open(call.inputFile.empty() ? inPath.c_str() : call.inputFile.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        if (!call.folder.empty()
            && (::chdir(call.folder.c_str()) != 0 || ::setenv("PWD", call.folder.c_str(), 1) != 0))
            ::_exit(127);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(outPath), ReadBytes(errPath) };
}

// A fresh temporary folder holding the tree to convert, a code file beside it and a home folder
// for the error log.
class CliFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directory(home());
        ::setenv("HOME", home().c_str(), 1);
    }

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
            WriteBytes(tree() / name, RandomBytes(size, seed++));
    }

    CliOutcome cli(std::vector<std::string> args, std::string folder = {}, std::string input = {})
    {
        return RunCli(CliCall { std::move(args), std::move(folder), std::move(input), false }, scratch());
    }

private:
    ScratchFolder m_scratch;
};

} // namespace tessarin::testing
