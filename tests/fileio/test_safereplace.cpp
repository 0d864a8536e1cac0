// A SafeReplace or a ReplaceBatch used out of order stops the program rather than rename a copy
// that is not complete and durable over the user's file.
#include "fileio/safereplace.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tessarin::fileio {
namespace {

using testing::ScratchFolder;
using testing::WriteWholeFile;

class SafeReplaceOrder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The batch's flush threads make the forking style unsafe.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        WriteWholeFile(m_path, "original");
    }

    FileInfo original() const
    {
        FileInfo info;
        EXPECT_TRUE(Files().pathInfo(m_path, info).ok());
        return info;
    }

    // A copy of the file with its new content written, ready to commit.
    std::unique_ptr<SafeReplace> writtenCopy() const
    {
        auto copy = std::make_unique<SafeReplace>(m_path, m_path, original());
        copy->begin();
        EXPECT_TRUE(Files().write(copy->output().native(), "converted", 9).ok());
        copy->copyWritten();
        return copy;
    }

    ScratchFolder m_folder;
    std::string m_path = JoinPath(m_folder.path(), "file");
};

TEST_F(SafeReplaceOrder, RenameBeforeFlushStops)
{
    EXPECT_DEATH(
        {
            auto copy = writtenCopy();
            copy->rename();
        },
        "BUG: SafeReplace::rename called after copyWritten");
}

TEST_F(SafeReplaceOrder, BatchTakesNoCopyAfterAFailedCommit)
{
    EXPECT_DEATH(
        {
            BackgroundWork work;
            ReplaceBatch batch(m_folder.path(), work);
            batch.add(writtenCopy(), 9);
            WriteWholeFile(m_path, "changed meanwhile"); // the commit then refuses the file
            try {
                batch.commit();
            } catch (const IoError&) {
            }
            batch.add(writtenCopy(), 9);
        },
        "BUG: ReplaceBatch::add called after a failed commit");
}

} // namespace
} // namespace tessarin::fileio
