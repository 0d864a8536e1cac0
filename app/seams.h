// The places where the program meets a person or the desktop outside its own windows: the
// file-open dialog, the folder dialog's modal loop, the error message box, the Abort/Retry
// prompt, the pause between retries and the desktop's opener. The shipped program always uses
// the real ones; a test arms a seam to answer in place of the person, at once.
#pragma once

#include "fileio/qz95_io.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QDialog;
class QFileDialog;
class QWidget;

namespace tessarin::app {

// ---- the file-open dialog ----

// Runs the dialog; the chosen file's full path, or nothing when the user cancels.
std::optional<QString> RunOpenDialog(QFileDialog* dialog);
// Arms the next RunOpenDialog to return fileName (std::nullopt: the user cancels) without
// showing anything.
void SetNextFileName(std::optional<QString> fileName);

// ---- the folder dialog ----

// Shows the dialog modally and returns its result (QDialog::Accepted or QDialog::Rejected).
int ExecModal(QDialog* dialog);
// Arms the next ExecModal to return answer without showing the dialog; the dialog's result() is
// that answer too.
void SetNextAnswer(int answer);

// ---- the second ask for a masked code ----

// Asks for the code once more in a small modal box; the code typed there, or nothing when the
// user cancels. Enter confirms once the field's bytes equal expectedCode.
std::optional<QString> AskCodeAgain(QWidget* parent, const QByteArray& expectedCode = {});
// Arms the next AskCodeAgain to return code (std::nullopt: the user cancels) without showing it.
void SetNextCodeAgain(std::optional<QString> code);

// ---- the error message box ----

// Shows a failure that ended what the user asked for.
void ShowErrorMessage(QWidget* parent, const QString& message);
// Shows a message that reports no failure (what a stopped run left, paths not used), in an
// information box.
void ShowNotice(QWidget* parent, const QString& message);
// Receives every message, failure or notice, in place of the box while set; an empty function
// restores the box.
using MessageSink = std::function<void(const QString& message)>;
void SetErrorMessageSink(MessageSink sink);

// ---- the Abort/Retry prompt ----

// The modal Abort/Retry box: error icon, caption "Error", centred on the screen, "&Abort" then
// "&Retry" with Retry the default; closing it counts as Abort.
fileio::PromptAnswer AskAbortRetry(const std::string& message);
// Closes the Abort/Retry box if one is shown, which answers Abort (the window closed meanwhile).
void CloseAbortRetryPrompt();
// Arms the next AskAbortRetry to return answer without showing the box.
void SetNextPromptAnswer(fileio::PromptAnswer answer);

// ---- the pause and the opener ----

// Waits for the given time while the windows keep painting; user input waits until after.
void PauseKeepingWindowsPainted(unsigned milliseconds);
// Hands a document or an address to the desktop's default handler; no shell is involved.
int OpenWithDesktop(const std::string& document, const std::string& parameters);

// Installs the prompt, the pause and the opener above into the file unit.
void InstallDesktopFunctions();

// Disarms every seam of this file (tests call it between cases).
void ResetSeams();

} // namespace tessarin::app
