// What the main window does for the user, once for both front ends: the target held in the
// caption, the rule that enables Convert and Deconvert, the code's bytes and their second asking,
// the help, and the run through RunController. A front end forwards its events here and draws
// what the port is told.
#pragma once

#include "engine/runsettings.h"
#include "ui/mainport.h"
#include "ui/runcontroller.h"
#include "ui/starttarget.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessarin::ui {

// The two forms of the enable rule: the first (after Select File) counts only the code; the
// second (after an edit of the code, a locking box's click, the folder dialog's OK) counts the
// locking boxes too.
enum class EnableForm { CodeOnly, CodeOrLockingBoxes };
bool ConvertEnabled(EnableForm form, const std::string& caption, const WindowInputs& inputs);

// The code as the run takes it from the memo's text (UTF-8): every line break (LF, CR, CR LF,
// U+2028, U+2029) as CR LF, the rest as it stands.
std::string CodeBytes(const std::string& memoText);

// The code's bytes as the run takes them: CodeBytes in the system's code page (on Windows the ANSI
// code page, as the terminal's prompt takes a typed code). Nothing when the code holds a character
// the code page cannot hold: such a code is refused, never converted with a stand-in.
std::optional<std::string> SystemCodeBytes(const std::string& memoText);
// What the user is told about such a code.
std::string CodeNotRepresentableText();

// Enter in "Confirm the code" confirms when what is typed has the code's bytes (and is not
// empty); otherwise it starts a new line.
bool EnterConfirms(const std::string& typedText, const std::string& codeBytes);

inline constexpr const char* kCodeDiffersText
    = "The code typed again differs from the conversion code. Nothing was converted.";

class MainBehaviour
{
public:
    explicit MainBehaviour(MainPort& port);

    const std::string& caption() const { return m_caption; }
    RunController& runController() { return m_controller; }
    bool running() const { return m_controller.running(); }

    // Select File: chosen is the file's full path, or nothing when the dialog was cancelled.
    void fileChosen(const std::optional<std::string>& chosen);
    // Select Folder: the folder dialog, then the target "folder/*.*" and the second form.
    void chooseFolder();
    // Every edit of the memo and every click of a locking box.
    void codeOrLockingChanged();
    // "?" and F1 (not during a run).
    void toggleHelp();
    // Convert (after the code asked again, when masked) and Deconvert.
    void convert();
    void deconvert();
    void stop();
    // The close box: closes at once, or after the run it stops.
    void close();

    // A path given on the command line or dropped: a file is chosen as Select File chooses it, a
    // folder is offered in the folder dialog opened there (only its OK chooses it); then the
    // start's notice, if any. Nothing happens during a run.
    void startFrom(const StartTarget& start);
    bool helpVisible() const { return m_helpVisible; }
    // Called on the GUI thread after each run has ended and the window has been told (a window
    // that waits for the run, as a modal loop does, ends its wait here).
    void setRunEnded(std::function<void(const RunOutcome&)> ended) { m_runEnded = std::move(ended); }
    // Runs one of the window's handlers so that nothing it throws escapes into the toolkit's event
    // loop: the failure is shown, and a window left busy by it is idle again.
    void guarded(const std::function<void()>& handler);
    // The first of several paths, as startFrom takes it; a notice says what was not used.
    void startFromPaths(const std::vector<std::string>& paths);

private:
    void applyEnableRule(EnableForm form);
    bool codeConfirmed(const WindowInputs& inputs);
    // Shows the folder dialog at startFolder (empty: where it was); its OK chooses the folder.
    void offerFolder(const std::string& startFolder);
    // True, after saying so, when the code cannot be held by the system's code page.
    bool codeRefused(const WindowInputs& inputs);
    void run(engine::Direction direction, const WindowInputs& inputs);

    MainPort& m_port;
    RunController m_controller;
    std::string m_caption;
    bool m_helpVisible = false;
    std::function<void(const RunOutcome&)> m_runEnded;
};

} // namespace tessarin::ui
