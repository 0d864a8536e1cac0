/*
 * Turns the front end's events into decisions about the target, the enabling of Convert and
 * Deconvert, the code and the run, talking to the window only through MainPort. The target lives
 * in m_caption and is set by a file choice or by the folder dialog's OK. The enable rule re-reads
 * the window's inputs on every call. Convert and Deconvert each take one snapshot of the inputs:
 * the code must fit the system code page, and Convert may also ask for it a second time. Only then
 * does run() hand a RunRequest to the RunController, whose end is passed on to m_runEnded.
 */
#include "ui/mainbehaviour.h"

#include "engine/runrules.h"
#include "fileio/codepage.h"
#include "ui/starttarget.h"
#include "ui/windowtexts.h"

namespace tessarin::ui {

namespace {

#ifdef _WIN32
// Passed to engine::FolderTarget, which builds a folder's caption from the folder and this
// separator.
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// U+2028 LINE SEPARATOR and U+2029 PARAGRAPH SEPARATOR in UTF-8: the breaks a rich edit makes.
bool IsUnicodeBreakAt(const std::string& text, std::size_t at)
{
    // The first test makes sure the three bytes exist. For "a\xE2\x80\xA8" and at = 1, 3 < 4
    // holds, and the bytes E2 80 A8 match.
    return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2
        && static_cast<unsigned char>(text[at + 1]) == 0x80
        && (static_cast<unsigned char>(text[at + 2]) == 0xA8
            || static_cast<unsigned char>(text[at + 2]) == 0xA9);
}

} // namespace

bool ConvertEnabled(EnableForm form, const std::string& caption, const WindowInputs& inputs)
{
    // With no target there is nothing to convert, so no code or locking box can enable the
    // buttons.
    if (caption.empty())
        return false;
    const bool code = !inputs.memoText.empty();
    if (form == EnableForm::CodeOnly)
        return code;
    // In the second form a locking box alone enables the buttons, because it adds a name to the
    // code even when the memo is empty.
    return code || inputs.useFileName || inputs.useFolderName;
}

std::string CodeBytes(const std::string& memoText)
{
    std::string code;
    // Leaves room for breaks that grow from one byte to two. The string still grows if the text
    // holds more.
    code.reserve(memoText.size() + memoText.size() / 8);
    for (std::size_t i = 0; i < memoText.size(); ++i) {
        const char ch = memoText[i];
        if (ch == '\n') {
            code += "\r\n";
        } else if (ch == '\r') {
            // A CR followed by LF gives one CR LF, not two. For "a\r\nb", i = 1 emits CR LF and
            // skips the LF at 2.
            code += "\r\n";
            if (i + 1 < memoText.size() && memoText[i + 1] == '\n')
                ++i;
        } else if (IsUnicodeBreakAt(memoText, i)) {
            code += "\r\n";
            // Three bytes become two. Adding 2 here and the loop's ++i steps past all three bytes.
            i += 2;
        } else {
            // Every other byte, including the bytes of other multi-byte UTF-8 characters, is
            // copied unchanged.
            code += ch;
        }
    }
    return code;
}

std::optional<std::string> SystemCodeBytes(const std::string& memoText)
{
    return fileio::InSystemCodePage(CodeBytes(memoText));
}

std::string CodeNotRepresentableText()
{
    return "The code holds a character that this system's code page ("
        + std::to_string(fileio::SystemCodePage())
        + ") cannot represent, so it cannot be a code here. Nothing was converted.";
}

bool EnterConfirms(const std::string& typedText, const std::string& codeBytes)
{
    // Both sides are compared as normalised bytes, so a break typed as LF matches one stored as CR
    // LF. Empty typed text never confirms.
    return !typedText.empty() && CodeBytes(typedText) == codeBytes;
}

// m_port is declared before m_controller, so the port reference is set before the controller that
// shares it.
MainBehaviour::MainBehaviour(MainPort& port)
    : m_port(port)
    , m_controller(port)
{
}

void MainBehaviour::fileChosen(const std::optional<std::string>& chosen)
{
    // A cancelled dialog keeps the old caption, but the rule is still applied.
    if (chosen) {
        m_caption = *chosen;
        m_port.showCaption(m_caption);
    }
    applyEnableRule(EnableForm::CodeOnly);
}

void MainBehaviour::chooseFolder()
{
    offerFolder(std::string());
}

void MainBehaviour::offerFolder(const std::string& startFolder)
{
    const std::optional<FolderChoice> choice = m_port.askFolder(startFolder);
    // Cancel leaves the caption and the buttons' state as they were.
    if (!choice)
        return;
    m_caption = engine::FolderTarget(choice->folder, kSeparator);
    m_port.showCaption(m_caption);
    // A code typed before the folder was chosen counts at once.
    applyEnableRule(EnableForm::CodeOrLockingBoxes);
}

void MainBehaviour::codeOrLockingChanged()
{
    applyEnableRule(EnableForm::CodeOrLockingBoxes);
}

void MainBehaviour::toggleHelp()
{
    // The help cannot be toggled while a run holds the window busy.
    if (running())
        return;
    m_helpVisible = !m_helpVisible;
    m_port.setHelpVisible(m_helpVisible);
    m_port.setFocus(m_helpVisible ? FocusTarget::Help : FocusTarget::Restore);
}

void MainBehaviour::convert()
{
    if (running())
        return;
    // One snapshot serves the checks and the run, so both see the same code.
    const WindowInputs inputs = m_port.readInputs();
    // Refused before it is asked for again: typing it twice would not make it a code.
    if (codeRefused(inputs) || !codeConfirmed(inputs))
        return;
    run(engine::Direction::Convert, inputs);
}

void MainBehaviour::deconvert()
{
    if (running())
        return;
    const WindowInputs inputs = m_port.readInputs();
    if (codeRefused(inputs))
        return;
    // Deconvert never asks for the code a second time.
    run(engine::Direction::Deconvert, inputs);
}

void MainBehaviour::stop()
{
    m_controller.stop();
}

void MainBehaviour::close()
{
    m_controller.stopAndClose();
}

void MainBehaviour::startFrom(const StartTarget& start)
{
    if (running())
        return;
    switch (start.kind) {
    case StartKind::File:
        fileChosen(start.path);
        break;
    case StartKind::Folder:
        offerFolder(start.path);
        break;
    case StartKind::Nothing:
        break;
    }
    // The notice is shown after the file or folder is handled, and also when nothing was chosen.
    if (!start.notice.empty())
        m_port.showNotice(start.notice);
}

void MainBehaviour::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        // Only an idle window is reset: a run that did start keeps its busy look until the
        // controller ends it.
        if (!running())
            m_port.showIdle();
        m_port.showFailure(FailureText(std::current_exception()));
    }
}

void MainBehaviour::applyEnableRule(EnableForm form)
{
    // The inputs are read afresh, so the rule sees the memo and boxes as they stand now.
    m_port.setConvertEnabled(ConvertEnabled(form, m_caption, m_port.readInputs()));
}

bool MainBehaviour::codeConfirmed(const WindowInputs& inputs)
{
    // Only a code nobody could read is asked for again; locking options alone need no code.
    if (!m_port.codeIsMasked() || inputs.memoText.empty())
        return true;
    const std::optional<std::string> again = m_port.askCodeAgain();
    if (!again)
        return false;
    // Comparing normalised bytes ignores differences in the kind of line break used.
    if (CodeBytes(*again) != CodeBytes(inputs.memoText)) {
        m_port.showFailure(kCodeDiffersText);
        return false;
    }
    return true;
}

bool MainBehaviour::codeRefused(const WindowInputs& inputs)
{
    // An empty optional means some character has no byte in the code page.
    if (SystemCodeBytes(inputs.memoText))
        return false;
    m_port.showFailure(CodeNotRepresentableText());
    return true;
}

void MainBehaviour::run(engine::Direction direction, const WindowInputs& inputs)
{
    RunRequest request;
    request.maskPath = m_caption;
    request.direction = direction;
    // codeRefused has already accepted these same inputs on both paths into run(), so the empty
    // fallback is not taken there.
    request.settings.code = SystemCodeBytes(inputs.memoText).value_or(std::string());
    request.settings.algorithm = inputs.algorithm;
    request.settings.useFileName = inputs.useFileName;
    request.settings.useFolderName = inputs.useFolderName;
    request.includeSubfolders = inputs.includeSubfolders;
    // The callback runs when the controller finishes the run; no m_runEnded set means nothing is
    // called.
    m_controller.start(std::move(request), [this](const RunOutcome& outcome) {
        if (m_runEnded)
            m_runEnded(outcome);
    });
}

void MainBehaviour::startFromPaths(const std::vector<std::string>& paths)
{
    // ChooseStartTarget picks the target and any notice from the paths; startFrom checks for a run
    // once more.
    if (!running())
        startFrom(ChooseStartTarget(paths));
}

} // namespace tessarin::ui
