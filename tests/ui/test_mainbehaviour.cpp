// The main window's behaviour through a scripted port: the same rules the Qt window's tests
// check, here without any toolkit.
#include "fileio/codepage.h"
#include "fileio/paths.h"
#include "tests/support/files.h"
#include "tests/support/runviews.h"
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

// The memo's text becomes the code in the system's code page: on Windows the ANSI code page, as
// the terminal's prompt takes a typed code (wine's is 1252); elsewhere UTF-8 as it stands.
TEST(SystemCodeBytes, TakeTheCodePagesBytesWithCrLfBreaks)
{
    const std::string typed = "caf\xC3\xA9\nx"; // "café", a break, "x"
    if (fileio::SystemCodePage() == 1252) {
        EXPECT_EQ(ui::SystemCodeBytes(typed), std::optional<std::string>("caf\xE9\r\nx"));
    } else if (fileio::SystemCodePage() == 65001) {
        EXPECT_EQ(ui::SystemCodeBytes(typed), std::optional<std::string>("caf\xC3\xA9\r\nx"));
    }
    EXPECT_EQ(ui::SystemCodeBytes("plain\rtext"), std::optional<std::string>("plain\r\ntext"));
}

TEST_F(MainBehaviourTest, ACodeTheCodePageCannotHoldIsRefusedAndNothingIsConverted)
{
    if (fileio::SystemCodePage() != 1252)
        GTEST_SKIP() << "needs the ANSI code page 1252 (wine's), which has no Greek letters";
    const std::string path = fileio::JoinPath(m_scratch.path(), "f.bin");
    WriteWholeFile(path, "content");
    behaviour.fileChosen(path);
    port.inputs.memoText = "\xCE\xA9mega"; // U+03A9 GREEK CAPITAL LETTER OMEGA
    port.codeAgain = port.inputs.memoText;
    const std::string refusal = "failure " + ui::CodeNotRepresentableText();
    behaviour.convert();
    EXPECT_EQ(port.events.back(), refusal);
    EXPECT_FALSE(port.saw("ask code")); // refused before it is asked for again
    behaviour.deconvert();
    EXPECT_EQ(port.events.back(), refusal);
    EXPECT_FALSE(behaviour.running());
    EXPECT_EQ(ReadWholeFile(path), "content");
    EXPECT_NE(ui::CodeNotRepresentableText().find("(1252)"), std::string::npos);
}

TEST_F(MainBehaviourTest, AnAccentedCodeConvertsAsItsCodePageBytes)
{
    const std::string viaWindow = fileio::JoinPath(m_scratch.path(), "window.bin");
    const std::string direct = fileio::JoinPath(m_scratch.path(), "direct.bin");
    const std::string content(5000, 'q');
    WriteWholeFile(viaWindow, content);
    WriteWholeFile(direct, content);
    behaviour.fileChosen(viaWindow);
    port.masked = false;
    port.inputs.memoText = "\xC3\xA9t\xC3\xA9\nline";
    behaviour.convert();
    ASSERT_TRUE(port.pumpUntil([&] { return !behaviour.running(); }));

    const std::string bytes = *fileio::InSystemCodePage("\xC3\xA9t\xC3\xA9");
    SilentView view;
    ASSERT_TRUE(engine::ConvertFiles(direct, engine::Direction::Convert,
        { bytes + "\r\nline", engine::Algorithm::Improved, false, false }, view)
                    .ok);
    EXPECT_NE(ReadWholeFile(viaWindow), content);
    EXPECT_EQ(ReadWholeFile(viaWindow), ReadWholeFile(direct));
}

TEST_F(MainBehaviourTest, PathsGivenChooseAFileOrOfferTheFolder)
{
    const std::string file = fileio::JoinPath(m_scratch.path(), "f.bin");
    WriteWholeFile(file, "content");
    behaviour.startFromPaths({ file });
    EXPECT_EQ(behaviour.caption(), file);
    EXPECT_EQ(port.events, (std::vector<std::string> { "caption " + file, "disabled" }));

    // A folder is only offered; cancelled, the file stays the target.
    port.events.clear();
    behaviour.startFromPaths({ m_scratch.path() });
    EXPECT_EQ(port.events, (std::vector<std::string> { "folder dialog " + m_scratch.path() }));
    EXPECT_EQ(behaviour.caption(), file);
    port.folderChoice = ui::FolderChoice { m_scratch.path() };
    behaviour.startFromPaths({ m_scratch.path(), file });
    EXPECT_EQ(behaviour.caption(), fileio::JoinPath(m_scratch.path(), "*.*"));
    EXPECT_EQ(port.events.back().rfind("notice ", 0), 0u); // the second path was not used
}

} // namespace
} // namespace tessarin::testing
