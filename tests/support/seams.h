// Every seam the engine, file-layer and terminal-tool tests arm, each disarmed by RAII: the pause
// between retries, the Abort/Retry prompt, the file layer (tests/support/filelayers.h), the error
// log's folder (tests/support/scratch.h), and one guard that puts all of them back at once.
#pragma once

#include "fileio/errorreport.h"
#include "fileio/filehelpers.h"
#include "fileio/filelayer.h"
#include "fileio/records.h"
#include "tests/support/filelayers.h"
#include "tests/support/scratch.h"

#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tessarin::testing {

// The pause between retries replaced while this lives (by default one that returns at once, so a
// failing access does not sleep through its retries); afterwards the real sleep again.
class ScopedPause
{
public:
    explicit ScopedPause(fileio::PauseFunction pause = [](unsigned) {})
    {
        fileio::SetPauseFunction(std::move(pause));
    }
    ScopedPause(const ScopedPause&) = delete;
    ScopedPause& operator=(const ScopedPause&) = delete;
    ~ScopedPause() { fileio::SetPauseFunction(nullptr); }
};

// The Abort/Retry prompt answered by a test while this lives; afterwards every prompt answers
// Abort again, as in a program without a window.
class ScopedPrompt
{
public:
    explicit ScopedPrompt(fileio::PromptFunction prompt) { fileio::SetPromptFunction(std::move(prompt)); }
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;
    ~ScopedPrompt() { fileio::SetPromptFunction(nullptr); }
};

// The prompt and the pause, answered at once. The trail holds one letter per event, "P" for a
// pause and "A" or "R" for a prompt answered Abort or Retry, so a test can check their order.
class Seams
{
public:
    Seams() = default;
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;

    void answer(std::initializer_list<fileio::PromptAnswer> list) { answers.insert(answers.end(), list); }

    std::string trail;
    std::vector<unsigned> pauses;
    std::vector<std::string> messages;
    std::deque<fileio::PromptAnswer> answers; // Abort once they run out

private:
    fileio::PromptAnswer nextAnswer()
    {
        fileio::PromptAnswer answer = fileio::PromptAnswer::Abort;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        return answer;
    }

    // Last, so that the seams are disarmed before what they record goes.
    ScopedPause m_pause { [this](unsigned milliseconds) {
        trail += 'P';
        pauses.push_back(milliseconds);
    } };
    ScopedPrompt m_prompt { [this](const std::string& message) {
        messages.push_back(message);
        const fileio::PromptAnswer answer = nextAnswer();
        trail += answer == fileio::PromptAnswer::Retry ? 'R' : 'A';
        return answer;
    } };
};

// Disarms the file unit's function seams: the prompt answers Abort, the pause sleeps, nothing opens
// in the desktop.
inline void ResetCoreSeams()
{
    fileio::SetPromptFunction(nullptr);
    fileio::SetPauseFunction(nullptr);
    fileio::SetShellOpenFunction(nullptr);
}

// One guard for every seam: while it lives the test starts from the platform's file layer and
// disarmed seams; when it goes, whatever the test armed is disarmed, the layer in place before is
// back and the error log's folder names what it named before. A fixture's first member, so that it
// goes after everything the fixture armed.
class CoreSeamGuard
{
public:
    CoreSeamGuard() { ResetCoreSeams(); }
    CoreSeamGuard(const CoreSeamGuard&) = delete;
    CoreSeamGuard& operator=(const CoreSeamGuard&) = delete;
    ~CoreSeamGuard() { ResetCoreSeams(); }

private:
    RestoreEnvironment m_home { kHomeVariable };
    fileio::ScopedFileLayer m_platformLayer { fileio::PlatformFiles() };
};

} // namespace tessarin::testing
