// The run seen in the main window: the hand-over to the engine, the busy and idle looks, and the
// paint events let through while a run keeps the one thread busy.
#include "app/codememo.h"
#include "app/dirsel.h"
#include "app/looks.h"
#include "app/mainunit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStringList>
#include <QToolButton>
#include <algorithm>

namespace tessarin::app {

namespace {

// The progress bar counts in thousandths, so files of any size fit its int range.
constexpr int kProgressSteps = 1000;
// How long a run may keep the window from painting.
constexpr qint64 kPaintInterval = 50;

} // namespace

void TMainForm::ConvertFiles(const QString& maskPath, engine::Direction direction)
{
    if (m_running)
        return;
    engine::RunSettings settings;
    settings.code = CodeBytes(CodeMemo->code()).toStdString();
    settings.algorithm = static_cast<engine::Algorithm>(convAlgIndex());
    settings.useFileName = UseFileName->isChecked();
    settings.useFolderName = UseFolderName->isChecked();

    engine::RunResult result;
    {
        startRun();
        const auto finished = qScopeGuard([this] { finishRun(); });
        result = engine::ConvertFiles(QFile::encodeName(maskPath).toStdString(), direction, settings, *this);
    }
    // Files the run found and left alone are told after the run, with its failure if it failed.
    QStringList told;
    if (!result.ok)
        told << QString::fromStdString(result.message);
    for (const std::string& note : result.notes)
        told << QString::fromStdString(note);
    if (!result.ok)
        showIdle();
    if (!told.isEmpty())
        showFailure(told.join(QLatin1Char('\n')));
}

void TMainForm::startRun()
{
    m_running = true;
    QCoreApplication::instance()->installEventFilter(this);
}

void TMainForm::finishRun()
{
    // Clicks and keys given while the run worked were held back, not refused: delivered now, a
    // click where the hidden Convert was would land on the shown one and convert everything again.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
    m_running = false;
}

bool TMainForm::includeSubfolders()
{
    return !m_dirSelect || m_dirSelect->CheckBox1->checkState() == Qt::Checked;
}

void TMainForm::showBusy(const std::string& status, std::uint64_t totalBytes)
{
    setCursor(Qt::WaitCursor);
    m_totalBytes = totalBytes;
    CodeProgress->setRange(0, kProgressSteps);
    CodeProgress->setValue(0);
    CodeProgress->show();
    showStatus(status);
    Label1->show();
    for (QWidget* button : { OpenBtn, DirSelectBtn, ConvBtn, DeConvBtn, ExitBtn })
        button->hide();
    repaint();
    letWindowPaint(true);
}

void TMainForm::setStatus(const std::string& status)
{
    showStatus(status);
    Label1->repaint();
    letWindowPaint(false);
}

void TMainForm::setProgress(std::uint64_t doneBytes)
{
    int steps = 0;
    if (m_totalBytes > 0) {
        const double share
            = static_cast<double>(std::min(doneBytes, m_totalBytes)) / static_cast<double>(m_totalBytes);
        steps = static_cast<int>(share * kProgressSteps);
    }
    CodeProgress->setValue(steps);
    letWindowPaint(false);
}

void TMainForm::showStatus(const std::string& status)
{
    // The status line ends before "?"; a path too long for it loses middle folders, never its
    // file name.
    const QString text = QString::fromStdString(status);
    const int room = SpeedButton1->x() - 8 - Label1->x();
    const qsizetype pathStart = text.indexOf(QLatin1Char('/'));
    QString shown = text;
    if (pathStart >= 0 && Label1->fontMetrics().horizontalAdvance(text) > room) {
        const QString lead = text.left(pathStart);
        shown = lead
            + ElidePathMiddle(text.mid(pathStart), Label1->fontMetrics(),
                room - Label1->fontMetrics().horizontalAdvance(lead));
    }
    Label1->setText(shown);
    Label1->adjustSize();
}

void TMainForm::showIdle()
{
    CodeProgress->hide();
    Label1->hide();
    for (QWidget* button : { OpenBtn, DirSelectBtn, ConvBtn, DeConvBtn, ExitBtn })
        button->show();
    unsetCursor();
}

void TMainForm::letWindowPaint(bool now)
{
    if (!now && m_sincePaint.isValid() && m_sincePaint.elapsed() < kPaintInterval)
        return;
    // Paint and window-manager events only: a click or key pressed now waits until the run ends.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_sincePaint.restart();
}

} // namespace tessarin::app
