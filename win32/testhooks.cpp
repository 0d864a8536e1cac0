// The commands a window test sends to tessarin.exe (WM_COPYDATA, UTF-8 "name" or "name=value"),
// accepted only when it was started with TESSARIN_TEST_HOOKS=1. They arm the seams, call the
// port as the shared behaviour would, and read back what a person cannot see (the real code).
#include "fileio/win32.h"
#include "win32/codememo.h"
#include "win32/mainwindow.h"
#include "win32/seams.h"

namespace tessarin::win32 {

using fileio::win32::Utf8;
using fileio::win32::Wide;

namespace {

// An answer to arm: the text, or nothing (Cancel) when it is the given mark.
std::optional<std::optional<std::wstring>> OptionalWide(const std::string& value, const char* cancelMark)
{
    // The outer value is always set, which marks the answer as armed. The inner value stays empty,
    // meaning Cancel, only when the text equals the mark; with the mark "", "next-file=" arms
    // Cancel.
    std::optional<std::optional<std::wstring>> answer;
    answer.emplace();
    if (value != cancelMark)
        answer->emplace(Wide(value));
    return answer;
}

} // namespace

// With no window to reply to, nothing is sent. The reply carries the text's bytes without a
// terminating null, tagged 1, and SendMessageW waits until the test window has handled it.
void TMainForm::reply(HWND replyTo, const std::string& text)
{
    if (!replyTo)
        return;
    COPYDATASTRUCT data {};
    data.dwData = 1;
    data.cbData = static_cast<DWORD>(text.size());
    data.lpData = const_cast<char*>(text.data());
    ::SendMessageW(replyTo, WM_COPYDATA, reinterpret_cast<WPARAM>(m_window), reinterpret_cast<LPARAM>(&data));
}

LRESULT TMainForm::runTestCommand(HWND replyTo, const std::string& command)
{
    // Only the first '=' splits, so a value may itself contain '='. A command with no '=' is all
    // name with an empty value.
    const std::size_t equals = command.find('=');
    const std::string name = command.substr(0, equals);
    const std::string value = equals == std::string::npos ? std::string() : command.substr(equals + 1);
    ArmedAnswers& armed = Armed();

    if (name == "next-file") {
        // An empty value arms Cancel here, while next-code needs "<cancel>" so that an empty code
        // can still be armed.
        armed.nextFile = OptionalWide(value, "");
    } else if (name == "next-code") {
        armed.nextCode = OptionalWide(value, "<cancel>");
    } else if (name == "next-prompt") {
        // Any value other than "retry" arms Abort.
        armed.nextPrompt = value == "retry" ? fileio::PromptAnswer::Retry : fileio::PromptAnswer::Abort;
    } else if (name == "next-folder") {
        // Any value but "ok" arms a declined folder.
        armed.nextFolderAccepted = value == "ok";
    } else if (name == "record-messages") {
        armed.recordMessages = true;
    } else if (name == "messages" || name == "events") {
        // Reading a list empties it, so each reply holds only what was added since the last read,
        // one newline-ended line per entry.
        std::vector<std::string>& list = name == "messages" ? armed.messages : armed.events;
        std::string joined;
        for (const std::string& line : list)
            joined += line + "\n";
        list.clear();
        reply(replyTo, joined);
    } else if (name == "inputs") {
        const ui::WindowInputs inputs = readInputs();
        // Each flag prints as 0 or 1, and the memo text follows after the first line.
        reply(replyTo,
            "masked=" + std::to_string(codeIsMasked())
                + " alg=" + std::to_string(static_cast<int>(inputs.algorithm)) + " file="
                + std::to_string(inputs.useFileName) + " folder=" + std::to_string(inputs.useFolderName)
                + " sub=" + std::to_string(inputs.includeSubfolders) + "\n" + inputs.memoText);
    } else if (name == "caption") {
        showCaption(value);
    } else if (name == "enable") {
        setConvertEnabled(value == "1");
    } else if (name == "busy") {
        showBusy();
    } else if (name == "idle") {
        showIdle();
    } else if (name == "status") {
        showStatus(value);
    } else if (name == "progress") {
        showProgress(std::stoi(value));
    } else if (name == "help") {
        setHelpVisible(value == "1");
    } else if (name == "focus") {
        // Any value other than "help" or "restore" focuses the memo.
        setFocus(value == "help"     ? ui::FocusTarget::Help
                : value == "restore" ? ui::FocusTarget::Restore
                                     : ui::FocusTarget::Memo);
    } else if (name == "failure") {
        showFailure(value);
    } else if (name == "notice") {
        showNotice(value);
    } else if (name == "ask-code") {
        const std::optional<std::string> typed = askCodeAgain();
        reply(replyTo, typed ? *typed : std::string("<cancel>"));
        // The result tells the test whether a code was typed: 1, or 0 on Cancel, besides the reply
        // text.
        return typed ? 1 : 0;
    } else if (name == "confirm-rule") {
        // Enter confirms when the text typed equals this.
        setConfirmRule([value](const std::string& typed) { return typed == value; });
    } else if (name == "ask-prompt") {
        // No reply is sent here, so the result alone carries the answer: 1 for Retry, else 0.
        return askAbortRetry(value) == fileio::PromptAnswer::Retry ? 1 : 0;
    } else if (name == "ask-folder") {
        const std::optional<ui::FolderChoice> choice = askFolder(value);
        reply(replyTo, choice ? choice->folder : std::string("<cancel>"));
        return choice ? 1 : 0;
    } else {
        // Unknown names return 0, the same as a cancelled ask.
        return 0;
    }
    // Commands that only set or show state return 1.
    return 1;
}

} // namespace tessarin::win32
