// A temporary folder to run conversions in, and a view that records what the run showed.
#pragma once

#include "engine/conversionrun.h"
#include "fileio/filelayer.h"
#include "tests/support/scratch.h"
#include "tests/support/seams.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tessarin::testing {

inline std::string RandomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

class RecordingView : public engine::RunView
{
public:
    bool includeSubfolders() override { return subfolders; }
    void showBusy(const std::string& status, std::uint64_t total) override
    {
        events.push_back("busy " + status + " of " + std::to_string(total));
    }
    void setStatus(const std::string& status) override { events.push_back("status " + status); }
    void setProgress(std::uint64_t done) override { lastProgress = done; }
    void showIdle() override { events.push_back("idle"); }

    bool subfolders = true;
    std::uint64_t lastProgress = 0;
    std::vector<std::string> events;
};

class RunFixture : public ::testing::Test
{
protected:
    const std::string& root() const { return m_scratch.path(); }
    // A path below the root as the run names it; "/" in name separates folders on every platform.
    std::string path(const std::string& name) const
    {
        std::string relative = name;
        for (char& c : relative) {
            if (c == '/')
                c = fileio::kSeparator;
        }
        return fileio::JoinPath(root(), relative);
    }
    std::string folderMask() const { return path("*.*"); }

    void writeFile(const std::string& name, const std::string& bytes)
    {
        std::ofstream(std::filesystem::u8path(path(name)), std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& name)
    {
        std::ifstream in(std::filesystem::u8path(path(name)), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    void makeFolder(const std::string& name)
    {
        std::filesystem::create_directory(std::filesystem::u8path(path(name)));
    }

    int leftoverTemporaries(const std::string& folder = {})
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(path(folder))))
            count += entry.path().filename().u8string().rfind(fileio::kTempPrefix, 0) == 0 ? 1 : 0;
        return count;
    }

    engine::RunResult run(
        const std::string& mask, engine::Direction direction, const engine::RunSettings& settings)
    {
        return engine::ConvertFiles(mask, direction, settings, view);
    }

    RecordingView view;

private:
    ScratchFolder m_scratch;
};

} // namespace tessarin::testing
