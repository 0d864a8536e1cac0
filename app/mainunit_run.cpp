// The run seen in the main window: the busy and idle looks the run's controller asks for, the
// status line and the bar.
#include "app/codememo.h"
#include "app/looks.h"
#include "app/mainunit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>

namespace tessarin::app {

namespace {

// The progress bar counts in thousandths of the whole run.
constexpr int kProgressSteps = 1000;

} // namespace

void TMainForm::showBusy()
{
    m_focusBeforeRun = QApplication::focusWidget();
    m_running = true;
    QCoreApplication::instance()->installEventFilter(this);
    setCursor(Qt::WaitCursor);
    CodeProgress->setRange(0, kProgressSteps);
    CodeProgress->setValue(0);
    CodeProgress->show();
    Label1->show();
    for (QWidget* button : { OpenBtn, DirSelectBtn, ConvBtn, DeConvBtn, ExitBtn })
        button->hide();
    StopBtn->setEnabled(true);
    StopBtn->show();
    StopBtn->setFocus();
}

void TMainForm::showStatus(const std::string& status)
{
    // The status line ends before "?". A long path loses middle folders, never its file name nor
    // the counts after it.
    const QString text = QString::fromStdString(status);
    const int room = SpeedButton1->x() - 8 - Label1->x();
    const QFontMetrics metrics = Label1->fontMetrics();
    const qsizetype pathStart = text.indexOf(QLatin1Char('/'));
    QString shown = text;
    if (pathStart >= 0 && metrics.horizontalAdvance(text) > room) {
        qsizetype pathEnd = text.lastIndexOf(QStringLiteral(" \u2014 "));
        if (pathEnd < pathStart)
            pathEnd = text.size();
        const QString lead = text.left(pathStart);
        const QString tail = text.mid(pathEnd);
        shown = lead
            + ElidePathMiddle(text.mid(pathStart, pathEnd - pathStart), metrics,
                room - metrics.horizontalAdvance(lead) - metrics.horizontalAdvance(tail))
            + tail;
    }
    Label1->setText(shown);
    Label1->setToolTip(text);
    Label1->adjustSize();
}

void TMainForm::showProgress(int thousandths)
{
    CodeProgress->setValue(std::clamp(thousandths, 0, kProgressSteps));
}

void TMainForm::showIdle()
{
    CodeProgress->hide();
    Label1->hide();
    StopBtn->hide();
    for (QWidget* button : { OpenBtn, DirSelectBtn, ConvBtn, DeConvBtn, ExitBtn })
        button->show();
    unsetCursor();
    if (m_running) {
        // Clicks and keys queued while the run worked are dropped, not delivered late: a click
        // where the hidden Convert was would land on the shown one and convert everything again.
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(this);
        m_running = false;
    }
}

void TMainForm::giveFocusBack(QWidget* widget, bool optionsToo)
{
    const bool option
        = !optionsToo && (qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget));
    if (widget && widget->window() == this && widget->isVisible() && widget->isEnabled() && !option
        && widget->focusPolicy() != Qt::NoFocus)
        widget->setFocus();
    else
        CodeMemo->setFocus();
}

} // namespace tessarin::app
