/*
 * Turns the argument words into a ParsedCommand with no state kept between calls. Parser walks the
 * words with the cursor m_next, sets plain words aside, and looks up each option in kOptions by
 * long name or short letter. Apply then writes the option into Options. Help or version ends the
 * parse at once; otherwise takeWords requires a command and then exactly one non-empty target
 * among the plain words.
 */
#include "cli/options.h"

#include "cli/exitstatus.h"

#include <cstddef>

namespace tessarin::cli {

namespace {

enum class Flag { Algorithm, AddFileName, AddFolderName, Recursive, CodeFile, Quiet, Help, Version };

struct OptionRule
{
    const char* longName;
    char shortName; // '\0' when there is none
    bool takesValue;
    Flag flag;
};

// Long names are also matched by prefix, so a new name can make a prefix ambiguous. "--add-f"
// already fits both add-file-name and add-folder-name, while "--add-fi" and "--c" fit one.
constexpr OptionRule kOptions[] = {
    { "algorithm", 'a', true, Flag::Algorithm },
    { "add-file-name", '\0', false, Flag::AddFileName },
    { "add-folder-name", '\0', false, Flag::AddFolderName },
    { "recursive", 'r', false, Flag::Recursive },
    { "code-file", '\0', true, Flag::CodeFile },
    { "quiet", 'q', false, Flag::Quiet },
    { "help", 'h', false, Flag::Help },
    { "version", '\0', false, Flag::Version },
};

engine::Algorithm ParseAlgorithm(const std::string& name)
{
    if (name == "original")
        return engine::Algorithm::Original;
    if (name == "improved")
        return engine::Algorithm::Improved;
    if (name == "exchange")
        return engine::Algorithm::Exchange;
    throw UsageError("unknown algorithm '" + name + "' (use original, improved or exchange)");
}

engine::Direction ParseDirection(const std::string& command)
{
    if (command == "convert")
        return engine::Direction::Convert;
    if (command == "deconvert")
        return engine::Direction::Deconvert;
    throw UsageError("unknown command '" + command + "' (use convert or deconvert)");
}

// An exact name wins; otherwise a prefix must fit exactly one option.
const OptionRule& FindLongOption(const std::string& name)
{
    const OptionRule* found = nullptr;
    int matches = 0;
    for (const OptionRule& option : kOptions) {
        const std::string full = option.longName;
        if (full == name)
            return option;
        // An empty name, as in "--=x", matches no prefix, so it is reported as unknown rather than
        // ambiguous.
        if (!name.empty() && full.compare(0, name.size(), name) == 0) {
            found = &option;
            ++matches;
        }
    }
    if (matches == 0)
        throw UsageError("unknown option '--" + name + "'");
    if (matches > 1)
        throw UsageError("option '--" + name + "' is ambiguous");
    return *found;
}

const OptionRule& FindShortOption(char name)
{
    // The '\0' test stops a NUL byte in a bundle from matching an option that has no short name.
    for (const OptionRule& option : kOptions)
        if (option.shortName != '\0' && option.shortName == name)
            return option;
    throw UsageError(std::string("unknown option '-") + name + "'");
}

// Applies one option; returns the request it makes (Run for every option but help and version).
Request Apply(const OptionRule& option, const std::string& value, Options& options)
{
    // A repeated option overwrites the earlier one, so "-a original -a exchange" leaves Exchange
    // and the last --code-file wins.
    switch (option.flag) {
    case Flag::Algorithm:
        options.algorithm = ParseAlgorithm(value);
        break;
    case Flag::AddFileName:
        options.useFileName = true;
        break;
    case Flag::AddFolderName:
        options.useFolderName = true;
        break;
    case Flag::Recursive:
        options.recursive = true;
        break;
    case Flag::CodeFile:
        options.codeFile = value;
        break;
    case Flag::Quiet:
        options.quiet = true;
        break;
    case Flag::Help:
        return Request::Help;
    case Flag::Version:
        return Request::Version;
    }
    return Request::Run;
}

class Parser
{
public:
    explicit Parser(const std::vector<std::string>& arguments)
        : m_arguments(arguments)
    {
    }

    ParsedCommand parse()
    {
        ParsedCommand parsed;
        bool optionsEnded = false;
        while (m_next < m_arguments.size()) {
            const std::string& word = m_arguments[m_next++];
            // A lone "-" and any word not starting with '-' are plain words; after "--" every word
            // is, so a target named "-x" can be given as "-- -x".
            if (optionsEnded || word.size() < 2 || word[0] != '-') {
                m_words.push_back(word);
            } else if (word == "--") {
                optionsEnded = true;
            } else {
                const Request request
                    = word[1] == '-' ? longOption(word, parsed.options) : shortOptions(word, parsed.options);
                // Returning here skips the rest, so "--help --bogus" gives Help, and no command or
                // target is required.
                if (request != Request::Run) {
                    parsed.request = request;
                    return parsed;
                }
            }
        }
        takeWords(parsed.options);
        return parsed;
    }

private:
    Request longOption(const std::string& word, Options& options)
    {
        const std::string::size_type equals = word.find('=');
        // "--code-file=k.bin" gives the name "code-file" and the value "k.bin"; "--code-file="
        // gives an empty value.
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionRule& option = FindLongOption(name);
        std::string value;
        if (equals != std::string::npos) {
            if (!option.takesValue)
                throw UsageError(std::string("option '--") + option.longName + "' takes no argument");
            value = word.substr(equals + 1);
        } else if (option.takesValue) {
            // The next word is taken as the value even when it starts with '-', so "--code-file
            // -q" reads the code from "-q".
            value = takeValue(std::string("--") + option.longName);
        }
        return Apply(option, value, options);
    }

    Request shortOptions(const std::string& word, Options& options)
    {
        for (std::size_t at = 1; at < word.size(); ++at) {
            const OptionRule& option = FindShortOption(word[at]);
            std::string value;
            if (option.takesValue) {
                // The rest of the bundle is the value: "-aexchange" gives "exchange", while "-ra
                // x" sets recursive and then takes "x". Setting at to the size ends the bundle.
                value = at + 1 < word.size() ? word.substr(at + 1) : takeValue(std::string("-") + word[at]);
                at = word.size();
            }
            if (const Request request = Apply(option, value, options); request != Request::Run)
                return request;
        }
        return Request::Run;
    }

    std::string takeValue(const std::string& optionName)
    {
        if (m_next >= m_arguments.size())
            throw UsageError("option '" + optionName + "' needs an argument");
        return m_arguments[m_next++];
    }

    void takeWords(Options& options) const
    {
        if (m_words.empty())
            throw UsageError("no command given (convert or deconvert)");
        // The command is checked before the target is, so "foo" alone reports an unknown command,
        // not a missing target.
        options.direction = ParseDirection(m_words[0]);
        if (m_words.size() < 2)
            throw UsageError("no target given (a file or a folder)");
        options.target = m_words[1];
        if (m_words.size() > 2)
            throw UsageError("more than one target given ('" + m_words[2] + "')");
        if (options.target.empty())
            throw UsageError("the target is empty");
    }

    // A reference only: the argument vector must outlive the Parser, which ParseCommand ensures by
    // using it within one expression.
    const std::vector<std::string>& m_arguments;
    std::size_t m_next = 0;
    std::vector<std::string> m_words;
};

} // namespace

ParsedCommand ParseCommand(const std::vector<std::string>& arguments)
{
    return Parser(arguments).parse();
}

} // namespace tessarin::cli
