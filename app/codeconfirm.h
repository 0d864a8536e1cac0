// The small modal box that asks for a masked code once more before Convert: a typo in a code
// nobody could see would leave the files unrecoverable.
#pragma once

#include <QByteArray>
#include <QDialog>

class QLabel;
class QPushButton;

namespace tessarin::app {

class TCodeMemo;

class TCodeConfirm : public QDialog
{
    Q_OBJECT

public:
    // Enter confirms once what is typed has the bytes of expectedCode; until then it starts a new
    // line, so a code of several lines can be typed. OK and Ctrl+Enter always confirm.
    explicit TCodeConfirm(QWidget* parent = nullptr, QByteArray expectedCode = {});

    QLabel* PromptLbl;
    TCodeMemo* CodeField;
    QLabel* KeysLbl;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QByteArray m_expectedCode;
};

} // namespace tessarin::app
