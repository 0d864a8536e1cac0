// Stand-ins the tests of every layer share: a file layer that refuses to open one path, and a
// run view that shows nothing.
#pragma once

#include "engine/conversionrun.h"
#include "fileio/forwardinglayer.h"

#include <string>

namespace tessarin::testing {

// Opening `path` for reading and writing fails with "access denied", as it would for a read-only
// file; the tests run as root, which opens read-only files anyway. Installed while it lives.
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
    static fileio::Status denied()
    {
        return fileio::Status::of(fileio::Failure::AccessDenied, fileio::Access::Reading);
    }

private:
    std::string m_path;
    fileio::ScopedFileLayer m_installed { *this };
};

class SilentView : public engine::RunView
{
public:
    bool includeSubfolders() override { return true; }
    void showBusy(const std::string&, std::uint64_t) override { }
    void setStatus(const std::string&) override { }
    void setProgress(std::uint64_t) override { }
    void showIdle() override { }
};

} // namespace tessarin::testing
