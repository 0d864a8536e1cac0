// The main window's handlers, which hand the user's commands to the shared behaviour, the
// window's own events, and the port through which the behaviour draws. The layout is in
// mainunit_layout.cpp, the run's look in mainunit_run.cpp, input routing in mainunit_input.cpp.
#include "app/mainunit.h"

#include "app/codememo.h"
#include "app/dirsel.h"
#include "app/helppanel.h"
#include "app/seams.h"
#include "fileio/qz95_io.h"
#include "ui/windowtexts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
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
#include <utility>

namespace tessarin::app {

namespace {

// Paths cross the port as the file layer takes them.
std::string PathBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString PathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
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
    const std::optional<QString> chosen = RunOpenDialog(OpenDialog1);
    m_behaviour->fileChosen(chosen ? std::optional<std::string>(PathBytes(*chosen)) : std::nullopt);
}

void TMainForm::DirSelectBtnClick()
{
    m_behaviour->chooseFolder();
}

void TMainForm::CodeMemoChange()
{
    m_behaviour->codeOrLockingChanged();
}

void TMainForm::ConvBtnClick()
{
    m_behaviour->convert();
    waitForRunEnd();
}

void TMainForm::DeConvBtnClick()
{
    m_behaviour->deconvert();
    waitForRunEnd();
}

// "?" toggles itself when clicked; the behaviour then sets it to match the help.
void TMainForm::SpeedButton1Click()
{
    m_behaviour->toggleHelp();
}

void TMainForm::HelpKeyPress()
{
    m_behaviour->toggleHelp();
}

void TMainForm::StopBtnClick()
{
    m_behaviour->stop();
    StopBtn->setEnabled(false);
}

void TMainForm::startFrom(const ui::StartTarget& start)
{
    m_behaviour->startFrom(start);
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
    fileio::ShellOpen(ui::HomePageAddress(Label5->text().toStdString()), std::string());
}

void TMainForm::waitForRunEnd()
{
    if (!m_behaviour->running())
        return;
    QEventLoop loop;
    m_runWait = &loop;
    loop.exec();
    m_runWait = nullptr;
}

// ---- window events ----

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
    if (m_behaviour->running()) {
        event->ignore();
        m_behaviour->close();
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
    setWindowTitle(PathText(caption));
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
        m_focusBackFromHelp = false;
        RichEdit1->show();
        keepFocusOffCoveredControls(true);
        RichEdit1->setFocus();
    } else {
        RichEdit1->hide();
        keepFocusOffCoveredControls(false);
        m_focusBackFromHelp = true;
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
        if (RichEdit1->isVisible())
            giveFocusBack(RichEdit1, false);
        else if (std::exchange(m_focusBackFromHelp, false))
            giveFocusBack(m_focusBeforeHelp, true); // an option may have it back: the user left it there
        else
            giveFocusBack(m_focusBeforeRun, false);
        break;
    }
}

std::optional<std::string> TMainForm::askCodeAgain()
{
    const std::string code = ui::CodeBytes(CodeMemo->code().toStdString());
    const std::optional<QString> again = AskCodeAgain(this, QByteArray::fromStdString(code));
    if (!again)
        return std::nullopt;
    return again->toStdString();
}

void TMainForm::showFailure(const std::string& message)
{
    ShowErrorMessage(this, QString::fromStdString(message));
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
        m_dirSelect->setCurrentFolder(PathText(startFolder));
    if (ExecModal(m_dirSelect) != QDialog::Accepted)
        return std::nullopt;
    return ui::FolderChoice { PathBytes(m_dirSelect->currentFolder()) };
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
