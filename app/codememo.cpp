#include "app/codememo.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace tessarin::app {

namespace {

// Breaks between lines stay visible in the masked text: they are how the code is laid out.
bool IsLineBreak(QChar ch)
{
    return ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator;
}

bool HoldsAltOrMeta(const QKeyEvent* event)
{
    return event->modifiers() & (Qt::AltModifier | Qt::MetaModifier);
}

} // namespace

TCodeMemo::TCodeMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    m_bullet = QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, this));
    if (m_bullet.isNull() || !fontMetrics().inFont(m_bullet))
        m_bullet = QChar(0x2022);
    // Nothing dragged from elsewhere becomes part of the code.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    // A masked code is not worth a dictionary entry or a suggestion bar.
    setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Undoing in masked text would bring back characters the mask replaced.
    setUndoRedoEnabled(false);
    connect(document(), &QTextDocument::contentsChange, this, &TCodeMemo::recordChange);
    connect(document(), &QTextDocument::contentsChanged, this, &TCodeMemo::maskNewCharacters);
}

QString TCodeMemo::code() const
{
    return m_masked ? m_code : document()->toRawText();
}

QString TCodeMemo::maskOf(const QString& text) const
{
    QString masked = text;
    for (QChar& ch : masked) {
        if (!IsLineBreak(ch))
            ch = m_bullet;
    }
    return masked;
}

void TCodeMemo::setMasked(bool masked)
{
    if (masked == m_masked)
        return;
    const QString code = this->code();
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();
    const int scrolled = verticalScrollBar()->value();

    m_masked = masked;
    m_code = masked ? code : QString();
    setShownText(masked ? maskOf(code) : code);
    // Undo starts afresh in clear text; it never reaches back into masked editing.
    setUndoRedoEnabled(!masked);

    QTextCursor after(document());
    after.setPosition(anchor);
    after.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(after);
    verticalScrollBar()->setValue(scrolled);
}

void TCodeMemo::setShownText(const QString& text)
{
    // Showing or masking the code is no change of it: no change signal leaves the memo.
    const QScopedValueRollback<bool> updating(m_updating, true);
    const QSignalBlocker quiet(this);
    QTextCursor whole(document());
    whole.select(QTextCursor::Document);
    whole.insertText(text);
}

void TCodeMemo::recordChange(int position, int removed, int added)
{
    if (m_updating || !m_masked)
        return;
    const QString shown = document()->toRawText();
    const QString before = maskOf(m_code);
    const qsizetype oldLength = before.size();
    const qsizetype newLength = shown.size();
    // The document may report more than changed: the end of the text on both sides, or a whole
    // paragraph whose input-method area changed. Outside the range all is as it was.
    qsizetype from = position;
    qsizetype oldTo = std::min<qsizetype>(from + std::max(0, removed), oldLength);
    qsizetype newTo = newLength - (oldLength - oldTo);
    if (from < 0 || from > oldTo || from > newTo || newTo > newLength || added < 0) {
        from = 0;
        oldTo = oldLength;
        newTo = newLength;
    }
    // Inside it, what still shows as it did is unchanged too.
    while (from < oldTo && from < newTo && before.at(from) == shown.at(from))
        ++from;
    while (oldTo > from && newTo > from && before.at(oldTo - 1) == shown.at(newTo - 1)) {
        --oldTo;
        --newTo;
    }
    m_code.replace(from, oldTo - from, shown.mid(from, newTo - from));
    m_unmaskedFrom = static_cast<int>(from);
    m_unmaskedLength = static_cast<int>(newTo - from);
}

void TCodeMemo::maskNewCharacters()
{
    if (m_updating || !m_masked || m_unmaskedLength == 0)
        return;
    const QScopedValueRollback<bool> updating(m_updating, true);
    const int from = m_unmaskedFrom;
    const int to = from + m_unmaskedLength;
    m_unmaskedLength = 0;

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // Each run between line breaks gets its bullets behind it, then loses its characters, so a
    // caret standing after the run stays after it.
    for (int start = from; start < to;) {
        int end = start;
        while (end < to && !IsLineBreak(m_code.at(end)))
            ++end;
        if (end > start) {
            cursor.setPosition(end);
            cursor.insertText(QString(end - start, m_bullet));
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        start = end + 1;
    }
    cursor.endEditBlock();
}

void TCodeMemo::keyPressEvent(QKeyEvent* event)
{
    // Alt and Meta combinations are commands, never text: a key that no enabled control took
    // must not slip a letter into the code unseen.
    if (HoldsAltOrMeta(event)) {
        event->ignore();
        return;
    }
    if (m_masked && (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TCodeMemo::mousePressEvent(QMouseEvent* event)
{
    if (m_masked && event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    if (m_masked && event->button() == Qt::LeftButton) {
        // A press on the selection would start dragging it out; in masked text it only moves the caret.
        QTextCursor cursor = textCursor();
        const int at = cursorForPosition(event->position().toPoint()).position();
        if (cursor.hasSelection() && at >= cursor.selectionStart() && at <= cursor.selectionEnd()) {
            cursor.clearSelection();
            setTextCursor(cursor);
        }
    }
    QPlainTextEdit::mousePressEvent(event);
}

void TCodeMemo::mouseReleaseEvent(QMouseEvent* event)
{
    // On X11 a middle click pastes the selection of whatever window had it last.
    if (m_masked && event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QPlainTextEdit::mouseReleaseEvent(event);
}

void TCodeMemo::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    if (m_masked) {
        for (QAction* action : menu->actions()) {
            const QString name = action->objectName();
            if (name == QLatin1String("edit-copy") || name == QLatin1String("edit-cut"))
                action->setEnabled(false);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMimeData* TCodeMemo::createMimeDataFromSelection() const
{
    if (m_masked)
        return new QMimeData;
    return QPlainTextEdit::createMimeDataFromSelection();
}

void TCodeMemo::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
}

void TCodeMemo::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
}

void TCodeMemo::dropEvent(QDropEvent* event)
{
    event->ignore();
}

QByteArray CodeBytes(const QString& memoText)
{
    QString code;
    code.reserve(memoText.size() + memoText.size() / 8);
    for (qsizetype i = 0; i < memoText.size(); ++i) {
        const QChar ch = memoText.at(i);
        if (ch == QChar::ParagraphSeparator || ch == QChar::LineSeparator || ch == QLatin1Char('\n')) {
            code += QLatin1String("\r\n");
        } else if (ch == QLatin1Char('\r')) {
            code += QLatin1String("\r\n");
            if (i + 1 < memoText.size() && memoText.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            code += ch;
        }
    }
    return code.toUtf8();
}

} // namespace tessarin::app
