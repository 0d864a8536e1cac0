// The main window's handlers, the rule that enables Convert and Deconvert, failures shown to the
// user, and the window's own events. The layout is in mainunit_layout.cpp, the run's look in
// mainunit_run.cpp, input routing in mainunit_input.cpp.
#include "app/mainunit.h"

#include "app/codememo.h"
#include "app/dirsel.h"
#include "app/helppanel.h"
#include "app/seams.h"
#include "engine/runrules.h"
#include "fileio/qz95_io.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QWindow>
#include <exception>

namespace tessarin::app {

namespace {

// The caption that names a folder as the target: every name in it.
QString FolderCaption(const QString& folder)
{
    return QString::fromStdString(engine::FolderTarget(folder.toStdString()));
}

} // namespace

void TMainForm::connectHandlers()
{
    auto on = [this](void (TMainForm::*handler)()) {
        return [this, handler] { guarded([=] { (this->*handler)(); }); };
    };
    connect(ConvBtn, &QPushButton::clicked, this, on(&TMainForm::ConvBtnClick));
    connect(DeConvBtn, &QPushButton::clicked, this, on(&TMainForm::DeConvBtnClick));
    connect(OpenBtn, &QPushButton::clicked, this, on(&TMainForm::OpenBtnClick));
    connect(DirSelectBtn, &QPushButton::clicked, this, on(&TMainForm::DirSelectBtnClick));
    connect(ExitBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(CodeMemo, &QPlainTextEdit::textChanged, this, on(&TMainForm::CodeMemoChange));
    connect(UseFileName, &QCheckBox::clicked, this, on(&TMainForm::CodeMemoChange));
    connect(UseFolderName, &QCheckBox::clicked, this, on(&TMainForm::CodeMemoChange));
    connect(SpeedButton1, &QToolButton::clicked, this, on(&TMainForm::SpeedButton1Click));
    connect(ShowCodeBtn, &QToolButton::toggled, this, on(&TMainForm::ShowCodeBtnClick));
    Panel1->installEventFilter(this);
    Label5->installEventFilter(this);
}

int TMainForm::convAlgIndex() const
{
    return ConvAlgItems->checkedId();
}

// ---- handlers ----

void TMainForm::FormCreate()
{
    setWindowTitle(QString());
    FormatHelpText(RichEdit1);
}

void TMainForm::OpenBtnClick()
{
    if (const std::optional<QString> chosen = RunOpenDialog(OpenDialog1))
        setWindowTitle(*chosen);
    applyEnableRule(false);
}

void TMainForm::DirSelectBtnClick()
{
    if (!m_dirSelect)
        return;
    if (ExecModal(m_dirSelect) == QDialog::Accepted)
        setWindowTitle(FolderCaption(m_dirSelect->currentFolder()));
}

void TMainForm::CodeMemoChange()
{
    applyEnableRule(true);
}

void TMainForm::ConvBtnClick()
{
    if (!codeConfirmed())
        return;
    // The whole caption: a target cut short would name another file.
    ConvertFiles(windowTitle(), engine::Direction::Convert);
}

void TMainForm::DeConvBtnClick()
{
    ConvertFiles(windowTitle(), engine::Direction::Deconvert);
}

void TMainForm::SpeedButton1Click()
{
    RichEdit1->setVisible(SpeedButton1->isChecked());
}

void TMainForm::ShowCodeBtnClick()
{
    CodeMemo->setMasked(!ShowCodeBtn->isChecked());
    ShowCodeBtn->setToolTip(ShowCodeBtn->isChecked() ? QStringLiteral("Mask the code (Alt+S)")
                                                     : QStringLiteral("Show the code (Alt+S)"));
}

void TMainForm::Label5MouseMove()
{
    QFont font = Label5->font();
    font.setUnderline(true);
    Label5->setFont(font);
}

void TMainForm::Panel1MouseMove()
{
    QFont font = Label5->font();
    font.setUnderline(false);
    Label5->setFont(font);
}

void TMainForm::Label5Click()
{
    // Whatever the desktop makes of the address, nothing is shown.
    fileio::ShellOpen(HomePageAddress(Label5->text()).toStdString(), std::string());
}

// ---- the enable rule ----

bool TMainForm::codeIsEmpty() const
{
    return CodeMemo->code().isEmpty();
}

bool TMainForm::codeConfirmed()
{
    // Only a code nobody could read is asked for again; locking options alone need no code.
    if (!CodeMemo->isMasked() || codeIsEmpty())
        return true;
    const std::optional<QString> again = AskCodeAgain(this);
    if (!again)
        return false;
    if (CodeBytes(*again) != CodeBytes(CodeMemo->code())) {
        showFailure(
            QStringLiteral("The code typed again differs from the conversion code. Nothing was converted."));
        return false;
    }
    return true;
}

void TMainForm::applyEnableRule(bool lockingBoxesCount)
{
    bool enabled = !windowTitle().isEmpty();
    if (enabled) {
        enabled = !codeIsEmpty();
        if (lockingBoxesCount)
            enabled = enabled || UseFileName->isChecked() || UseFolderName->isChecked();
    }
    ConvBtn->setEnabled(enabled);
    DeConvBtn->setEnabled(ConvBtn->isEnabled());
}

// ---- failures ----

void TMainForm::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        showIdle();
        showFailure(QString::fromUtf8(failure.what()));
    } catch (...) {
        showIdle();
        showFailure(QStringLiteral("An unexpected error stopped the operation."));
    }
}

void TMainForm::showFailure(const QString& message)
{
    ShowErrorMessage(this, message);
}

// An empty title makes the desktop show the program's name instead; a blank one shows nothing.
// Only the bar gets the blank: the caption, which is the target, stays empty.
void TMainForm::blankTitleBar()
{
    if (windowTitle().isEmpty() && windowHandle())
        windowHandle()->setTitle(QStringLiteral(" "));
}

void TMainForm::showEvent(QShowEvent* event)
{
    blankTitleBar();
    QWidget::showEvent(event);
}

void TMainForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange)
        blankTitleBar();
    QWidget::changeEvent(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A run must finish the file it is rewriting; closing waits until it is done.
    if (m_running)
        event->ignore();
    else
        event->accept();
}

} // namespace tessarin::app
