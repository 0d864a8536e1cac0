/*
 * Turns the window program's command-line words into a request, and the paths it is given into the
 * one target the window starts from. ParseStartCommand sorts the words into Help, Version, a
 * Mistake or Open with its paths. For Open, ChooseStartTarget resolves only the first path through
 * cli::ResolveTarget, which decides between file and folder. A UsageError from that call, and any
 * extra paths, become sentences in the target's notice.
 */
#include "ui/starttarget.h"

#include "cli/cli.h"
#include "cli/files.h"

#include <cctype>

namespace tessarin::ui {

namespace {

// Follows the resolver's reason whenever no path could be chosen.
constexpr const char* kChooseInstead = "Nothing is chosen: use Select File or Select Folder.";

// The reason starts a sentence of its own in the window.
std::string Sentence(std::string text)
{
    // Capitalises the first byte and ends the text with a full stop: "no such file" becomes "No
    // such file.", and an empty reason stays empty.
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (!text.empty() && text.back() != '.')
        text += '.';
    return text;
}

std::string NoticeOfUnusedPaths(const std::string& used, std::size_t unused)
{
    // With three paths given, unused is 2, so the text ends "the other 2 paths are not.".
    return "Tessarin starts from one file or folder at a time: '" + used + "' is used, the other "
        + (unused == 1 ? std::string("path is") : std::to_string(unused) + " paths are") + " not.";
}

void AddNotice(std::string& notice, const std::string& more)
{
    // A blank line separates a notice added after one already there, such as an unusable first
    // path followed by the unused ones.
    if (!notice.empty())
        notice += "\n\n";
    notice += more;
}

} // namespace

StartTarget ChooseStartTarget(const std::vector<std::string>& paths)
{
    StartTarget start;
    // With no paths, the target is Nothing and carries no notice.
    if (paths.empty())
        return start;
    try {
        const cli::Target target = cli::ResolveTarget(paths.front());
        start.kind = target.isFolder ? StartKind::Folder : StartKind::File;
        start.path = target.path;
    } catch (const cli::UsageError& unusable) {
        start.notice = Sentence(unusable.what()) + " " + kChooseInstead;
    }
    // The unused-paths notice is added whether or not the first path resolved.
    if (paths.size() > 1)
        AddNotice(start.notice, NoticeOfUnusedPaths(paths.front(), paths.size() - 1));
    return start;
}

StartCommand ParseStartCommand(const std::vector<std::string>& words)
{
    StartCommand command;
    bool optionsEnded = false;
    for (const std::string& word : words) {
        // A lone "-" is shorter than two characters, so it is taken as a path, as is every word
        // after "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            command.paths.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            // Help returns at once: for ["-x", "--help"] the answer is Help, not a mistake about
            // "-x".
            return { StartRequest::Help, {}, {} };
        } else if (word == "--version") {
            command.request = StartRequest::Version;
        } else if (command.mistake.empty()) {
            command.mistake = "unknown option '" + word + "'";
        }
    }
    // Version outranks a mistake found anywhere before "--": ["--version", "-x"] gives Version.
    if (command.request == StartRequest::Version)
        return { StartRequest::Version, {}, {} };
    if (!command.mistake.empty())
        return { StartRequest::Mistake, {}, command.mistake };
    return command;
}

std::string StartHelpText()
{
    return R"(Usage: tessarin [QT-OPTION]... [PATH]

Opens the Tessarin window. With a PATH, the window starts from it: a file is
chosen as Select File chooses it; a folder opens the folder dialog there, and
its OK chooses the folder. Nothing is converted until a code is typed and
Convert or Deconvert is pressed. A relative PATH is taken from the current
folder as the shell names it, links kept, as tessarin-cli takes it. Of several
paths, the first is used.

  -h, --help     show this help and exit
      --version  show the version and exit

Qt's own options, such as -style NAME and -reverse, work as in every Qt program.
)";
}

} // namespace tessarin::ui
