// Input routed in the main window: nothing reaches it while a run works, Enter and Escape press
// the command buttons, and the about panel's link reacts to the mouse.
#include "app/codememo.h"
#include "app/mainunit.h"

#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <utility>

namespace tessarin::app {

namespace {

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool IsMouseEvent(QEvent::Type type)
{
    return type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick;
}

} // namespace

bool TMainForm::handleCommandKey(const QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool escape = event->key() == Qt::Key_Escape;
    if (!enter && !escape)
        return false;
    // The memo and the help box are multi-line edits: they keep both keys to themselves.
    QWidget* focus = focusWidget();
    if (focus == CodeMemo || focus == RichEdit1)
        return true;
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return true;
    QPushButton* button = ConvBtn;
    if (escape)
        button = DeConvBtn;
    else if (auto* focusedButton = qobject_cast<QPushButton*>(focus))
        button = focusedButton;
    if (button->isEnabled() && button->isVisible())
        button->click();
    return true;
}

void TMainForm::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    guarded([&] { handled = handleCommandKey(event); });
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // While a run works, this window takes no input but Stop's; other windows (the Abort/Retry
    // prompt) do.
    if (m_running && IsUserInput(event->type()) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this && widget != StopBtn)
            return true;
    }
    if (watched == Label5 && IsMouseEvent(event->type()))
        return label5MouseEvent(static_cast<QMouseEvent*>(event));
    if (watched == Panel1 && event->type() == QEvent::MouseMove) {
        // Moves over the other labels reach the panel too; only its own surface counts.
        if (!Panel1->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()))
            guarded([this] { Panel1MouseMove(); });
    }
    return QWidget::eventFilter(watched, event);
}

bool TMainForm::label5MouseEvent(const QMouseEvent* mouse)
{
    switch (mouse->type()) {
    case QEvent::MouseMove:
        guarded([this] { Label5MouseMove(); });
        break;
    case QEvent::MouseButtonPress:
        m_label5Pressed = mouse->button() == Qt::LeftButton;
        break;
    case QEvent::MouseButtonRelease:
        // A click is a press and a release both on the link; a double click opens it once.
        if (mouse->button() == Qt::LeftButton && std::exchange(m_label5Pressed, false)
            && Label5->rect().contains(mouse->position().toPoint()))
            guarded([this] { Label5Click(); });
        break;
    default:
        m_label5Pressed = false;
        break;
    }
    return true;
}

} // namespace tessarin::app
