// Test support for the record accesses and the error report: a temporary folder that is also HOME
// (so the error log lands there), the prompt and pause seams recorded as one event trail, and a
// file layer whose operations can be scripted to fail.
#pragma once

#include "fileio/forwardinglayer.h"
#include "fileio/qz95_io.h"
#include "tests/support/scratch.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tessarin::testing {

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool FileExists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// A fresh folder, removed with its contents afterwards, that the error log's folder (HOME,
// USERPROFILE) points at meanwhile.
class TempHome
{
public:
    TempHome()
        : m_dir(m_scratch.path())
        , m_home(m_dir)
    {
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& dir() const { return m_dir; }
    std::string path(const std::string& name) const { return fileio::JoinPath(m_dir, name); }
    std::string logPath() const { return path(kErrorLogName); }
    std::string log() const { return ReadWholeFile(logPath()); }
    bool hasLog() const { return FileExists(logPath()); }

private:
    ScratchFolder m_scratch;
    std::string m_dir;
    HomeAt m_home;
};

// The prompt and the pause, answered at once. The trail holds one letter per event, "P" for a
// pause and "A" or "R" for a prompt answered Abort or Retry, so a test can check their order.
class Seams
{
public:
    Seams()
    {
        fileio::SetPauseFunction([this](unsigned milliseconds) {
            trail += 'P';
            pauses.push_back(milliseconds);
        });
        fileio::SetPromptFunction([this](const std::string& message) {
            messages.push_back(message);
            fileio::PromptAnswer answer = fileio::PromptAnswer::Abort;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            trail += answer == fileio::PromptAnswer::Retry ? 'R' : 'A';
            return answer;
        });
    }
    Seams(const Seams&) = delete;
    Seams& operator=(const Seams&) = delete;
    ~Seams()
    {
        fileio::SetPauseFunction(nullptr);
        fileio::SetPromptFunction(nullptr);
    }

    void answer(std::initializer_list<fileio::PromptAnswer> list) { answers.insert(answers.end(), list); }

    std::string trail;
    std::vector<unsigned> pauses;
    std::vector<std::string> messages;
    std::deque<fileio::PromptAnswer> answers; // Abort once they run out
};

enum class Op { OpenExisting, Create, Seek, Read, Write, Close, FileSize };

// The platform's layer with failures on demand: each operation first takes the next scripted status of
// its queue, then the lasting one, and only then does the real work. A scripted close still
// releases the descriptor, as close(2) does. Counts the calls and the descriptors left open.
class ScriptedLayer : public fileio::ForwardingFileLayer
{
public:
    ScriptedLayer() = default;
    ScriptedLayer(const ScriptedLayer&) = delete;
    ScriptedLayer& operator=(const ScriptedLayer&) = delete;

    void failNext(Op op, int code, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            m_queued[op].push_back(fileio::Status { code, 0 });
    }
    void failAlways(Op op, int code) { m_lasting[op] = fileio::Status { code, 0 }; }
    void stopFailing(Op op) { m_lasting.erase(op); }

    int calls(Op op) const
    {
        const auto found = m_calls.find(op);
        return found == m_calls.end() ? 0 : found->second;
    }
    int openDescriptors() const { return m_open; }

    fileio::Status openExisting(const std::string& path, fileio::NativeHandle& handle) override
    {
        if (auto scripted = take(Op::OpenExisting))
            return *scripted;
        const fileio::Status status = ForwardingFileLayer::openExisting(path, handle);
        m_open += status.ok();
        return status;
    }
    fileio::Status create(const std::string& path, fileio::NativeHandle& handle) override
    {
        if (auto scripted = take(Op::Create))
            return *scripted;
        const fileio::Status status = ForwardingFileLayer::create(path, handle);
        m_open += status.ok();
        return status;
    }
    fileio::Status seek(fileio::NativeHandle handle, std::int64_t position) override
    {
        if (auto scripted = take(Op::Seek))
            return *scripted;
        return ForwardingFileLayer::seek(handle, position);
    }
    fileio::Status read(
        fileio::NativeHandle handle, void* buffer, std::size_t size, std::size_t& got) override
    {
        if (auto scripted = take(Op::Read)) {
            // A transfer that fails part of the way has moved the file position already.
            if (partialTransfer)
                ForwardingFileLayer::read(handle, buffer, size / 2, got);
            return *scripted;
        }
        return ForwardingFileLayer::read(handle, buffer, size, got);
    }
    fileio::Status write(fileio::NativeHandle handle, const void* buffer, std::size_t size) override
    {
        if (auto scripted = take(Op::Write)) {
            if (partialTransfer)
                ForwardingFileLayer::write(handle, buffer, size / 2);
            return *scripted;
        }
        return ForwardingFileLayer::write(handle, buffer, size);
    }
    fileio::Status close(fileio::NativeHandle handle) override
    {
        --m_open;
        const fileio::Status status = ForwardingFileLayer::close(handle);
        if (auto scripted = take(Op::Close))
            return *scripted;
        return status;
    }
    fileio::Status fileSize(const std::string& path, std::int64_t& size) override
    {
        if (auto scripted = take(Op::FileSize))
            return *scripted;
        return ForwardingFileLayer::fileSize(path, size);
    }

    bool partialTransfer = false;

private:
    std::optional<fileio::Status> take(Op op)
    {
        ++m_calls[op];
        auto& queue = m_queued[op];
        if (!queue.empty()) {
            const fileio::Status status = queue.front();
            queue.pop_front();
            return status;
        }
        if (const auto lasting = m_lasting.find(op); lasting != m_lasting.end())
            return lasting->second;
        return std::nullopt;
    }

    std::map<Op, std::deque<fileio::Status>> m_queued;
    std::map<Op, fileio::Status> m_lasting;
    std::map<Op, int> m_calls;
    int m_open = 0;
    fileio::ScopedFileLayer m_installed { *this };
};

} // namespace tessarin::testing
