// A fresh folder, removed with its contents afterwards, that the error log's folder (HOME,
// USERPROFILE) names meanwhile; afterwards the variable is as it was.
#pragma once

#include "fileio/paths.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

#include <string>

namespace tessarin::testing {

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

} // namespace tessarin::testing
