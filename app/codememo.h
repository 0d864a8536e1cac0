// The multi-line edit that holds a code: masked by default, and changed only by what the user
// types, pastes or composes in it.
#pragma once

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

class QAbstractButton;

namespace tessarin::app {

class TCodeMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TCodeMemo(QWidget* parent = nullptr);

    // The code as typed, line breaks included, whether it is shown or masked.
    QString code() const;

    // Masked, every character shows as a bullet and line breaks stay where they are; nothing can
    // be copied or dragged out, and a middle click pastes nothing.
    bool isMasked() const { return m_masked; }
    void setMasked(bool masked);

    // Puts button in the lower right corner beside the scroll bar, on a strip of its own below
    // the text, so that it is never too small to hit nor over a character.
    void setCornerButton(QAbstractButton* button);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    QString maskOf(const QString& text) const;
    void recordChange(int position, int removed, int added);
    void maskNewCharacters();
    void setShownText(const QString& text);
    // Puts typed or pasted text into the code while only its bullets enter the document, so that
    // nothing watching the document (screen readers, input methods) ever sees a character of it.
    void insertMasked(const QString& text);
    void drawFocusFrame();
    void placeCornerButton();

    // While masked, the document shows only bullets and line breaks and this holds the code.
    QString m_code;
    bool m_masked = true;
    bool m_updating = false;
    // Characters that arrived in the document and still show as themselves.
    int m_unmaskedFrom = 0;
    int m_unmaskedLength = 0;
    QChar m_bullet;
    QPointer<QAbstractButton> m_cornerButton;
};

} // namespace tessarin::app
