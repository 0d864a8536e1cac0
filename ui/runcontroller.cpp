/*
 * Runs one conversion on a worker thread while the GUI thread shows its progress and answers its
 * prompts. start() routes the fileio prompt, pause and retry-notice hooks to this controller,
 * shows the busy look and starts work(). work() counts the files, then converts them through a
 * WorkerView. The view writes its figures into Shared under one mutex and asks postShow() to paint
 * them, which it throttles. stop() sets a flag: the view throws at its next call, a waiting prompt
 * is answered Abort and a pause is cut short. work() then posts finish() to the GUI thread, which
 * joins the worker, restores the hooks and reports the outcome once.
 */
#include "ui/runcontroller.h"

#include "engine/runcount.h"
#include "fileio/iotext.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tessarin::ui {

namespace {

using Clock = std::chrono::steady_clock;

// Progress alone is shown at most this often: the GUI thread paints what is latest, never a queue
// of stale figures.
constexpr auto kProgressInterval = std::chrono::milliseconds(25);

// Thrown into the run from its view when Stop was asked for: the run ends as at a failure, so the
// files complete are committed and the one in progress is dropped.
struct RunStopped : std::runtime_error
{
    // The message is never shown to the user, because finish() reports a run ended after Stop with
    // StoppedText.
    RunStopped()
        : std::runtime_error("stopped")
    {
    }
};

} // namespace

// What the worker and the GUI thread share, under one mutex.
struct RunController::Shared
{
    // Guards every field below. wake serves both the prompt's answer and a stop that cuts a pause
    // short.
    std::mutex mutex;
    std::condition_variable wake;
    // Set on the GUI thread. The worker reads it at each view call, in the count's callback and in
    // pause().
    bool stop = false;

    // Stays true until the count returns; until then showLatest shows kCountingText.
    bool counting = true;
    std::uint64_t fileCount = 0;
    std::uint64_t bytesTotal = 0;
    // Incremented by each showBusy, that is, once for each file begun.
    std::uint64_t fileNumber = 0;
    std::string fileStatus;
    // The size of the file in progress and the bytes done in it. fileConverted zeroes both, so a
    // finished file counts only through bytesBefore.
    std::uint64_t fileBytes = 0;
    std::uint64_t fileDone = 0;
    std::uint64_t bytesBefore = 0; // of the files converted
    std::uint64_t converted = 0;
    // Non-empty while a retry notice is the latest news. The next status, progress or prompt
    // clears it.
    std::string retryText;
    // True while a posted showLatest has not yet run; further posts are dropped, so the queue
    // holds at most one.
    bool showPending = false;
    Clock::time_point lastShown;

    // The handshake between askOnGuiThread, the GUI task that shows the dialog, and stop().
    bool promptWaiting = false;
    bool promptAnswered = false;
    fileio::PromptAnswer answer = fileio::PromptAnswer::Abort;
};

// The run's view on the worker thread: it records, the GUI thread shows.
class RunController::WorkerView : public engine::RunView
{
public:
    WorkerView(RunController& controller, bool includeSubfolders)
        : m_controller(controller)
        , m_shared(*controller.m_shared)
        , m_includeSubfolders(includeSubfolders)
    {
    }

    // Even this query is a point where a Stop takes effect.
    bool includeSubfolders() override
    {
        std::lock_guard<std::mutex> lock(m_shared.mutex);
        throwIfStopped();
        return m_includeSubfolders;
    }

    void showBusy(const std::string& status, std::uint64_t totalBytes) override
    {
        {
            std::lock_guard<std::mutex> lock(m_shared.mutex);
            throwIfStopped();
            ++m_shared.fileNumber;
            m_shared.fileStatus = status;
            m_shared.fileBytes = totalBytes;
            m_shared.fileDone = 0;
            m_shared.retryText.clear();
        }
        // True skips the interval, so a new file's status is shown at once.
        m_controller.postShow(true);
    }

    void setStatus(const std::string& status) override
    {
        {
            std::lock_guard<std::mutex> lock(m_shared.mutex);
            throwIfStopped();
            m_shared.fileStatus = status;
            m_shared.retryText.clear();
        }
        m_controller.postShow(true);
    }

    void setProgress(std::uint64_t doneBytes) override
    {
        bool wasRetrying = false;
        {
            std::lock_guard<std::mutex> lock(m_shared.mutex);
            throwIfStopped();
            m_shared.fileDone = doneBytes;
            // A progress report that ends a retry notice is shown at once, so the notice does not
            // linger; other progress is throttled.
            wasRetrying = !m_shared.retryText.empty();
            m_shared.retryText.clear();
        }
        m_controller.postShow(wasRetrying);
    }

    // No stop check here: a file already complete is counted even after Stop was asked for.
    void fileConverted() override
    {
        std::lock_guard<std::mutex> lock(m_shared.mutex);
        ++m_shared.converted;
        m_shared.bytesBefore += m_shared.fileBytes;
        m_shared.fileBytes = 0;
        m_shared.fileDone = 0;
    }

    // The window turns idle once, when the whole run has ended.
    void showIdle() override { }

private:
    // Called with the mutex held; unwinding releases the lock_guard as the exception leaves.
    void throwIfStopped() const
    {
        if (m_shared.stop)
            throw RunStopped();
    }

    RunController& m_controller;
    Shared& m_shared;
    bool m_includeSubfolders;
};

// Tasks posted to the GUI thread hold a weak_ptr to m_self. Once the controller is destroyed they
// find it expired and do nothing.
RunController::RunController(MainPort& port)
    : m_port(port)
    , m_shared(std::make_shared<Shared>())
    , m_self(std::make_shared<RunController*>(this))
{
}

RunController::~RunController()
{
    // When a run is still going, the worker is stopped and joined before the std::thread member is
    // destroyed; its posted finish() will find m_self gone, so the hooks are restored here.
    if (!running())
        return;
    stop();
    m_worker.join();
    fileio::SetPromptFunction(m_savedPrompt);
    fileio::SetPauseFunction(m_savedPause);
    fileio::SetRetryNoticeFunction(nullptr);
}

bool RunController::start(RunRequest request, std::function<void(const RunOutcome&)> finished)
{
    if (running())
        return false;
    // Each run gets a fresh Shared, so no figures carry over; no worker holds the old one at this
    // point.
    m_shared = std::make_shared<Shared>();
    m_finished = std::move(finished);
    m_closeWhenDone = false;

    // The record access asks and pauses through these while the run works; they are the run's
    // own until its thread has ended.
    m_savedPrompt = fileio::InstalledPromptFunction();
    m_savedPause = fileio::InstalledPauseFunction();
    // These hooks run on the worker thread and capture this, so they must be removed before the
    // controller can go.
    fileio::SetPromptFunction([this](const std::string& message) { return askOnGuiThread(message); });
    fileio::SetPauseFunction([this](unsigned milliseconds) { pause(milliseconds); });
    fileio::SetRetryNoticeFunction(
        [this](const std::string& path, const fileio::Status& failure, unsigned millisecondsLeft) {
            noticeRetry(path, failure, millisecondsLeft);
        });

    // The window turns busy before the thread exists, so the worker's first show always lands on
    // the busy look.
    m_port.showBusy();
    m_port.showStatus(kCountingText);
    m_port.showProgress(0);
    try {
        // std::thread throws std::system_error when no thread can be started; the hooks and the
        // window are then put back.
        m_worker = std::thread(&RunController::work, this, std::move(request));
    } catch (const std::system_error& error) {
        fileio::SetPromptFunction(m_savedPrompt);
        fileio::SetPauseFunction(m_savedPause);
        fileio::SetRetryNoticeFunction(nullptr);
        m_port.showIdle();
        m_port.showFailure(std::string("The run could not be started: ") + error.what());
        m_port.setFocus(FocusTarget::Restore);
        return false;
    }
    return true;
}

void RunController::stop()
{
    // With no run this only marks the last run's Shared, which the next start() replaces.
    Shared& shared = *m_shared;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.stop = true;
        // Answering Abort for a prompt that is waiting releases the worker from its wait in
        // askOnGuiThread.
        if (shared.promptWaiting && !shared.promptAnswered) {
            shared.answer = fileio::PromptAnswer::Abort;
            shared.promptAnswered = true;
        }
    }
    // Wakes both a prompt's wait and a pause.
    shared.wake.notify_all();
}

void RunController::stopAndClose()
{
    if (!running()) {
        m_port.closeWindow();
        return;
    }
    // finish() closes the window once the run has ended.
    m_closeWhenDone = true;
    stop();
}

void RunController::work(RunRequest request)
{
    engine::RunResult result;
    try {
        // CountRun polls this callback to learn whether Stop was asked for.
        const engine::RunCount count = engine::CountRun(request.maskPath, request.includeSubfolders, [this] {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            return m_shared->stop;
        });
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            m_shared->counting = false;
            m_shared->fileCount = count.files;
            m_shared->bytesTotal = count.bytes;
        }
        // A count cut short by Stop converts nothing; finish() sees the flag and reports Stopped.
        if (count.stopped) {
            result.ok = false;
        } else {
            WorkerView view(*this, request.includeSubfolders);
            result = engine::ConvertFiles(request.maskPath, request.direction, request.settings, view);
        }
    } catch (const std::exception& error) {
        // Any exception, RunStopped included, becomes a failed result. finish() tells a stop apart
        // by the flag, not by this message.
        result = engine::RunResult { false, fileio::CodeNumber(fileio::ResultCode::DiskRead),
            request.maskPath, std::string("The run stopped: ") + error.what(), {} };
    } catch (...) {
        // Nothing may leave the thread: an exception there would end the program.
        result = engine::RunResult { false, fileio::CodeNumber(fileio::ResultCode::DiskRead),
            request.maskPath, "An unexpected error stopped the run.", {} };
    }
    // The result is copied into the task; finish() runs on the GUI thread only while the
    // controller still exists.
    m_port.postToGuiThread([self = std::weak_ptr<RunController*>(m_self), result] {
        if (const auto controller = self.lock())
            (*controller)->finish(result);
    });
}

void RunController::finish(const engine::RunResult& result)
{
    // Posting was the worker's last step, so this waits only for the thread to end. The hooks are
    // restored after the join, so the worker never calls an old one.
    m_worker.join();
    fileio::SetPromptFunction(m_savedPrompt);
    fileio::SetPauseFunction(m_savedPause);
    fileio::SetRetryNoticeFunction(nullptr);

    RunOutcome outcome;
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        outcome.filesConverted = m_shared->converted;
        stopped = m_shared->stop;
    }
    // A run that completed counts as Done even if Stop came too late to matter.
    if (result.ok) {
        outcome.end = RunEnd::Done;
    } else if (stopped) {
        // Whatever ended the run once Stop was asked for (an access cut short, a prompt answered
        // for the user) left the file in progress untouched: this is the stop the user asked for.
        outcome.end = RunEnd::Stopped;
        outcome.message = StoppedText(outcome.filesConverted);
    } else {
        outcome.end = RunEnd::Failed;
        outcome.message = result.message;
    }

    // Files the run found and left alone (copies it did not make) are told after it, whatever its end.
    std::string told = outcome.message;
    // Notes follow the message, one per line. An empty message with notes "a" and "b" gives
    // "a\nb".
    for (const std::string& note : result.notes)
        told += (told.empty() ? "" : "\n") + note;

    m_port.showIdle();
    // A failure is always shown; a notice is dropped when the window is about to close.
    if (outcome.end == RunEnd::Failed)
        m_port.showFailure(told);
    else if (!told.empty() && !m_closeWhenDone)
        m_port.showNotice(told);
    if (m_closeWhenDone) {
        m_port.closeWindow();
    } else {
        m_port.setFocus(FocusTarget::Restore);
    }
    // Clearing m_finished before the call makes it run once, and leaves room for a callback that
    // starts another run.
    if (auto finished = std::exchange(m_finished, nullptr))
        finished(outcome);
}

void RunController::postShow(bool now)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        const Clock::time_point time = Clock::now();
        // A pending show drops any further request, and a non-urgent one within 25 ms of the last
        // show is dropped too. Progress 10 ms after a show is dropped; at 30 ms it is posted.
        // Nothing is lost, since showLatest reads the latest figures.
        if (m_shared->showPending || (!now && time - m_shared->lastShown < kProgressInterval))
            return;
        m_shared->showPending = true;
        m_shared->lastShown = time;
    }
    m_port.postToGuiThread([self = std::weak_ptr<RunController*>(m_self)] {
        if (const auto controller = self.lock())
            (*controller)->showLatest();
    });
}

void RunController::showLatest()
{
    // A show that arrives after the run has ended does not repaint the idle window.
    if (!running())
        return;
    std::string text;
    int thousandths = 0;
    {
        Shared& s = *m_shared;
        std::lock_guard<std::mutex> lock(s.mutex);
        // Cleared first, so any update after this point posts a new show.
        s.showPending = false;
        // The clamp keeps a file's progress within its size. With bytesBefore 3000, fileDone 700
        // and fileBytes 500, done is 3500.
        const std::uint64_t done = s.bytesBefore + std::min(s.fileDone, s.fileBytes);
        if (s.counting)
            text = kCountingText;
        else if (!s.retryText.empty())
            text = s.retryText;
        else
            text = RunStatusText(s.fileStatus, s.fileNumber, s.fileCount, done, std::max(done, s.bytesTotal));
        // With a total of zero the bar stays at 0. With done 3500 and a total of 7000 it reads
        // 500.
        if (s.bytesTotal > 0)
            thousandths = static_cast<int>(std::min<double>(
                1000.0, 1000.0 * static_cast<double>(done) / static_cast<double>(s.bytesTotal)));
    }
    m_port.showStatus(text);
    m_port.showProgress(thousandths);
}

// Runs on the worker thread and blocks it until the GUI thread, or a Stop, gives an answer.
fileio::PromptAnswer RunController::askOnGuiThread(const std::string& message)
{
    Shared& shared = *m_shared;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        // Once Stop has been asked for, no dialog is shown.
        if (shared.stop)
            return fileio::PromptAnswer::Abort;
        shared.promptWaiting = true;
        shared.promptAnswered = false;
        shared.retryText.clear();
    }
    m_port.postToGuiThread([self = std::weak_ptr<RunController*>(m_self), message] {
        const auto controller = self.lock();
        if (!controller)
            return;
        RunController& run = **controller;
        Shared& s = *run.m_shared;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Stop answered before the task ran, so no dialog is opened.
            if (s.promptAnswered)
                return;
        }
        // The lock is not held while the modal dialog runs its event loop, so a Stop clicked
        // meanwhile can take the mutex in stop().
        const fileio::PromptAnswer answer = run.m_port.askAbortRetry(message);
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // A Stop during the dialog has already answered Abort; the user's answer is then
            // ignored.
            if (!s.promptAnswered) {
                s.answer = answer;
                s.promptAnswered = true;
            }
        }
        s.wake.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared.mutex);
    // The predicate guards against spurious wake-ups. Either the GUI task or stop() sets
    // promptAnswered.
    shared.wake.wait(lock, [&] { return shared.promptAnswered; });
    shared.promptWaiting = false;
    return shared.answer;
}

void RunController::pause(unsigned milliseconds)
{
    // When m_pauseLength holds a value, it replaces the length asked for.
    const unsigned length = m_pauseLength.value_or(milliseconds);
    Shared& shared = *m_shared;
    std::unique_lock<std::mutex> lock(shared.mutex);
    // Returns early once stop is set, so a Stop cuts the pause short.
    shared.wake.wait_for(lock, std::chrono::milliseconds(length), [&] { return shared.stop; });
}

void RunController::noticeRetry(
    const std::string& path, const fileio::Status& failure, unsigned millisecondsLeft)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->retryText = RetryStatusText(path, failure.reason(), millisecondsLeft);
    }
    // Shown at once, bypassing the interval.
    postShow(true);
}

std::string StoppedText(std::uint64_t filesConverted)
{
    const std::string count = std::to_string(filesConverted);
    // Exactly one file reads "1 file was"; zero or several read "files were".
    return "Stopped: " + count + (filesConverted == 1 ? " file was" : " files were")
        + " converted. The file in progress and the rest were left as they were.";
}

std::string BytesText(std::uint64_t bytes)
{
    if (bytes < 1000)
        return std::to_string(bytes) + " bytes";
    static const char* const units[] = { "kB", "MB", "GB", "TB" };
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // 999.95 moves a value that %.1f would print as "1000.0" up a unit. 999,960 bytes give 999.96
    // kB, which becomes "1.0 MB". TB is the last unit.
    while (value >= 999.95 && unit + 1 < sizeof units / sizeof *units) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string RunStatusText(const std::string& fileStatus, std::uint64_t fileNumber, std::uint64_t fileCount,
    std::uint64_t bytesDone, std::uint64_t bytesTotal)
{
    // Files that appeared after the count still get a number that makes sense.
    fileCount = std::max(fileCount, fileNumber);
    // For example, "Reading x — file 3 of 10, 1.5 kB of 2.0 MB".
    return fileStatus + " \u2014 file " + std::to_string(fileNumber) + " of " + std::to_string(fileCount)
        + ", " + BytesText(bytesDone) + " of " + BytesText(bytesTotal);
}

std::string RetryStatusText(const std::string& path, const std::string& reason, unsigned millisecondsLeft)
{
    // Rounds up, so 1500 ms reads 2 s, 1000 ms reads 1 s and 0 ms reads 0 s.
    const unsigned seconds = (millisecondsLeft + 999) / 1000;
    return "Retrying " + path + " \u2014 " + reason + ", " + std::to_string(seconds) + " s left";
}

} // namespace tessarin::ui
