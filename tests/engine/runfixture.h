// A temporary folder to run conversions in, a view that records what the run showed, and every
// seam put back after each test.
#pragma once

#include "engine/conversionrun.h"
#include "fileio/filelayer.h"
#include "fileio/paths.h"
#include "tests/support/files.h"
#include "tests/support/runviews.h"
#include "tests/support/scratch.h"
#include "tests/support/seams.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace tessarin::testing {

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
        WriteWholeFile(std::filesystem::u8path(path(name)), bytes);
    }
    std::string readFile(const std::string& name)
    {
        return ReadWholeFile(std::filesystem::u8path(path(name)));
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

    // A copy as a killed run leaves it in folder (the root when empty): made by the file layer, so
    // its name carries the right check. Returns its name.
    std::string makeLeftover(const std::string& folder, const std::string& bytes)
    {
        auto& files = fileio::PlatformFiles();
        std::string made;
        fileio::FileHandle copy(files);
        EXPECT_TRUE(files.createTemporary(folder.empty() ? root() : folder, made, *copy.receive()).ok());
        EXPECT_TRUE(files.write(copy.native(), bytes.data(), bytes.size()).ok());
        return fileio::NamePart(made);
    }

    engine::RunResult run(
        const std::string& mask, engine::Direction direction, const engine::RunSettings& settings)
    {
        return engine::ConvertFiles(mask, direction, settings, view);
    }

private:
    CoreSeamGuard m_seams; // first, so that it goes last

protected:
    RecordingView view;

private:
    ScratchFolder m_scratch;
};

} // namespace tessarin::testing
