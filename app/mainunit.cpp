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

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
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
    connect(StopBtn, &QPushButton::clicked, this, on(&TMainForm::StopBtnClick));
    // F1 anywhere in the window, as "?" does; the help box itself never takes Enter or Escape.
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey->setContext(Qt::WindowShortcut);
    connect(helpKey, &QShortcut::activated, this, on(&TMainForm::HelpKeyPress));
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
    if (ExecModal(m_dirSelect) == QDialog::Accepted) {
        setWindowTitle(FolderCaption(m_dirSelect->currentFolder()));
        // A code typed before the folder was chosen counts at once, not at the next keystroke.
        applyEnableRule(true);
    }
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
    setHelpVisible(SpeedButton1->isChecked());
}

void TMainForm::HelpKeyPress()
{
    if (m_running)
        return;
    setHelpVisible(!RichEdit1->isVisible());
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
    const std::optional<QString> again = AskCodeAgain(this, CodeBytes(CodeMemo->code()));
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
    // A run is stopped first: what is complete is committed, the file in progress left as it was.
    // The window closes once the run has ended; a prompt on screen is answered Abort.
    if (m_controller->running()) {
        event->ignore();
        m_controller->stopAndClose();
        CloseAbortRetryPrompt();
        return;
    }
    event->accept();
}

// ---- the port ----

ui::WindowInputs TMainForm::readInputs()
{
    ui::WindowInputs inputs;
    inputs.memoText = CodeMemo->code().toStdString();
    inputs.algorithm = static_cast<engine::Algorithm>(convAlgIndex());
    inputs.useFileName = UseFileName->isChecked();
    inputs.useFolderName = UseFolderName->isChecked();
    inputs.includeSubfolders = !m_dirSelect || m_dirSelect->CheckBox1->checkState() == Qt::Checked;
    return inputs;
}

bool TMainForm::codeIsMasked()
{
    return CodeMemo->isMasked();
}

void TMainForm::showCaption(const std::string& caption)
{
    setWindowTitle(QFile::decodeName(QByteArray::fromStdString(caption)));
}

void TMainForm::setConvertEnabled(bool enabled)
{
    ConvBtn->setEnabled(enabled);
    DeConvBtn->setEnabled(ConvBtn->isEnabled());
}

void TMainForm::setHelpVisible(bool visible)
{
    if (visible == RichEdit1->isVisible()) {
        SpeedButton1->setChecked(visible);
        return;
    }
    SpeedButton1->setChecked(visible);
    if (visible) {
        m_focusBeforeHelp = QApplication::focusWidget();
        RichEdit1->show();
        keepFocusOffCoveredControls(true);
        RichEdit1->setFocus();
    } else {
        RichEdit1->hide();
        keepFocusOffCoveredControls(false);
        giveFocusBack(m_focusBeforeHelp, true);
    }
}

void TMainForm::keepFocusOffCoveredControls(bool covered)
{
    if (!covered) {
        for (auto it = m_coveredPolicies.cbegin(); it != m_coveredPolicies.cend(); ++it)
            it.key()->setFocusPolicy(it.value());
        m_coveredPolicies.clear();
        return;
    }
    QList<QWidget*> controls { CodeMemo, ShowCodeBtn, ConvBtn, OpenBtn, DeConvBtn, DirSelectBtn, UseFileName,
        UseFolderName };
    for (QAbstractButton* item : ConvAlgItems->buttons())
        controls << item;
    for (QWidget* control : controls) {
        m_coveredPolicies.insert(control, control->focusPolicy());
        control->setFocusPolicy(Qt::NoFocus);
    }
}

void TMainForm::setFocus(ui::FocusTarget target)
{
    switch (target) {
    case ui::FocusTarget::Memo:
        CodeMemo->setFocus();
        break;
    case ui::FocusTarget::Help:
        RichEdit1->setFocus();
        break;
    case ui::FocusTarget::Restore:
        giveFocusBack(RichEdit1->isVisible() ? RichEdit1 : m_focusBeforeRun.data(), false);
        break;
    }
}

std::optional<std::string> TMainForm::askCodeAgain()
{
    const std::optional<QString> again = AskCodeAgain(this, CodeBytes(CodeMemo->code()));
    if (!again)
        return std::nullopt;
    return again->toStdString();
}

void TMainForm::showFailure(const std::string& message)
{
    showFailure(QString::fromStdString(message));
}

void TMainForm::showNotice(const std::string& message)
{
    ShowNotice(this, QString::fromStdString(message));
}

fileio::PromptAnswer TMainForm::askAbortRetry(const std::string& message)
{
    return AskAbortRetry(message);
}

std::optional<ui::FolderChoice> TMainForm::askFolder(const std::string& startFolder)
{
    if (!m_dirSelect)
        return std::nullopt;
    if (!startFolder.empty())
        m_dirSelect->setCurrentFolder(QFile::decodeName(QByteArray::fromStdString(startFolder)));
    if (ExecModal(m_dirSelect) != QDialog::Accepted)
        return std::nullopt;
    return ui::FolderChoice { QFile::encodeName(m_dirSelect->currentFolder()).toStdString() };
}

void TMainForm::postToGuiThread(std::function<void()> task)
{
    // Queued on this window: a task still queued when the window goes is dropped with it.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void TMainForm::closeWindow()
{
    close();
}

} // namespace tessarin::app
