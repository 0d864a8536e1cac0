/*
 * A fixed-size dialog that asks for the code to be typed again in a TCodeMemo and closes with
 * accept() or reject(). OK, Ctrl+Return and Ctrl+Enter accept whatever is typed. A plain Enter in
 * the memo is caught by eventFilter, which accepts only when ui::EnterConfirms approves the typed
 * code against the expected bytes; otherwise the key goes on to the memo.
 */
#include "app/codeconfirm.h"

#include "app/codememo.h"
#include "app/glyphs.h"
#include "app/lightpalette.h"
#include "app/looks.h"
#include "ui/mainbehaviour.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace tessarin::app {

// The expected bytes are moved in and kept only so that eventFilter can compare against them.
TCodeConfirm::TCodeConfirm(QWidget* parent, QByteArray expectedCode)
    : QDialog(parent)
    , m_expectedCode(std::move(expectedCode))
{
    setWindowTitle(QStringLiteral("Confirm the code"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(SansFont(11));
    UseLightPalette(this, false);
    // The fixed size fits the absolute geometries given to every child below.
    setFixedSize(297, 185);

    PromptLbl = new QLabel(QStringLiteral("Type the conversion code once more:"), this);
    PromptLbl->move(8, 8);
    PromptLbl->adjustSize();

    CodeField = new TCodeMemo(this);
    CodeField->setGeometry(8, 28, 281, 87);
    CodeField->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    CodeField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CodeField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CodeField->setTabChangesFocus(true);
    // The dialog sees the memo's key presses before the memo does, so a confirming Enter can be
    // taken before it inserts a line break.
    CodeField->installEventFilter(this);

    KeysLbl
        = new QLabel(QStringLiteral("Enter confirms once the code matches; Ctrl+Enter always does."), this);
    // Two lines at most, whatever the font: the rule must be read whole.
    KeysLbl->setGeometry(8, 117, 281, 32);
    KeysLbl->setWordWrap(true);
    KeysLbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    KeysLbl->setFont(SansFont(10));

    OkBtn = new QPushButton(Glyph(GlyphKind::Ok), QStringLiteral("OK"), this);
    OkBtn->setGeometry(64, 152, 75, 25);
    CancelBtn = new QPushButton(Glyph(GlyphKind::Cancel), QStringLiteral("Cancel"), this);
    CancelBtn->setGeometry(158, 152, 75, 25);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Ctrl+Enter confirms whatever is typed; plain Enter is decided in eventFilter.
    for (const QKeySequence& keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QDialog::accept);

    const std::pair<QObject*, const char*> names[] = {
        { PromptLbl, "PromptLbl" },
        { CodeField, "CodeField" },
        { KeysLbl, "KeysLbl" },
        { OkBtn, "OkBtn" },
        { CancelBtn, "CancelBtn" },
    };
    for (const auto& [control, name] : names)
        control->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("CodeConfirm"));
    setTabOrder(CodeField, OkBtn);
    setTabOrder(OkBtn, CancelBtn);
    // Focus starts in the memo so typing goes straight into the code.
    CodeField->setFocus();
}

bool TCodeConfirm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CodeField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The keypad flag is masked off so that the keypad's Enter counts as plain; with Shift,
        // Ctrl or any other modifier the key is not treated here.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // code() gives the typed text even while the memo shows only bullets.
        if (enter && plain
            && ui::EnterConfirms(CodeField->code().toStdString(), m_expectedCode.toStdString())) {
            accept();
            // Consuming the event keeps the accepted Enter from also reaching the memo as a new
            // line.
            return true;
        }
    }
    // Every other event, including an Enter that does not confirm, takes the normal path.
    return QDialog::eventFilter(watched, event);
}

} // namespace tessarin::app
