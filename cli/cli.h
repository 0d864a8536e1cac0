// tessarin-cli as a function: the whole tool, from its arguments to its exit status, so that a test
// can run it in-process with streams of its own and a scripted console.
#pragma once

#include "cli/exitstatus.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace tessarin::cli {

class Console;

struct Streams
{
    std::istream& in; // read in binary: a code given on standard input is taken byte for byte
    std::ostream& out;
    std::ostream& err;
    Console& console; // the terminal seam: the code prompt, Abort/Retry, the interrupt
    // The file standard input was redirected from (empty when none or unknown): a code read from
    // it must not lie among the files the run rewrites.
    std::string inputPath = {};
};

// Runs tessarin-cli with its arguments (without the program's name); returns the exit status:
// kExitDone, kExitRunFailed, kExitUsage, or 128 + the signal's number after an interrupt.
int RunCli(const std::vector<std::string>& arguments, Streams& streams);

// The program on the process's own streams and console; the executable's main() calls it.
int RunCliOnSystem(const std::vector<std::string>& arguments);

#ifdef _WIN32
// The arguments of wmain (the system's UTF-16) as UTF-8, the program's name left out.
std::vector<std::string> WideArguments(int argc, wchar_t** argv);
#endif

} // namespace tessarin::cli
