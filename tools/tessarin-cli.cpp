// tessarin-cli: converts and deconverts files from a terminal or a script, through the same run as
// the window, so that both give identical files.
#include "engine/conversionrun.h"
#include "fileio/qz95_io.h"
#include "tools/cli_paths.h"
#include "tools/cli_terminal.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarin::app {

namespace {

// Exit statuses as the help text lists them; an interrupt exits instead with 128 plus the signal's
// number.
constexpr int kExitDone = 0;
constexpr int kExitRunFailed = 1;
constexpr int kExitUsage = 2;

// Printed to standard output by --help; the statuses it promises are the constants above as
// returned by Run and main.
const char* const kHelp = R"(Usage: tessarin-cli convert|deconvert [OPTIONS] TARGET

Converts or deconverts TARGET in place: one file, or every file of a folder.
A file is restored only by deconverting it with the same code, algorithm and
File locking options, given for the same target.

  -a, --algorithm NAME  original, improved (the default) or exchange
      --add-file-name   add the file's name to the code
      --add-folder-name add the folder's path to the code
  -r, --recursive       include the folder's sub-folders
      --code-file FILE  take the code from FILE, every byte as it stands
                        ("-" reads standard input to its end); without it the
                        code is asked on the terminal, twice when converting
  -q, --quiet           show no progress line
  -h, --help            show this help and exit
      --version         show the version and exit

The code is never taken from the command line, where other users could read it.
A folder's path is made absolute as given, links kept, so --add-folder-name
adds the same text whichever folder the command is started from.

Exit status: 0 when every file was handled, 1 when the run stopped at an error
(the file named in the message and every file after it are left as they were),
2 for a usage error (nothing is touched).
)";

// A mistake in the command; reported with a pointer to --help, and nothing is touched.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The parsed command line; the defaults give a plain "convert TARGET": improved algorithm, nothing
// added to the code, no sub-folders, progress shown.
struct Options
{
    engine::Direction direction = engine::Direction::Convert;
    engine::Algorithm algorithm = engine::Algorithm::Improved;
    bool useFileName = false;
    bool useFolderName = false;
    bool recursive = false;
    bool quiet = false;
    // Unset means the code is asked on the terminal; "-" means standard input.
    std::optional<std::string> codeFile;
    std::string target;
};

// Values from 1000 keep the long-only options apart from every short option letter getopt_long
// returns.
enum LongOnly { kAddFileName = 1000, kAddFolderName, kCodeFile, kVersion };

engine::Algorithm ParseAlgorithm(const std::string& name)
{
    if (name == "original")
        return engine::Algorithm::Original;
    if (name == "improved")
        return engine::Algorithm::Improved;
    if (name == "exchange")
        return engine::Algorithm::Exchange;
    // Names must match exactly, in lower case.
    throw UsageError("unknown algorithm '" + name + "' (use original, improved or exchange)");
}

engine::Direction ParseCommand(const std::string& command)
{
    if (command == "convert")
        return engine::Direction::Convert;
    if (command == "deconvert")
        return engine::Direction::Deconvert;
    throw UsageError("unknown command '" + command + "' (use convert or deconvert)");
}

// Returns nothing when --help or --version was answered.
std::optional<Options> ParseOptions(int argc, char** argv)
{
    // Each long option with a short form returns that letter, so one case handles both spellings.
    static const option kLongOptions[] = {
        { "algorithm", required_argument, nullptr, 'a' },
        { "add-file-name", no_argument, nullptr, kAddFileName },
        { "add-folder-name", no_argument, nullptr, kAddFolderName },
        { "recursive", no_argument, nullptr, 'r' },
        { "code-file", required_argument, nullptr, kCodeFile },
        { "quiet", no_argument, nullptr, 'q' },
        { "help", no_argument, nullptr, 'h' },
        { "version", no_argument, nullptr, kVersion },
        { nullptr, 0, nullptr, 0 },
    };
    Options options;
    // Keeps getopt_long from printing its own messages; its errors become UsageError with the
    // pointer to --help.
    opterr = 0;
    int option = 0;
    // The leading ':' makes a missing argument return ':' instead of '?', so it is told apart from
    // an unknown option; getopt_long also permutes, so options may follow the command and the
    // target.
    while ((option = getopt_long(argc, argv, ":a:rqh", kLongOptions, nullptr)) != -1) {
        switch (option) {
        case 'a':
            options.algorithm = ParseAlgorithm(optarg);
            break;
        case kAddFileName:
            options.useFileName = true;
            break;
        case kAddFolderName:
            options.useFolderName = true;
            break;
        case 'r':
            options.recursive = true;
            break;
        case kCodeFile:
            options.codeFile = optarg;
            break;
        case 'q':
            options.quiet = true;
            break;
        case 'h':
            std::fputs(kHelp, stdout);
            return std::nullopt;
        case kVersion:
            std::printf("tessarin-cli %s\n", TESSARIN_VERSION);
            return std::nullopt;
        case ':':
            // optind is already past the option that lacked its argument, so argv[optind - 1] is
            // the word that held it.
            throw UsageError(std::string("option '") + argv[optind - 1] + "' needs an argument");
        default:
            // optopt holds the letter of an unknown short option; for an unknown long option it is
            // 0 and the whole word is quoted instead.
            if (optopt != 0)
                throw UsageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
            throw UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    // What getopt_long leaves must be, in order, the command and exactly one target.
    if (optind >= argc)
        throw UsageError("no command given (convert or deconvert)");
    options.direction = ParseCommand(argv[optind++]);
    if (optind >= argc)
        throw UsageError("no target given (a file or a folder)");
    options.target = argv[optind++];
    if (optind < argc)
        throw UsageError(std::string("more than one target given ('") + argv[optind] + "')");
    // Refused here, before TargetMask reads target[0].
    if (options.target.empty())
        throw UsageError("the target is empty");
    return options;
}

// The same device and inode mean the same file, whatever names or links lead to it.
bool SameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The mask the window's dialogs would give for the target: a file's absolute path, or a folder's
// followed by "/*.*". Checks that the target is there and is a file or a folder.
std::string TargetMask(const std::string& target, bool& isFolder)
{
    // Only a relative target needs the current folder; an absolute one is based on "/".
    const std::string current = target[0] == '/' ? std::string("/") : LogicalCurrentFolder();
    if (current.empty())
        throw UsageError(std::string("cannot tell the current folder: ") + std::strerror(errno));
    // Cleaned by text alone, with links kept as $PWD names them.
    const std::string absolute = MakeAbsolute(target, current);
    struct stat given
    {
    };
    // The target as given is checked first, so a missing one is reported under its own name.
    if (::stat(target.c_str(), &given) != 0)
        throw UsageError("cannot use '" + target + "': " + std::strerror(errno));
    struct stat cleaned
    {
    };
    // Taking ".." away by text and by the disk part ways only when a link comes before it.
    if (::stat(absolute.c_str(), &cleaned) != 0 || !SameEntry(given, cleaned))
        throw UsageError(
            "'" + target + "' passes through a symbolic link before '..'; give the path without '..'");
    // stat follows links, so a link to a folder counts as a folder and a link to a file as a file;
    // anything else, such as a device, is refused.
    isFolder = S_ISDIR(given.st_mode);
    if (isFolder)
        return FolderMask(absolute);
    if (!S_ISREG(given.st_mode))
        throw UsageError("'" + target + "' is neither a regular file nor a folder");
    return absolute;
}

// Reads to end of file in 64 KiB pieces and keeps every byte, line feeds included; a read cut
// short after an interrupt becomes a UsageError, which main reports as the interrupt.
std::string ReadAll(int fd, const std::string& name)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR && !InterruptSignal())
            continue;
        if (got < 0)
            throw UsageError("cannot read the code from " + name + ": " + std::strerror(errno));
        if (got == 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// The code file must not be one of the files the run rewrites: the code would be lost with it.
void CheckCodeFileOutsideTarget(
    const std::string& codeFile, const std::string& target, bool isFolder, bool recursive)
{
    struct stat code
    {
    };
    struct stat targetEntry
    {
    };
    // When either path cannot be stat'ed, the check is skipped and any error is left to
    // ReadCodeFile.
    if (::stat(codeFile.c_str(), &code) != 0 || ::stat(target.c_str(), &targetEntry) != 0)
        return;
    // In a folder the file counts when it lies there, or below when recursive; for one target file
    // only the same inode counts, so a hard link to the target is caught too.
    const bool inside = isFolder ? LiesInFolder(codeFile, target, recursive) : SameEntry(code, targetEntry);
    if (inside)
        throw UsageError(
            "the code file '" + codeFile + "' is among the files this run rewrites; keep it elsewhere");
}

// The file the code comes from; for standard input, the file it was redirected from, if any.
std::string CodeFilePath(const std::string& codeFile)
{
    // A named file is checked under its own name.
    if (codeFile != "-")
        return codeFile;
    struct stat input
    {
    };
    // Only a regular file on standard input can be one of the target's files; a pipe or a terminal
    // gives the empty path, which skips the check.
    if (::fstat(STDIN_FILENO, &input) != 0 || !S_ISREG(input.st_mode))
        return {};
    std::string path(PATH_MAX, '\0');
    // /proc/self/fd/0 names the file standard input is open on; readlink adds no terminator, and a
    // length that fills the buffer may be cut short, so it is refused.
    const ssize_t length = ::readlink("/proc/self/fd/0", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

std::string ReadCodeFile(const std::string& codeFile)
{
    if (codeFile == "-")
        return ReadAll(STDIN_FILENO, "standard input");
    // FileHandle owns the descriptor; opening a folder read-only can succeed, so fstat checks for
    // one before reading.
    const fileio::FileHandle file(::open(codeFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        throw UsageError("cannot open the code file '" + codeFile + "': " + std::strerror(errno));
    struct stat info
    {
    };
    if (::fstat(file.fd(), &info) == 0 && S_ISDIR(info.st_mode))
        throw UsageError("the code file '" + codeFile + "' is a folder");
    return ReadAll(file.fd(), "'" + codeFile + "'");
}

// Asks the code on the terminal with echo off; converting asks twice, so that a mistyped code
// cannot convert files that no one could then deconvert.
std::string AskCode(Terminal& terminal, engine::Direction direction)
{
    // Deconverting asks only once.
    std::optional<std::string> code = terminal.readHidden("Code: ");
    // End of input at the second prompt counts as no code at all, not as a mismatch.
    if (code && direction == engine::Direction::Convert) {
        const std::optional<std::string> again = terminal.readHidden("Code again: ");
        if (!again)
            code.reset();
        else if (*again != *code)
            throw UsageError("the two codes differ; nothing was converted");
    }
    if (!code)
        throw UsageError("no code was typed");
    return *code;
}

// What an interrupt left: the run stops before the file it was at, so that file is as it was.
int InterruptedExit(const std::string& message)
{
    std::fprintf(stderr, "tessarin-cli: interrupted; %s\n", message.c_str());
    // 128 plus the signal's number, as shells report a program ended by a signal; SIGINT, 2, gives
    // 130.
    return 128 + InterruptSignal();
}

int InterruptedRunExit(const ProgressView& view)
{
    // An empty status means the run was between files, or had not started one, when the interrupt
    // came.
    if (view.lastStatus().empty())
        return InterruptedExit("the files done before stay done, the others were left as they were");
    return InterruptedExit("stopped at \"" + view.lastStatus()
        + "\": that file and every later one were left as they were, the files before it are done");
}

int Run(int argc, char** argv)
{
    const std::optional<Options> parsed = ParseOptions(argc, argv);
    // --help or --version was answered; nothing else is done.
    if (!parsed)
        return kExitDone;
    const Options& options = *parsed;

    bool isFolder = false;
    // The target is checked before the code is asked, so a wrong path costs no typing.
    const std::string mask = TargetMask(options.target, isFolder);

    // Opened even when a code file is given, since the Abort/Retry prompt below needs it too.
    Terminal terminal;
    engine::RunSettings settings;
    settings.algorithm = options.algorithm;
    settings.useFileName = options.useFileName;
    settings.useFolderName = options.useFolderName;
    if (options.codeFile) {
        // Checked before reading; for "-" the check uses the file standard input comes from, and
        // an empty path skips it.
        if (const std::string codePath = CodeFilePath(*options.codeFile); !codePath.empty())
            CheckCodeFileOutsideTarget(codePath, options.target, isFolder, options.recursive);
        settings.code = ReadCodeFile(*options.codeFile);
    } else if (terminal.isOpen()) {
        settings.code = AskCode(terminal, options.direction);
    } else {
        throw UsageError("no code: give --code-file FILE (or - for standard input), or run on a terminal");
    }
    // An interrupt during the prompts or the reading may leave only the flag and no error, so it
    // is checked here, before any file is touched.
    if (InterruptSignal())
        return InterruptedExit("nothing was touched");
    // An empty code is accepted only when a file or folder name is added to it.
    if (settings.code.empty() && !settings.useFileName && !settings.useFolderName)
        throw UsageError("the code is empty; give a code, or --add-file-name or --add-folder-name");

    ProgressView view(options.recursive, options.quiet);
    // Pauses between retries of a locked file end early on an interrupt.
    fileio::SetPauseFunction(PauseUnlessInterrupted);
    // Without a terminal nobody can answer, so the record accesses' prompt answers Abort.
    if (terminal.isOpen())
        fileio::SetPromptFunction([&](const std::string& message) {
            // The progress line is erased first so the question starts on a clean line.
            view.clearLine();
            return terminal.askAbortRetry(message);
        });
    const engine::RunResult result = engine::ConvertFiles(mask, options.direction, settings, view);
    // Unset once the run ends, since the prompt function refers to view and terminal, which are
    // locals of Run.
    fileio::SetPromptFunction(nullptr);

    // A failure after an interrupt is reported as the interrupt, with its own status, instead of
    // the run's message.
    if (!result.ok && InterruptSignal())
        return InterruptedRunExit(view);
    if (!result.ok) {
        std::fprintf(stderr, "tessarin-cli: %s\n", result.message.c_str());
        return kExitRunFailed;
    }
    return kExitDone;
}

} // namespace

} // namespace tessarin::app

int main(int argc, char** argv)
{
    // Installed first, so an interrupt at any later step, the code prompts included, sets the flag
    // instead of ending the program.
    tessarin::app::CatchInterrupts();
    try {
        return tessarin::app::Run(argc, argv);
    } catch (const tessarin::app::UsageError& error) {
        // A UsageError that follows an interrupt, such as a read cut short, is reported as the
        // interrupt.
        if (tessarin::app::InterruptSignal())
            return tessarin::app::InterruptedExit("nothing was touched");
        std::fprintf(
            stderr, "tessarin-cli: %s\nTry 'tessarin-cli --help' for more information.\n", error.what());
        return tessarin::app::kExitUsage;
    } catch (const std::exception& error) {
        // Any other exception exits with the failed-run status and its message.
        std::fprintf(stderr, "tessarin-cli: %s\n", error.what());
        return tessarin::app::kExitRunFailed;
    }
}
