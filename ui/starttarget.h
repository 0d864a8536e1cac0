// Where the window starts from when it is given paths, on its command line or dropped onto it:
// the first path, made absolute as tessarin-cli makes it, so that "Add folder name to the code"
// adds the same text to the code in both programs. A file is chosen at once; a folder is only
// offered, through the folder dialog, so that the user sees "Include subfolders" before a whole
// tree can be converted.
#pragma once

#include <string>
#include <vector>

namespace tessarin::ui {

enum class StartKind {
    Nothing, // no usable path: the window starts with nothing chosen
    File, // chosen as Select File chooses it
    Folder, // the folder dialog opens there; only its OK chooses it
};

struct StartTarget
{
    StartKind kind = StartKind::Nothing;
    std::string path; // the absolute path, links kept (UTF-8 on Windows, the bytes given on Linux)
    std::string notice; // what the user is told about the paths given; empty when nothing needs saying
};

// The first of the paths, checked and made absolute; a notice says why nothing is chosen, or that
// the other paths were not used.
StartTarget ChooseStartTarget(const std::vector<std::string>& paths);

// ---- the window program's command line ----

enum class StartRequest { Open, Help, Version, Mistake };

struct StartCommand
{
    StartRequest request = StartRequest::Open;
    std::vector<std::string> paths; // for Open
    std::string mistake; // for Mistake: what is wrong, for the terminal
};

// The words after the program's name. "--help" or "-h" and "--version" win wherever they stand
// before "--", so they can be answered before the toolkit takes its own options (and before any
// display is needed); any other word starting with "-" before "--" is a mistake, so the toolkit's
// options must have been taken out before the paths are read.
StartCommand ParseStartCommand(const std::vector<std::string>& words);

// The text "--help" prints.
std::string StartHelpText();

} // namespace tessarin::ui
