// A window made of a script: it records what the shared behaviour shows, answers what it asks, and
// runs the tasks posted to its "GUI thread" (the test's own thread) when the test pumps them.
#pragma once

#include "ui/mainport.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessarin::testing {

class ScriptedPort : public ui::MainPort
{
public:
    // A copy of inputs on each call, so a test edits inputs between the behaviour's calls to
    // change what it reads next.
    ui::WindowInputs readInputs() override { return inputs; }
    bool codeIsMasked() override { return masked; }

    void showCaption(const std::string& caption) override { record("caption " + caption); }
    void setConvertEnabled(bool enabled) override { record(enabled ? "enabled" : "disabled"); }
    void showBusy() override { record("busy"); }
    void showIdle() override { record("idle"); }
    // The text is stored first, so onStatus already finds it last in statuses.
    void showStatus(const std::string& text) override
    {
        statuses.push_back(text);
        if (onStatus)
            onStatus(text);
    }
    // Kept apart from events, so an event sequence a test compares is not broken up by progress
    // steps.
    void showProgress(int thousandths) override { progress.push_back(thousandths); }
    void setHelpVisible(bool visible) override { record(visible ? "help shown" : "help hidden"); }
    void setFocus(ui::FocusTarget target) override
    {
        record(target == ui::FocusTarget::Memo    ? "focus memo"
                : target == ui::FocusTarget::Help ? "focus help"
                                                  : "focus restored");
    }

    std::optional<std::string> askCodeAgain() override
    {
        record("ask code");
        return codeAgain;
    }
    void showFailure(const std::string& message) override { record("failure " + message); }
    void showNotice(const std::string& message) override { record("notice " + message); }
    // Answers come from the front of answers, one per call, and are Abort once it is empty;
    // onPrompt runs after the answer is taken and before it is returned.
    fileio::PromptAnswer askAbortRetry(const std::string& message) override
    {
        record("prompt " + message);
        // The calling thread, one entry per prompt, so a test can check which thread asked.
        promptThreads.push_back(std::this_thread::get_id());
        fileio::PromptAnswer answer = fileio::PromptAnswer::Abort;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (onPrompt)
            onPrompt();
        return answer;
    }
    std::optional<ui::FolderChoice> askFolder(const std::string& startFolder) override
    {
        record("folder dialog " + startFolder);
        return folderChoice;
    }

    // Callable from any thread; the task only runs when pumpUntil takes it on the pumping thread,
    // and the waiter is woken after the lock is released.
    void postToGuiThread(std::function<void()> task) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_posted.notify_one();
    }
    void closeWindow() override { record("closed"); }

    // Runs posted tasks on this thread until done() holds; false when it still does not after the
    // time limit.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        // One deadline for the whole pump, not a fresh limit for each wait.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // On timeout with no task queued, done() is checked once more, so a condition met
                // without a posted task still counts.
                if (!m_posted.wait_until(lock, end, [&] { return !m_tasks.empty(); }))
                    return done();
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Run with the lock released, so the task may post further tasks without blocking on
            // m_mutex.
            task();
        }
        return true;
    }

    // Whole events only; a prefix such as "folder dialog " needs a scan of events instead.
    bool saw(const std::string& event) const
    {
        for (const std::string& seen : events)
            if (seen == event)
                return true;
        return false;
    }

    ui::WindowInputs inputs;
    bool masked = true;
    std::optional<std::string> codeAgain;
    std::optional<ui::FolderChoice> folderChoice;
    std::deque<fileio::PromptAnswer> answers; // Abort once they run out
    std::function<void()> onPrompt;
    std::function<void(const std::string&)> onStatus;

    std::vector<std::string> events;
    std::vector<std::string> statuses;
    std::vector<int> progress;
    std::vector<std::thread::id> promptThreads;

private:
    void record(const std::string& event) { events.push_back(event); }

    // Guards m_tasks and nothing else.
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_tasks;
};

} // namespace tessarin::testing
