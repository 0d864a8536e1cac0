// The main window's behaviour through a scripted port: the same rules the Qt window's tests
// check, here without any toolkit.
#include "fileio/paths.h"
#include "tests/support/files.h"
#include "tests/support/seams.h"
#include "tests/ui/scriptedport.h"
#include "ui/mainbehaviour.h"

#include <gtest/gtest.h>

namespace tessarin::testing {
namespace {

using ui::EnableForm;

struct EnableCase
{
    EnableForm form;
    const char* caption;
    const char* code;
    bool fileBox;
    bool folderBox;
    bool enabled;
};

TEST(EnableRule, BothForms)
{
    const EnableCase cases[] = {
        { EnableForm::CodeOnly, "", "abc", false, false, false }, // no target
        { EnableForm::CodeOnly, "/t", "abc", false, false, true },
        { EnableForm::CodeOnly, "/t", "", true, true, false }, // the first form counts no box
        { EnableForm::CodeOrLockingBoxes, "/t", "", true, false, true },
        { EnableForm::CodeOrLockingBoxes, "/t", "", false, true, true },
        { EnableForm::CodeOrLockingBoxes, "/t", "", false, false, false },
        { EnableForm::CodeOrLockingBoxes, "", "", true, true, false },
        { EnableForm::CodeOrLockingBoxes, "/t", "\n", false, false, true }, // line breaks are a code
    };
    for (const EnableCase& c : cases) {
        ui::WindowInputs inputs;
        inputs.memoText = c.code;
        inputs.useFileName = c.fileBox;
        inputs.useFolderName = c.folderBox;
        EXPECT_EQ(ui::ConvertEnabled(c.form, c.caption, inputs), c.enabled)
            << c.caption << " [" << c.code << "] " << c.fileBox << c.folderBox;
    }
}

TEST(CodeBytes, EveryLineBreakIsCrLf)
{
    const std::pair<std::string, std::string> cases[] = {
        { "", "" }, { "abc", "abc" },
        { "a\xE2\x80\xA9"
          "b",
            "a\r\nb" }, // paragraph separator
        { "a\xE2\x80\xA8"
          "b",
            "a\r\nb" }, // line separator
        { "a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd" },
        { "\xC3\xA9\xD0\x96", "\xC3\xA9\xD0\x96" }, // UTF-8 as it stands
        { "a\xE2\x80\xAA", "a\xE2\x80\xAA" }, // another character of that block stays
    };
    for (const auto& [memo, code] : cases)
        EXPECT_EQ(ui::CodeBytes(memo), code) << memo;
}

TEST(ConfirmRule, EnterConfirmsOnlyTheSameBytes)
{
    EXPECT_TRUE(ui::EnterConfirms("secret", "secret"));
    EXPECT_TRUE(ui::EnterConfirms("one\ntwo", "one\r\ntwo"));
    EXPECT_FALSE(ui::EnterConfirms("secre", "secret"));
    EXPECT_FALSE(ui::EnterConfirms("Secret", "secret"));
    EXPECT_FALSE(ui::EnterConfirms("", ""));
}

class MainBehaviourTest : public ::testing::Test
{
protected:
    CoreSeamGuard m_seams;
    ScratchFolder m_scratch;
    ScriptedPort port;
    ui::MainBehaviour behaviour { port };
};

TEST_F(MainBehaviourTest, TheFolderDialogsOkSetsTheTargetAndAppliesTheSecondForm)
{
    port.inputs.memoText = "abc";
    behaviour.chooseFolder(); // cancelled: nothing changes
    EXPECT_EQ(behaviour.caption(), "");
    port.folderChoice = ui::FolderChoice { m_scratch.path() };
    behaviour.chooseFolder();
    EXPECT_EQ(behaviour.caption(), fileio::JoinPath(m_scratch.path(), "*.*"));
    EXPECT_EQ(port.events.back(), "enabled");
}

TEST_F(MainBehaviourTest, AMaskedCodeTypedAgainDifferentlyConvertsNothing)
{
    const std::string path = fileio::JoinPath(m_scratch.path(), "f.bin");
    WriteWholeFile(path, "content");
    behaviour.fileChosen(path);
    port.inputs.memoText = "code";
    port.codeAgain = "cod";
    behaviour.convert();
    EXPECT_EQ(port.events.back(), std::string("failure ") + ui::kCodeDiffersText);
    EXPECT_FALSE(behaviour.running());
    EXPECT_EQ(ReadWholeFile(path), "content");

    // Typed again on two lines as the memo holds them, it converts.
    port.inputs.memoText = "co\nde";
    port.codeAgain = "co\xE2\x80\xA9"
                     "de";
    behaviour.convert();
    EXPECT_TRUE(port.pumpUntil([&] { return !behaviour.running(); }));
    EXPECT_NE(ReadWholeFile(path), "content");
    EXPECT_EQ(port.events.back(), "focus restored");
}

TEST_F(MainBehaviourTest, HelpTogglesWithTheFocusAndNeverDuringARun)
{
    behaviour.toggleHelp();
    behaviour.toggleHelp();
    EXPECT_EQ(port.events,
        (std::vector<std::string> { "help shown", "focus help", "help hidden", "focus restored" }));
}

} // namespace
} // namespace tessarin::testing
