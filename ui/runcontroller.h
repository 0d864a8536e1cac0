// The run as both windows drive it: the conversion goes on a worker thread, so the window keeps
// painting and can stop it; progress, the retry status and the Abort/Retry prompt come back to the
// GUI thread through the port. The worker waits for the prompt's answer; the GUI thread never waits
// for the worker.
#pragma once

#include "engine/conversionrun.h"
#include "engine/runsettings.h"
#include "fileio/qz95_io.h"
#include "ui/mainport.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tessarin::ui {

// Everything a run reads, taken when it starts: the run never reads the window again.
struct RunRequest
{
    std::string maskPath;
    engine::Direction direction = engine::Direction::Convert;
    engine::RunSettings settings;
    bool includeSubfolders = true;
};

enum class RunEnd { Done, Stopped, Failed };

struct RunOutcome
{
    RunEnd end = RunEnd::Done;
    std::uint64_t filesConverted = 0;
    std::string message; // the failure, or what a stop left; empty when all was done
};

class RunController
{
public:
    explicit RunController(MainPort& port);
    // Stops a run still under way and waits for its thread.
    ~RunController();
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // Starts a run unless one is under way (false then). The window turns busy at once; when the
    // run ends it is idle again, the failure or the stop's count has been shown, the focus is back,
    // and finished (if any) is called, all on the GUI thread.
    bool start(RunRequest request, std::function<void(const RunOutcome&)> finished = {});
    // Ends the run as soon as it can: the files complete are committed, the one in progress and the
    // rest are left as they were. An Abort/Retry prompt waiting for the user is answered Abort.
    void stop();
    // Stops the run, then closes the window once it has ended (the close box during a run).
    void stopAndClose();
    bool running() const { return m_worker.joinable(); }

    // The pause between retries, in place of the length the record access asks for (tests).
    void setPauseLength(std::optional<unsigned> milliseconds) { m_pauseLength = milliseconds; }

private:
    class WorkerView;
    struct Shared;

    void work(RunRequest request);
    void finish(const engine::RunResult& result);
    // Has the GUI thread show the latest figures; progress alone is held back when shown a moment ago.
    void postShow(bool now);
    void showLatest();
    fileio::PromptAnswer askOnGuiThread(const std::string& message);
    void pause(unsigned milliseconds);
    void noticeRetry(const std::string& path, const fileio::Status& failure, unsigned millisecondsLeft);

    MainPort& m_port;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
    std::function<void(const RunOutcome&)> m_finished;
    std::optional<unsigned> m_pauseLength;
    bool m_closeWhenDone = false;
    fileio::PromptFunction m_savedPrompt;
    fileio::PauseFunction m_savedPause;
    // Posted tasks hold this weakly: a task that outlives the controller does nothing.
    std::shared_ptr<RunController*> m_self;
};

// "Stopped: 3 files were converted; ..." as the window says it after Stop.
std::string StoppedText(std::uint64_t filesConverted);
// "12.5 MB": a byte count for the status line.
std::string BytesText(std::uint64_t bytes);
// The status line while a file is rewritten: its status, then "file i of n" and the bytes done.
std::string RunStatusText(const std::string& fileStatus, std::uint64_t fileNumber, std::uint64_t fileCount,
    std::uint64_t bytesDone, std::uint64_t bytesTotal);
// The status line while a record access retries: the path, the reason and the seconds left.
std::string RetryStatusText(const std::string& path, const std::string& reason, unsigned millisecondsLeft);

// The status line while the run counts what it will visit.
inline constexpr const char* kCountingText = "Counting\u2026";

} // namespace tessarin::ui
