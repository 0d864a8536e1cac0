#include "app/codememo.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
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

bool IsTypedText(const QString& text)
{
    for (const QChar ch : text) {
        if (!ch.isPrint() || IsLineBreak(ch))
            return false;
    }
    return !text.isEmpty();
}

// What assistive technology is told of the memo: masked, a password field whose text is its
// bullets; shown, an ordinary multi-line edit.
class CodeMemoAccessible : public QAccessibleWidget
{
public:
    explicit CodeMemoAccessible(TCodeMemo* memo)
        : QAccessibleWidget(memo, QAccessible::EditableText)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.passwordEdit = memo()->isMasked();
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return memo()->toPlainText(); // the bullets while masked
        return QAccessibleWidget::text(t);
    }

private:
    TCodeMemo* memo() const { return static_cast<TCodeMemo*>(widget()); }
};

QAccessibleInterface* CodeMemoAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tessarin::app::TCodeMemo") && object && object->isWidgetType())
        return new CodeMemoAccessible(static_cast<TCodeMemo*>(object));
    return nullptr;
}

} // namespace

TCodeMemo::TCodeMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    static const bool accessibleFactoryInstalled = [] {
        QAccessible::installFactory(CodeMemoAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibleFactoryInstalled);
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

void TCodeMemo::setCornerButton(QAbstractButton* button)
{
    // Large enough to hit, at every scale, with room for the style's focus box around the icon.
    constexpr int kLeastSide = 16;
    m_cornerButton = button;
    button->setParent(this);
    button->setFixedSize(button->sizeHint().expandedTo(QSize(kLeastSide, kLeastSide)));
    setViewportMargins(0, 0, 0, button->height());
    placeCornerButton();
    button->show();
}

void TCodeMemo::placeCornerButton()
{
    if (!m_cornerButton)
        return;
    const QRect text = viewport()->geometry();
    m_cornerButton->move(text.right() + 1 - m_cornerButton->width(), text.bottom() + 1);
}

void TCodeMemo::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    placeCornerButton();
}

// The frame is painted by the scroll area's own event handling, not by paintEvent(), which draws
// only the viewport: the focus ring goes on top of it there.
bool TCodeMemo::event(QEvent* event)
{
    const bool handled = QPlainTextEdit::event(event);
    if (event->type() == QEvent::Paint && hasFocus())
        drawFocusFrame();
    else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return handled;
}

// The style draws no focus on a plain frame, and the window's fixed palette keeps the desktop's
// focus colours out: a ring in the highlight colour over the frame shows where typing goes.
void TCodeMemo::drawFocusFrame()
{
    const int width = std::clamp(frameWidth(), 1, 2);
    const QRect outer = rect();
    QPainter painter(this);
    painter.setClipRegion(QRegion(outer).subtracted(QRegion(outer.adjusted(width, width, -width, -width))));
    painter.fillRect(outer, palette().color(QPalette::Highlight));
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
    const bool command = event->modifiers() & Qt::ControlModifier;
    if (m_masked && !command && !isReadOnly() && IsTypedText(event->text())) {
        insertMasked(event->text());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TCodeMemo::insertMasked(const QString& text)
{
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    // The code first: the change signal that the bullets raise reads it.
    m_code.replace(start, end - start, text);
    {
        const QScopedValueRollback<bool> updating(m_updating, true);
        cursor.insertText(maskOf(text));
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TCodeMemo::inputMethodEvent(QInputMethodEvent* event)
{
    // A composed text is committed as its bullets; what is still being composed shows in the
    // input method's own area, as typing on a keyboard shows under the fingers.
    if (m_masked && !event->commitString().isEmpty() && event->replacementLength() == 0
        && !event->commitString().contains(QChar::ParagraphSeparator)) {
        const QString committed = event->commitString();
        QInputMethodEvent rest(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&rest);
        insertMasked(committed);
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void TCodeMemo::insertFromMimeData(const QMimeData* source)
{
    if (!m_masked || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Pasted lines keep their breaks, as the memo shows them; the rest goes in as bullets.
    QString text = source->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            textCursor().insertText(QString(QChar::ParagraphSeparator));
        if (!lines[i].isEmpty())
            insertMasked(lines[i]);
    }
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

} // namespace tessarin::app
