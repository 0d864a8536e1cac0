// A handle belongs to the layer that gave it out: closing it through any other would hand that
// layer a handle it never opened.
#include "fileio/filelayer.h"
#include "tests/support/filelayers.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

#include <gtest/gtest.h>

using namespace tessarin::fileio;
using tessarin::testing::Op;
using tessarin::testing::ScratchFolder;
using tessarin::testing::ScriptedLayer;
using tessarin::testing::WriteWholeFile;

TEST(FileHandle, ClosesThroughTheLayerThatOpenedItWhateverIsInstalledSince)
{
    const ScratchFolder folder;
    const std::string path = JoinPath(folder.path(), "data.bin");
    WriteWholeFile(path, "content");
    ScriptedLayer opener;
    FileHandle handle;
    ASSERT_TRUE(Files().openExisting(path, *handle.receive()).ok());
    {
        ScriptedLayer installedSince;
        EXPECT_TRUE(handle.close().ok());
        EXPECT_EQ(installedSince.calls(Op::Close), 0);
    }
    EXPECT_EQ(opener.calls(Op::Close), 1);
    EXPECT_EQ(opener.openDescriptors(), 0);
}
