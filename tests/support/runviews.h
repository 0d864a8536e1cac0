// Views a run reports to: one that drops everything, one that records what the run showed.
#pragma once

#include "engine/conversionrun.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessarin::testing {

// Every call is ignored and includeSubfolders always answers true, so a run reporting here
// searches subfolders and shows nothing.
class SilentView : public engine::RunView
{
public:
    bool includeSubfolders() override { return true; }
    void showBusy(const std::string&, std::uint64_t) override { }
    void setStatus(const std::string&) override { }
    void setProgress(std::uint64_t) override { }
    void showIdle() override { }
};

// Busy, status and idle calls are kept as text in events, in the order the run made them, while
// progress keeps only its latest count.
class RecordingView : public engine::RunView
{
public:
    bool includeSubfolders() override { return subfolders; }
    void showBusy(const std::string& status, std::uint64_t total) override
    {
        events.push_back("busy " + status + " of " + std::to_string(total));
    }
    void setStatus(const std::string& status) override { events.push_back("status " + status); }
    void setProgress(std::uint64_t done) override { lastProgress = done; }
    void showIdle() override { events.push_back("idle"); }

    // What includeSubfolders answers, and a test changes it before the run starts.
    bool subfolders = true;
    std::uint64_t lastProgress = 0;
    std::vector<std::string> events;
};

} // namespace tessarin::testing
