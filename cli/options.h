// The command line of tessarin-cli, parsed without global state so that the tool can run more
// than once in a process.
#pragma once

#include "engine/conversionrun.h"

#include <optional>
#include <string>
#include <vector>

namespace tessarin::cli {

struct Options
{
    engine::Direction direction = engine::Direction::Convert;
    engine::Algorithm algorithm = engine::Algorithm::Improved;
    bool useFileName = false;
    bool useFolderName = false;
    bool recursive = false;
    bool quiet = false;
    std::optional<std::string> codeFile;
    std::string target;
};

enum class Request { Run, Help, Version };

struct ParsedCommand
{
    Request request = Request::Run;
    Options options; // meaningful for Request::Run
};

// GNU-style: options anywhere among the words, short ones bundled ("-rq", "-aexchange"), long ones
// as "--name value" or "--name=value" and shortened while unambiguous, "--" ending the options.
// Throws UsageError for a mistake.
ParsedCommand ParseCommand(const std::vector<std::string>& arguments);

} // namespace tessarin::cli
