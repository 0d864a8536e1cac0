// tessarin-cli: converts and deconverts files from a terminal or a script, through the same run as
// the window, so that both give identical files.
#include "cli/cli.h"

#include "cli/console.h"
#include "cli/files.h"
#include "cli/options.h"
#include "engine/conversionrun.h"
#include "engine/runrules.h"
#include "fileio/errorreport.h"
#include "fileio/records.h"

#include <optional>
#include <string>

namespace tessarin::cli {

namespace {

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

// The record accesses' prompt and pause answer through this console for as long as it lives;
// afterwards they are as they were before, so that the tool can run again in the same process.
class RecordAccessSeams
{
public:
    RecordAccessSeams(Console& console, ProgressView& view)
    {
        fileio::SetPauseFunction([&console](unsigned ms) { PauseUnlessInterrupted(console, ms); });
        // Without a terminal nobody can answer, so the prompt answers Abort.
        if (console.canAsk())
            fileio::SetPromptFunction([&console, &view](const std::string& message) {
                view.clearLine();
                return AskAbortRetry(console, message);
            });
    }
    RecordAccessSeams(const RecordAccessSeams&) = delete;
    RecordAccessSeams& operator=(const RecordAccessSeams&) = delete;
    ~RecordAccessSeams()
    {
        fileio::SetPromptFunction(nullptr);
        fileio::SetPauseFunction(nullptr);
    }
};

// Standard input to its very end, in the bytes it holds.
std::string ReadAll(std::istream& in)
{
    std::string bytes;
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
        throw UsageError("cannot read the code from standard input");
    return bytes;
}

// Asks the code on the terminal with echo off; converting asks twice, so that a mistyped code
// cannot convert files that no one could then deconvert.
std::string AskCode(Console& console, engine::Direction direction)
{
    std::optional<std::string> code = console.readHidden("Code: ");
    if (code && direction == engine::Direction::Convert) {
        const std::optional<std::string> again = console.readHidden("Code again: ");
        if (!again)
            code.reset();
        else if (*again != *code)
            throw UsageError("the two codes differ; nothing was converted");
    }
    if (!code)
        throw UsageError("no code was typed");
    return *code;
}

class Tool
{
public:
    explicit Tool(Streams& streams)
        : m_streams(streams)
    {
    }

    int run(const std::vector<std::string>& arguments)
    {
        try {
            return runChecked(arguments);
        } catch (const UsageError& error) {
            if (interrupted())
                return interruptedExit("nothing was touched");
            m_streams.err << "tessarin-cli: " << error.what()
                          << "\nTry 'tessarin-cli --help' for more information.\n";
            return kExitUsage;
        } catch (const std::exception& error) {
            m_streams.err << "tessarin-cli: " << error.what() << "\n";
            return kExitRunFailed;
        }
    }

private:
    int runChecked(const std::vector<std::string>& arguments)
    {
        const ParsedCommand parsed = ParseCommand(arguments);
        if (parsed.request == Request::Help) {
            m_streams.out << kHelp << std::flush;
            return kExitDone;
        }
        if (parsed.request == Request::Version) {
            m_streams.out << "tessarin-cli " << TESSARIN_VERSION << "\n" << std::flush;
            return kExitDone;
        }
        const Options& options = parsed.options;
        const Target target = ResolveTarget(options.target);

        engine::RunSettings settings;
        settings.algorithm = options.algorithm;
        settings.useFileName = options.useFileName;
        settings.useFolderName = options.useFolderName;
        settings.code = readCode(options, target);
        if (interrupted())
            return interruptedExit("nothing was touched");
        if (engine::KeyIsEmpty(settings))
            throw UsageError("the code is empty; give a code, or --add-file-name or --add-folder-name");

        ProgressView view(m_streams.console, m_streams.err, options.recursive, options.quiet);
        engine::RunResult result;
        {
            const RecordAccessSeams seams(m_streams.console, view);
            result = engine::ConvertFiles(target.mask, options.direction, settings, view);
        }
        for (const std::string& note : result.notes)
            m_streams.err << "tessarin-cli: " << note << "\n";
        if (!result.ok && interrupted())
            return interruptedRunExit(view);
        if (!result.ok) {
            m_streams.err << "tessarin-cli: " << result.message << "\n";
            return kExitRunFailed;
        }
        return kExitDone;
    }

    std::string readCode(const Options& options, const Target& target)
    {
        if (!options.codeFile) {
            if (!m_streams.console.canAsk())
                throw UsageError(
                    "no code: give --code-file FILE (or - for standard input), or run on a terminal");
            return AskCode(m_streams.console, options.direction);
        }
        const bool fromInput = *options.codeFile == "-";
        // The code file must not be one of the files the run rewrites: the code would be lost with it.
        const std::string codePath = fromInput ? m_streams.inputPath : *options.codeFile;
        if (!codePath.empty()
            && AmongRewrittenFiles(codePath, options.target, target.isFolder, options.recursive))
            throw UsageError(
                "the code file '" + codePath + "' is among the files this run rewrites; keep it elsewhere");
        return fromInput ? ReadAll(m_streams.in) : ReadCodeFile(*options.codeFile);
    }

    bool interrupted() const { return m_streams.console.interruptSignal() != 0; }

    // What an interrupt left: the run stops before the file it was at, so that file is as it was.
    int interruptedExit(const std::string& message)
    {
        m_streams.err << "tessarin-cli: interrupted; " << message << "\n" << std::flush;
        return 128 + m_streams.console.interruptSignal();
    }

    int interruptedRunExit(const ProgressView& view)
    {
        if (view.lastStatus().empty())
            return interruptedExit("the files done before stay done, the others were left as they were");
        return interruptedExit("stopped at \"" + view.lastStatus()
            + "\": that file and every later one were left as they were, the files before it are done");
    }

    Streams& m_streams;
};

} // namespace

int RunCli(const std::vector<std::string>& arguments, Streams& streams)
{
    const int status = Tool(streams).run(arguments);
    streams.out.flush();
    streams.err.flush();
    return status;
}

} // namespace tessarin::cli
