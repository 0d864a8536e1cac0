// File layers that stand in for the platform's while they live (each installs itself through
// ScopedFileLayer): one that refuses a single path, one whose failures a test scripts.
#pragma once

#include "fileio/forwardinglayer.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tessarin::testing {

// Opening `path` for reading and writing, or asking whether it may be written, fails with
// "access denied", as it would for a read-only file; the tests run as root, which opens read-only
// files anyway. Installed while it lives.
class DenyOpen : public fileio::ForwardingFileLayer
{
public:
    explicit DenyOpen(std::string path)
        : m_path(std::move(path))
    {
    }
    fileio::Status openExisting(const std::string& path, fileio::NativeHandle& handle) override
    {
        if (path == m_path) {
            handle = fileio::NativeHandle::None;
            return denied();
        }
        return ForwardingFileLayer::openExisting(path, handle);
    }
    fileio::Status mayWrite(const std::string& path) override
    {
        return path == m_path ? denied() : ForwardingFileLayer::mayWrite(path);
    }
    static fileio::Status denied()
    {
        return fileio::Status::of(fileio::Failure::AccessDenied, fileio::Access::Reading);
    }

private:
    std::string m_path;
    fileio::ScopedFileLayer m_installed { *this };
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
    // A read access opens the file read-only: the same step as far as the script goes.
    fileio::Status openForReading(const std::string& path, fileio::NativeHandle& handle) override
    {
        if (auto scripted = take(Op::OpenExisting))
            return *scripted;
        const fileio::Status status = ForwardingFileLayer::openForReading(path, handle);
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
        --m_open; // the run closes the files it replaced on threads of its own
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
        const std::lock_guard<std::mutex> guard(m_mutex);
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
    std::atomic<int> m_open { 0 };
    std::mutex m_mutex; // guards the counts and the scripts: more than one thread calls
    fileio::ScopedFileLayer m_installed { *this };
};

// Calls an action, once, when the run opens a file whose path ends in a given name to read it (an
// original is only ever read: its copy is what gets written). Installed while it lives.
class OnOpen : public fileio::ForwardingFileLayer
{
public:
    OnOpen(std::string name, std::function<void()> action)
        : m_name(std::move(name))
        , m_action(std::move(action))
    {
    }
    fileio::Status openForReading(const std::string& path, fileio::NativeHandle& handle) override
    {
        if (!m_done && path.size() >= m_name.size()
            && path.compare(path.size() - m_name.size(), m_name.size(), m_name) == 0) {
            m_done = true;
            m_action();
        }
        return ForwardingFileLayer::openForReading(path, handle);
    }

private:
    std::string m_name;
    std::function<void()> m_action;
    std::atomic<bool> m_done { false };
    fileio::ScopedFileLayer m_installed { *this };
};

} // namespace tessarin::testing
