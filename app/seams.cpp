#include "app/seams.h"

#include "app/codeconfirm.h"
#include "app/codememo.h"
#include "app/glyphs.h"
#include "app/lightpalette.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <utility>

namespace tessarin::app {

namespace {

// Each armed answer is used once, so a test that forgets one sees the real dialog rather than a
// stale answer meant for an earlier step.
std::optional<std::optional<QString>> g_nextFileName;
std::optional<int> g_nextAnswer;
std::optional<std::optional<QString>> g_nextCodeAgain;
std::optional<fileio::PromptAnswer> g_nextPromptAnswer;
MessageSink g_messageSink;
// The Abort/Retry box while it is shown.
QPointer<QMessageBox> g_promptBox;

// A message box in the program's own light look, its button with the program's own glyph, whatever
// the desktop's theme.
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& message)
{
    QMessageBox box(icon, QStringLiteral("Tessarin"), message, QMessageBox::NoButton, parent);
    UseLightPalette(&box, false);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    ok->setIcon(Glyph(GlyphKind::Ok));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

template <typename T> std::optional<T> TakeArmed(std::optional<T>& armed)
{
    return std::exchange(armed, std::nullopt);
}

} // namespace

std::optional<QString> RunOpenDialog(QFileDialog* dialog)
{
    if (auto armed = TakeArmed(g_nextFileName))
        return *armed;
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    // The dialog object lives on between uses: it offers this name again next time.
    dialog->selectFile(chosen.first());
    return chosen.first();
}

void SetNextFileName(std::optional<QString> fileName)
{
    g_nextFileName = std::move(fileName);
}

int ExecModal(QDialog* dialog)
{
    if (auto armed = TakeArmed(g_nextAnswer)) {
        dialog->setResult(*armed);
        return *armed;
    }
    return dialog->exec();
}

void SetNextAnswer(int answer)
{
    g_nextAnswer = answer;
}

std::optional<QString> AskCodeAgain(QWidget* parent, const QByteArray& expectedCode)
{
    if (auto armed = TakeArmed(g_nextCodeAgain))
        return *armed;
    TCodeConfirm box(parent, expectedCode);
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.CodeField->code();
}

void SetNextCodeAgain(std::optional<QString> code)
{
    g_nextCodeAgain = std::move(code);
}

void ShowErrorMessage(QWidget* parent, const QString& message)
{
    if (g_messageSink) {
        g_messageSink(message);
        return;
    }
    ShowMessageBox(parent, QMessageBox::Critical, message);
}

void ShowNotice(QWidget* parent, const QString& message)
{
    if (g_messageSink) {
        g_messageSink(message);
        return;
    }
    ShowMessageBox(parent, QMessageBox::Information, message);
}

void SetErrorMessageSink(MessageSink sink)
{
    g_messageSink = std::move(sink);
}

fileio::PromptAnswer AskAbortRetry(const std::string& message)
{
    if (auto armed = TakeArmed(g_nextPromptAnswer))
        return *armed;
    // No parent: the box is centred on the screen, whichever window the run belongs to.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QString::fromStdString(message));
    UseLightPalette(&box, false);
    // Both buttons in one role keep the order Abort, Retry whatever the desktop's button layout.
    QPushButton* abort = box.addButton(QStringLiteral("&Abort"), QMessageBox::ActionRole);
    QPushButton* retry = box.addButton(QStringLiteral("&Retry"), QMessageBox::ActionRole);
    abort->setIcon(Glyph(GlyphKind::Cancel));
    retry->setIcon(Glyph(GlyphKind::Retry));
    box.setDefaultButton(retry);
    box.setEscapeButton(abort);
    g_promptBox = &box;
    box.exec();
    g_promptBox = nullptr;
    return box.clickedButton() == retry ? fileio::PromptAnswer::Retry : fileio::PromptAnswer::Abort;
}

void CloseAbortRetryPrompt()
{
    if (g_promptBox)
        g_promptBox->close();
}

void SetNextPromptAnswer(fileio::PromptAnswer answer)
{
    g_nextPromptAnswer = answer;
}

void PauseKeepingWindowsPainted(unsigned milliseconds)
{
    constexpr qint64 kSlice = 20;
    QElapsedTimer clock;
    clock.start();
    for (qint64 left = milliseconds; left > 0; left = milliseconds - clock.elapsed()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(static_cast<unsigned long>(std::min(left, kSlice)));
    }
}

int OpenWithDesktop(const std::string& document, const std::string& /*parameters*/)
{
    const QString text = QString::fromStdString(document);
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        url = QUrl::fromLocalFile(text);
    return QDesktopServices::openUrl(url) ? 1 : 0;
}

void InstallDesktopFunctions()
{
    fileio::SetPromptFunction(AskAbortRetry);
    fileio::SetPauseFunction(PauseKeepingWindowsPainted);
    fileio::SetShellOpenFunction(OpenWithDesktop);
}

void ResetSeams()
{
    g_nextFileName.reset();
    g_nextAnswer.reset();
    g_nextCodeAgain.reset();
    g_nextPromptAnswer.reset();
    g_messageSink = nullptr;
}

} // namespace tessarin::app
