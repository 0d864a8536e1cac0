// The run driven as a window drives it: on a worker thread, its progress, retries and prompts
// brought back to the window's thread, and Stop or the close box ending it cleanly.
#include "engine/conversionrun.h"
#include "fileio/forwardinglayer.h"
#include "fileio/paths.h"
#include "tests/support/filelayers.h"
#include "tests/support/files.h"
#include "tests/support/runviews.h"
#include "tests/support/seams.h"
#include "tests/ui/scriptedport.h"
#include "ui/runcontroller.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace tessarin::testing {
namespace {

using ui::RunController;
using ui::RunEnd;
using ui::RunOutcome;
using ui::RunRequest;

// Substring test used on status lines, notices and failure messages, where only a part of the text
// is fixed.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class RunControllerTest : public ::testing::Test
{
protected:
    // Every test file lives in the per-test scratch folder, so nested names such as "sub/c.bin"
    // resolve beneath it.
    std::string file(const std::string& name) const { return fileio::JoinPath(m_scratch.path(), name); }
    // The mask handed to the run as its target: every file under the scratch folder, and its
    // subfolders unless the request turns them off.
    std::string folderMask() const { return fileio::JoinPath(m_scratch.path(), "*.*"); }

    // Files named, each of the given size, with bytes of their own.
    std::map<std::string, std::string> makeFiles(const std::map<std::string, std::size_t>& sizes)
    {
        std::map<std::string, std::string> made;
        // Seeds go up from 1 in the map's name order, so each file gets different bytes, and the
        // same set of names always gets the same bytes: a.bin, b.bin and sub/c.bin get seeds 1, 2
        // and 3.
        std::uint32_t seed = 1;
        for (const auto& [name, size] : sizes) {
            // Nested names need their folder made before the write.
            std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
            made[name] = RandomBytes(size, seed++);
            WriteWholeFile(file(name), made[name]);
        }
        return made;
    }

    // Every request uses the code "code", the same one convertedAlone uses, so their bytes can be
    // compared. includeSubfolders keeps its default, which the first test shows reaches sub/c.bin.
    RunRequest request(const std::string& mask, engine::Algorithm algorithm = engine::Algorithm::Improved)
    {
        RunRequest run;
        run.maskPath = mask;
        run.settings.code = "code";
        run.settings.algorithm = algorithm;
        return run;
    }

    // The bytes a run of the engine alone makes of one file's content.
    std::string convertedAlone(
        const std::string& content, const std::string& name, engine::Algorithm algorithm)
    {
        // A separate folder keeps the reference conversion off the files under test, so the file
        // of the same name there gives the bytes the worker should have written.
        ScratchFolder other;
        const std::string path = fileio::JoinPath(other.path(), name);
        WriteWholeFile(path, content);
        SilentView view;
        engine::RunSettings settings;
        settings.code = "code";
        settings.algorithm = algorithm;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(engine::ConvertFiles(path, engine::Direction::Convert, settings, view).ok);
        return ReadWholeFile(path);
    }

    // Starts the run and pumps the port's queue on this thread until the end callback has stored
    // the outcome. The result is empty if start was refused or the pump gave up.
    std::optional<RunOutcome> runToEnd(RunController& controller, RunRequest run)
    {
        std::optional<RunOutcome> outcome;
        EXPECT_TRUE(controller.start(std::move(run), [&](const RunOutcome& ended) { outcome = ended; }));
        EXPECT_TRUE(port.pumpUntil([&] { return outcome.has_value(); }));
        // By the time the outcome reaches this thread, the controller already reports that it is
        // no longer running.
        EXPECT_FALSE(controller.running());
        return outcome;
    }

    CoreSeamGuard m_seams; // first, so that it goes last
    ScratchFolder m_scratch;
    ScratchFolder m_home;
    // Declared after m_home, so the folder exists before HomeAt is given its path, and outlives
    // it.
    HomeAt m_homeAt { m_home.path() };

protected:
    // Stands in for the window: it records statuses, events and the threads prompts ran on, gives
    // scripted answers, and runs the worker's queued tasks only when pumped.
    ScriptedPort port;
};

TEST_F(RunControllerTest, CountsFirstThenShowsEachFileOfTheWholeRun)
{
    const auto files = makeFiles({ { "a.bin", 3000 }, { "b.bin", 0 }, { "sub/c.bin", 5000 } });
    RunController controller(port);
    const auto outcome = runToEnd(controller, request(folderMask()));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, RunEnd::Done);
    // b.bin is empty and is neither counted nor converted, so two of the three files are converted
    // and c.bin is "file 2 of 2".
    EXPECT_EQ(outcome->filesConverted, 2u);

    ASSERT_FALSE(port.statuses.empty());
    // Counting the files comes before any file's status.
    EXPECT_EQ(port.statuses.front(), ui::kCountingText);
    bool sawSecondOfTwo = false;
    for (const std::string& status : port.statuses)
        sawSecondOfTwo = sawSecondOfTwo || Contains(status, "c.bin \u2014 file 2 of 2, ");
    EXPECT_TRUE(sawSecondOfTwo);
    // A run that ends Done adds no notice or failure between going idle and getting the focus
    // back.
    EXPECT_EQ(port.events, (std::vector<std::string> { "busy", "idle", "focus restored" }));

    // What the worker wrote is what the engine alone writes.
    EXPECT_EQ(ReadWholeFile(file("a.bin")),
        convertedAlone(files.at("a.bin"), "a.bin", engine::Algorithm::Improved));
    // An empty file stays empty.
    EXPECT_EQ(ReadWholeFile(file("b.bin")), "");
}

TEST_F(RunControllerTest, SubfoldersAreTakenFromTheRequestNotAskedLater)
{
    const auto files = makeFiles({ { "a.bin", 100 }, { "sub/c.bin", 100 } });
    RunController controller(port);
    RunRequest run = request(folderMask());
    run.includeSubfolders = false;
    const auto outcome = runToEnd(controller, run);
    ASSERT_TRUE(outcome);
    // With subfolders off, only a.bin is converted and sub/c.bin keeps its bytes.
    EXPECT_EQ(outcome->filesConverted, 1u);
    EXPECT_EQ(ReadWholeFile(file("sub/c.bin")), files.at("sub/c.bin"));
}

TEST_F(RunControllerTest, StopLeavesAWholePrefixConvertedAndTheRestUntouched)
{
    const auto files = makeFiles(
        { { "1.bin", 4000 }, { "2.bin", 4000 }, { "3.bin", 4000 }, { "4.bin", 4000 }, { "5.bin", 4000 } });
    RunController controller(port);
    // Stop as the third file is opened: it and the later ones stay as they were.
    OnOpen stopAtThird("3.bin", [&] { controller.stop(); });
    const auto outcome = runToEnd(controller, request(folderMask()));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, RunEnd::Stopped);
    EXPECT_EQ(outcome->filesConverted, 2u);
    // events.back() is printed on failure, to show what came instead of the notice.
    EXPECT_TRUE(port.saw("notice " + ui::StoppedText(2))) << port.events.back();
    for (const char* name : { "1.bin", "2.bin" })
        EXPECT_EQ(
            ReadWholeFile(file(name)), convertedAlone(files.at(name), name, engine::Algorithm::Improved));
    for (const char* name : { "3.bin", "4.bin", "5.bin" })
        EXPECT_EQ(ReadWholeFile(file(name)), files.at(name));
    // Exactly the five files remain, so the stopped run left no other entry in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_scratch.path()), {}), 5);
}

TEST_F(RunControllerTest, StopWhileCountingConvertsNothing)
{
    const auto files = makeFiles({ { "a.bin", 100 } });
    RunController controller(port);
    port.onStatus = [&](const std::string& status) {
        // Stopping as soon as the counting text shows means no file is opened.
        if (status == ui::kCountingText)
            controller.stop();
    };
    const auto outcome = runToEnd(controller, request(folderMask()));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, RunEnd::Stopped);
    EXPECT_EQ(outcome->filesConverted, 0u);
    EXPECT_EQ(ReadWholeFile(file("a.bin")), files.at("a.bin"));
}

TEST_F(RunControllerTest, RetriesShowTheirReasonAndTimeLeftThenThePromptAsksOnTheGuiThread)
{
    const auto files = makeFiles({ { "x.dat", 1000 } });
    ScriptedLayer layer;
    // Access denied through every silent retry and once more: then the user is asked.
    layer.failNext(Op::OpenExisting, 5, fileio::RetryCount + 1);
    port.answers = { fileio::PromptAnswer::Retry };
    RunController controller(port);
    // Pauses long enough for the GUI thread to show each state: the status line shows only the
    // latest one when it gets to it.
    controller.setPauseLength(40);
    const auto outcome = runToEnd(controller, request(file("x.dat"), engine::Algorithm::Exchange));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, RunEnd::Done) << outcome->message;

    std::vector<std::string> retries;
    for (const std::string& status : port.statuses)
        if (status.rfind("Retrying ", 0) == 0)
            retries.push_back(status);
    ASSERT_FALSE(retries.empty());
    EXPECT_TRUE(Contains(retries.front(), "x.dat \u2014 ")) << retries.front();
    // The status line shows the latest state when the GUI thread gets to it: on a busy machine the
    // first seconds may pass unseen, never the last.
    EXPECT_TRUE(Contains(retries.front(), " s left")) << retries.front();
    // Seconds left are rounded up (9001 ms shows as 10 s in RunTexts), so the last pause before
    // the prompt shows "1 s left".
    EXPECT_TRUE(Contains(retries.back(), ", 1 s left")) << retries.back();
    ASSERT_EQ(port.promptThreads.size(), 1u);
    // The prompt ran on the thread that pumps, which is this test's thread, not the worker.
    EXPECT_EQ(port.promptThreads.front(), std::this_thread::get_id());
    EXPECT_EQ(ReadWholeFile(file("x.dat")),
        convertedAlone(files.at("x.dat"), "x.dat", engine::Algorithm::Exchange));
}

TEST_F(RunControllerTest, CloseDuringThePromptAnswersAbortAndClosesTheWindow)
{
    const auto files = makeFiles({ { "x.dat", 1000 } });
    ScriptedLayer layer;
    layer.failAlways(Op::OpenExisting, 32);
    RunController controller(port);
    // No pauses, so the failing opens reach the prompt at once.
    controller.setPauseLength(0);
    // The user closes the window while the box is up; whatever the box then returns is too late.
    port.answers = { fileio::PromptAnswer::Retry };
    port.onPrompt = [&] { controller.stopAndClose(); };
    const auto outcome = runToEnd(controller, request(file("x.dat"), engine::Algorithm::Exchange));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, RunEnd::Stopped);
    EXPECT_EQ(port.promptThreads.size(), 1u);
    EXPECT_EQ(port.events.back(), "closed");
    // Closing the window suppresses the Stopped notice that a plain stop would show.
    EXPECT_FALSE(port.saw("notice " + ui::StoppedText(0)));
    // The layer would otherwise fail the read below as well.
    layer.stopFailing(Op::OpenExisting);
    EXPECT_EQ(ReadWholeFile(file("x.dat")), files.at("x.dat"));
}

TEST_F(RunControllerTest, StopCutsARetryPauseShort)
{
    makeFiles({ { "x.dat", 1000 } });
    ScriptedLayer layer;
    layer.failAlways(Op::OpenExisting, 5);
    RunController controller(port);
    port.onStatus = [&](const std::string& status) {
        // The first retry status stops the run while it waits in its pause.
        if (status.rfind("Retrying ", 0) == 0)
            controller.stop();
    };
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = runToEnd(controller, request(file("x.dat"), engine::Algorithm::Exchange));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, RunEnd::Stopped);
    // The real pauses would take ten seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Stopped in the pause, the run never reaches the prompt.
    EXPECT_TRUE(port.promptThreads.empty());
}

TEST_F(RunControllerTest, AFailureIsShownAndTheFilesBeforeItStayConverted)
{
    const auto files = makeFiles({ { "1.bin", 100 }, { "2.bin", 100 } });
    DenyOpen deny(file("2.bin"));
    RunController controller(port);
    const auto outcome = runToEnd(controller, request(folderMask()));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->end, RunEnd::Failed);
    EXPECT_TRUE(Contains(outcome->message, "2.bin")) << outcome->message;
    // The failure is reported after going idle and before the focus comes back.
    EXPECT_EQ(port.events,
        (std::vector<std::string> { "busy", "idle", "failure " + outcome->message, "focus restored" }));
    // 1.bin was converted before 2.bin failed, and it stays converted.
    EXPECT_NE(ReadWholeFile(file("1.bin")), files.at("1.bin"));
    EXPECT_EQ(ReadWholeFile(file("2.bin")), files.at("2.bin"));
}

TEST_F(RunControllerTest, ASecondStartWhileRunningIsRefusedAndTheDestructorJoins)
{
    makeFiles({ { "x.dat", 1000 } });
    ScriptedLayer layer;
    layer.failAlways(Op::OpenExisting, 5);
    auto controller = std::make_unique<RunController>(port);
    // No end callback is given. Failing opens keep the worker in its retry pauses, so it is still
    // running at the next line.
    ASSERT_TRUE(controller->start(request(file("x.dat"), engine::Algorithm::Exchange)));
    EXPECT_FALSE(controller->start(request(file("x.dat"))));
    // Destroyed mid-run, with its tasks still queued: it stops, joins, and what is queued does nothing.
    controller.reset();
    // A zero-length pump runs whatever the destroyed controller left queued; the test passes if
    // that does nothing.
    port.pumpUntil([] { return false; }, std::chrono::seconds(0));
}

TEST(RunTexts, SayWhatTheStatusLineShows)
{
    EXPECT_EQ(ui::BytesText(0), "0 bytes");
    EXPECT_EQ(ui::BytesText(999), "999 bytes");
    // Below 1000 the count is in bytes; above it, one decimal in steps of 1000: 1500 is 1.5 kB.
    EXPECT_EQ(ui::BytesText(1500), "1.5 kB");
    // 999999 would round to 1000.0 kB, so it moves up to 1.0 MB.
    EXPECT_EQ(ui::BytesText(999999), "1.0 MB");
    // 1073741824 is 1.07 G, shown as 1.1 GB.
    EXPECT_EQ(ui::BytesText(1073741824), "1.1 GB");
    EXPECT_EQ(ui::RunStatusText("Converting /a", 3, 10, 1500, 4000000),
        "Converting /a \u2014 file 3 of 10, 1.5 kB of 4.0 MB");
    // A file index above the total raises the total to it: file 4 of 3 is shown as 4 of 4.
    EXPECT_EQ(ui::RunStatusText("Converting /a", 4, 3, 0, 0),
        "Converting /a \u2014 file 4 of 4, 0 bytes of 0 bytes");
    EXPECT_EQ(ui::RetryStatusText("/a", "denied", 9001), "Retrying /a \u2014 denied, 10 s left");
    // A count of 1 gets the singular "file was".
    EXPECT_EQ(ui::StoppedText(1),
        "Stopped: 1 file was converted. The file in progress and the rest were left as they were.");
}

} // namespace
} // namespace tessarin::testing
