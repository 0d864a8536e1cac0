// The main window's behaviour through a scripted port: the same rules the Qt window's tests
// check, here without any toolkit.
#include "fileio/codepage.h"
#include "fileio/paths.h"
#include "tests/support/files.h"
#include "tests/support/runviews.h"
#include "tests/support/seams.h"
#include "tests/ui/scriptedport.h"
#include "ui/mainbehaviour.h"
#include "ui/starttarget.h"
#include "ui/windowtexts.h"

#include <gtest/gtest.h>
#include <stdexcept>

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
        { "\xE2\x80\xA9\xE2\x80\xA9", "\r\n\r\n" }, // line breaks only
        { "a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd" },
        { "\xC3\xA9\xD0\x96", "\xC3\xA9\xD0\x96" }, // UTF-8 as it stands
        { "a\xE2\x80\xAA", "a\xE2\x80\xAA" }, // another character of that block stays
        { "a\xC2\xA0"
          "b",
            "a\xC2\xA0"
            "b" }, // a no-break space is kept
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

// What the memo held, what the confirming box holds when Enter is pressed (its breaks as the memo
// makes them), and whether Enter confirms.
TEST(ConfirmRule, EnterInTheConfirmingBox)
{
    const struct
    {
        const char* code;
        const char* typed;
        bool confirms;
    } cases[] = {
        { "secret", "secret", true }, { "secret", "secrex", false }, // another code: a new line
        { "secret", "secre", false }, // a prefix: a new line
        { "one\xE2\x80\xA9two", "one\xE2\x80\xA9two", true }, // two lines typed as they were
        { "Secret", "secret", false }, // case counts
        { "x", "", false }, // nothing typed
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::EnterConfirms(c.typed, ui::CodeBytes(c.code)), c.confirms)
            << c.code << " / " << c.typed;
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
    EXPECT_TRUE(behaviour.helpVisible());
    behaviour.toggleHelp();
    EXPECT_FALSE(behaviour.helpVisible());
    EXPECT_EQ(port.events,
        (std::vector<std::string> { "help shown", "focus help", "help hidden", "focus restored" }));
}

// ---- the target and the enable rule, step by step as the user goes ----

#ifdef _WIN32
constexpr const char* kRoot = "C:\\";
constexpr char kSeparator = '\\';
#else
constexpr const char* kRoot = "/";
constexpr char kSeparator = '/';
#endif

struct StepsCase
{
    std::vector<std::string> steps;
    bool enabled;
    std::string caption; // "", "file", "folder" or "root"
};

class EnableStepsTest : public ::testing::TestWithParam<StepsCase>
{
protected:
    // Steps: "type:TEXT", "enter", "backspace" in the memo; "file" (Select File confirmed),
    // "cancelFile"; "folder" (the folder dialog's OK on the scratch folder), "root", "cancelFolder";
    // "fileBox", "folderBox" (a click on a locking box).
    void run(const std::string& step)
    {
        ui::WindowInputs& inputs = port.inputs;
        if (step.rfind("type:", 0) == 0) {
            inputs.memoText += step.substr(5);
            behaviour.codeOrLockingChanged();
        } else if (step == "enter") {
            inputs.memoText += "\xE2\x80\xA9";
            behaviour.codeOrLockingChanged();
        } else if (step == "backspace") {
            inputs.memoText.pop_back();
            behaviour.codeOrLockingChanged();
        } else if (step == "file" || step == "cancelFile") {
            behaviour.fileChosen(step == "file" ? std::optional<std::string>(filePath()) : std::nullopt);
        } else if (step == "folder" || step == "root" || step == "cancelFolder") {
            port.folderChoice = std::nullopt;
            if (step != "cancelFolder")
                port.folderChoice = ui::FolderChoice { step == "root" ? kRoot : m_scratch.path() };
            behaviour.chooseFolder();
        } else if (step == "fileBox" || step == "folderBox") {
            bool& box = step == "fileBox" ? inputs.useFileName : inputs.useFolderName;
            box = !box;
            behaviour.codeOrLockingChanged();
        } else {
            FAIL() << "unknown step " << step;
        }
    }

    // What the window shows last: disabled until told otherwise.
    bool shownEnabled() const
    {
        for (auto it = port.events.rbegin(); it != port.events.rend(); ++it) {
            if (*it == "enabled" || *it == "disabled")
                return *it == "enabled";
        }
        return false;
    }

    std::string filePath() const { return fileio::JoinPath(m_scratch.path(), "target.txt"); }

    CoreSeamGuard m_seams;
    ScratchFolder m_scratch;
    ScriptedPort port;
    ui::MainBehaviour behaviour { port };
};

TEST_P(EnableStepsTest, TargetAndEnableRule)
{
    const StepsCase& expected = GetParam();
    for (const std::string& step : expected.steps)
        run(step);
    EXPECT_EQ(shownEnabled(), expected.enabled);

    std::string caption;
    if (expected.caption == "file")
        caption = filePath();
    else if (expected.caption == "folder")
        caption = m_scratch.path() + kSeparator + "*.*";
    else if (expected.caption == "root")
        caption = std::string(kRoot) + kSeparator + "*.*";
    EXPECT_EQ(behaviour.caption(), caption);
}

INSTANTIATE_TEST_SUITE_P(Steps, EnableStepsTest,
    ::testing::Values(StepsCase { { "type:abc" }, false, "" }, // typing without a target
        StepsCase { { "type:abc", "file" }, true, "file" },
        StepsCase { { "file", "type:abc" }, true, "file" },
        StepsCase { { "file", "type:a", "backspace" }, false, "file" }, // code erased again
        StepsCase { { "file", "enter" }, true, "file" }, // line breaks only are a code
        StepsCase { { "fileBox", "file" }, false, "file" }, // box ticked, then a file: first form
        StepsCase { { "fileBox", "file", "fileBox" }, false, "file" },
        StepsCase { { "fileBox", "file", "folderBox" }, true, "file" },
        StepsCase { { "type:abc", "folder" }, true, "folder" }, // the folder's OK: second form
        StepsCase { { "fileBox", "folder" }, true, "folder" }, StepsCase { { "folder" }, false, "folder" },
        StepsCase { { "type:abc", "root", "type:d" }, true, "root" },
        StepsCase { { "type:abc", "folder", "type:d" }, true, "folder" },
        StepsCase { { "type:abc", "folder", "fileBox" }, true, "folder" },
        StepsCase { { "type:abc", "folder", "cancelFile" }, true, "folder" },
        StepsCase { { "folderBox", "folder", "fileBox", "cancelFile" }, false, "folder" },
        StepsCase { { "type:abc", "cancelFile" }, false, "" },
        StepsCase { { "type:abc", "file", "cancelFolder" }, true, "file" },
        StepsCase { { "cancelFolder", "type:a" }, false, "" }));

// ---- starting from a path (tessarin PATH, a drop) ----

struct StartCase
{
    std::vector<std::string> paths; // FILE, DIR, or names in DIR
    std::optional<bool> dialogOk; // nothing: the folder dialog must not show
    std::string code;
    std::string caption; // "", FILE or DIR/*.*
    bool enabled;
    std::string notice; // a part of the one notice, or "" for none
};

class StartFromTest : public ::testing::TestWithParam<StartCase>
{
protected:
    // FILE and DIR in a path or a text become the scratch file and folder.
    std::string expand(std::string text) const
    {
        for (const auto& [name, path] : { std::pair<std::string, std::string> { "FILE", file() },
                 std::pair<std::string, std::string> { "DIR", m_scratch.path() } }) {
            for (std::size_t at = text.find(name); at != std::string::npos;
                 at = text.find(name, at + path.size()))
                text.replace(at, name.size(), path);
        }
        return text;
    }
    std::string file() const { return fileio::JoinPath(m_scratch.path(), "target.txt"); }

    CoreSeamGuard m_seams;
    ScratchFolder m_scratch;
    ScriptedPort port;
    ui::MainBehaviour behaviour { port };
};

// With only "Add folder name" ticked, the first form of the enable rule disables and the second
// enables: the two forms tell themselves apart.
TEST_P(StartFromTest, ChoosesAFileOrOffersAFolder)
{
    const StartCase& expected = GetParam();
    WriteWholeFile(file(), "content");
    port.inputs.memoText = expected.code;
    port.inputs.useFolderName = true;
    if (expected.dialogOk && *expected.dialogOk)
        port.folderChoice = ui::FolderChoice { m_scratch.path() };

    std::vector<std::string> paths;
    for (const std::string& path : expected.paths)
        paths.push_back(expand(path));
    const ui::StartTarget start = ui::ChooseStartTarget(paths);
    behaviour.startFrom(start);

    // The folder dialog opens at the folder given.
    bool dialogShown = false;
    for (const std::string& event : port.events)
        dialogShown = dialogShown || event.rfind("folder dialog ", 0) == 0;
    EXPECT_EQ(dialogShown, expected.dialogOk.has_value());
    if (expected.dialogOk) {
        EXPECT_TRUE(port.saw("folder dialog " + start.path));
    }
    EXPECT_EQ(behaviour.caption(), expand(expected.caption));
    bool enabled = false;
    std::vector<std::string> notices;
    for (const std::string& event : port.events) {
        if (event == "enabled" || event == "disabled")
            enabled = event == "enabled";
        if (event.rfind("notice ", 0) == 0 || event.rfind("failure ", 0) == 0)
            notices.push_back(event);
    }
    EXPECT_EQ(enabled, expected.enabled);
    if (expected.notice.empty()) {
        EXPECT_TRUE(notices.empty()) << notices.front();
    } else {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].rfind("notice ", 0), 0u) << notices[0];
        EXPECT_NE(notices[0].find(expand(expected.notice)), std::string::npos) << notices[0];
    }
    EXPECT_EQ(ReadWholeFile(file()), "content"); // nothing converted before Convert
}

#ifdef _WIN32
constexpr const char* kGonePath = "DIR\\gone.txt";
#else
constexpr const char* kGonePath = "DIR/gone.txt";
#endif

INSTANTIATE_TEST_SUITE_P(Paths, StartFromTest,
    ::testing::Values(StartCase { { "FILE" }, std::nullopt, "", "FILE", false, "" }, // file: first form
        StartCase { { "FILE" }, std::nullopt, "k", "FILE", true, "" },
        StartCase { { "DIR" }, true, "", std::string("DIR") + kSeparator + "*.*", true, "" }, // second form
        StartCase { { "DIR" }, false, "k", "", false, "" }, // the folder dialog cancelled
        StartCase {
            { kGonePath }, std::nullopt, "k", "", false, std::string("Cannot use '") + kGonePath + "': " },
        StartCase {
            { "FILE", "DIR" }, std::nullopt, "k", "FILE", true, "'FILE' is used, the other path is not." }));

TEST_F(MainBehaviourTest, NothingStartsFromAPathDuringARun)
{
    const std::string path = fileio::JoinPath(m_scratch.path(), "f.bin");
    WriteWholeFile(path, "content");
    behaviour.fileChosen(path);
    port.masked = false;
    port.inputs.memoText = "code";
    behaviour.convert();
    ASSERT_TRUE(behaviour.running());
    behaviour.startFrom({ ui::StartKind::Folder, m_scratch.path(), "a notice" });
    EXPECT_TRUE(port.pumpUntil([&] { return !behaviour.running(); }));
    EXPECT_FALSE(port.saw("folder dialog " + m_scratch.path()));
    EXPECT_FALSE(port.saw("notice a notice"));
    EXPECT_EQ(behaviour.caption(), path);
}

TEST_F(MainBehaviourTest, TheWindowLearnsOfEveryRunsEnd)
{
    const std::string path = fileio::JoinPath(m_scratch.path(), "f.bin");
    WriteWholeFile(path, "content");
    std::vector<ui::RunOutcome> ends;
    behaviour.setRunEnded([&](const ui::RunOutcome& outcome) { ends.push_back(outcome); });
    behaviour.fileChosen(path);
    port.masked = false;
    port.inputs.memoText = "code";
    behaviour.convert();
    EXPECT_TRUE(port.pumpUntil([&] { return !ends.empty(); }));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].end, ui::RunEnd::Done);
    EXPECT_EQ(ends[0].filesConverted, 1u);
    // Told after the window is idle again.
    EXPECT_TRUE(port.saw("idle"));

    behaviour.deconvert();
    EXPECT_TRUE(port.pumpUntil([&] { return ends.size() == 2; }));
    EXPECT_EQ(ReadWholeFile(path), "content");
}

// ---- failures of the window's own handlers ----

TEST_F(MainBehaviourTest, AHandlersFailureIsShownAndLeavesTheWindowIdle)
{
    const struct
    {
        std::function<void()> handler;
        std::string message;
    } cases[] = {
        { [] { throw std::runtime_error("The disk went away."); }, "The disk went away." },
        { [] { throw 42; }, ui::kUnexpectedFailureText },
    };
    for (const auto& c : cases) {
        port.events.clear();
        behaviour.guarded(c.handler);
        EXPECT_EQ(port.events, (std::vector<std::string> { "idle", "failure " + c.message }));
    }
    port.events.clear();
    behaviour.guarded([] {});
    EXPECT_TRUE(port.events.empty());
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
