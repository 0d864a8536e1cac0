#include "app/codeconfirm.h"

#include "app/codememo.h"
#include "app/glyphs.h"
#include "app/lightpalette.h"
#include "app/looks.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace tessarin::app {

TCodeConfirm::TCodeConfirm(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Confirm the code"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(SansFont(11));
    UseLightPalette(this, false);
    setFixedSize(297, 185);

    PromptLbl = new QLabel(QStringLiteral("Type the conversion code once more:"), this);
    PromptLbl->move(8, 8);
    PromptLbl->adjustSize();

    CodeField = new TCodeMemo(this);
    CodeField->setGeometry(8, 28, 281, 113);
    CodeField->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    CodeField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CodeField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    CodeField->setTabChangesFocus(true);
    CodeField->setToolTip(QStringLiteral("Ctrl+Enter confirms"));

    OkBtn = new QPushButton(Glyph(GlyphKind::Ok), QStringLiteral("OK"), this);
    OkBtn->setGeometry(64, 152, 75, 25);
    CancelBtn = new QPushButton(Glyph(GlyphKind::Cancel), QStringLiteral("Cancel"), this);
    CancelBtn->setGeometry(158, 152, 75, 25);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Enter makes a new line in the field, as it does in the memo; Ctrl+Enter confirms.
    for (const QKeySequence& keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QDialog::accept);

    const std::pair<QObject*, const char*> names[] = {
        { PromptLbl, "PromptLbl" },
        { CodeField, "CodeField" },
        { OkBtn, "OkBtn" },
        { CancelBtn, "CancelBtn" },
    };
    for (const auto& [control, name] : names)
        control->setObjectName(QLatin1String(name));
    setObjectName(QStringLiteral("CodeConfirm"));
    setTabOrder(CodeField, OkBtn);
    setTabOrder(OkBtn, CancelBtn);
    CodeField->setFocus();
}

} // namespace tessarin::app
