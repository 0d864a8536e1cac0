// tessarin-cli's entry point; the tool itself is RunCli (cli/cli.h).
#include "cli/cli.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    return tessarin::cli::RunCliOnSystem(tessarin::cli::WideArguments(argc, argv));
}
#else
int main(int argc, char** argv)
{
    return tessarin::cli::RunCliOnSystem(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
