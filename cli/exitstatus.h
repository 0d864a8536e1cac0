// The exit statuses of tessarin-cli and the mistake that ends it with a usage status, apart from
// the tool itself (cli/cli.h) so that its parts can throw one without taking in the whole tool.
#pragma once

#include <stdexcept>

namespace tessarin::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitRunFailed = 1;
inline constexpr int kExitUsage = 2;

// A mistake in the command or its input, found before anything is touched: reported with a
// pointer to --help, exit status 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace tessarin::cli
