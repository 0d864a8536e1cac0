// Stand-ins the tests of every layer share: a file layer that refuses to open one path, and a
// run view that shows nothing.
#pragma once

#include "engine/conversionrun.h"
#include "fileio/filelayer.h"

#include <cerrno>
#include <string>

namespace tessarin::testing {

// Opening `path` for reading and writing fails with "access denied", as it would for a read-only
// file; the tests run as root, which opens read-only files anyway.
class DenyOpen : public fileio::FileLayer
{
public:
    explicit DenyOpen(std::string path)
        : m_path(std::move(path))
    {
        fileio::SetFileLayer(this);
    }
    ~DenyOpen() override { fileio::SetFileLayer(nullptr); }
    fileio::Status openExisting(const std::string& path, int& fd) override
    {
        if (path == m_path) {
            fd = -1;
            return fileio::Status::fromErrno(EACCES, fileio::Access::Reading);
        }
        return FileLayer::openExisting(path, fd);
    }

private:
    std::string m_path;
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
