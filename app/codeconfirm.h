// The small modal box that asks for a masked code once more before Convert: a typo in a code
// nobody could see would leave the files unrecoverable.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tessarin::app {

class TCodeMemo;

class TCodeConfirm : public QDialog
{
    Q_OBJECT

public:
    explicit TCodeConfirm(QWidget* parent = nullptr);

    QLabel* PromptLbl;
    TCodeMemo* CodeField;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};

} // namespace tessarin::app
