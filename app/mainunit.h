// The main window: the code, the target (held only in the caption), the options, Convert and
// Deconvert, and the look of a run in progress. It draws and reads its controls; what it does for
// the user is decided by ui::MainBehaviour, to which its handlers forward and which drives it
// through the port. One class, its members defined by job: mainunit_layout.cpp (the controls at
// their drawn places), mainunit.cpp (handlers, window events, the port), mainunit_run.cpp (the
// run's look), mainunit_input.cpp (input and key routing), mainunit_start.cpp (drops).
#pragma once

#include "app/codememo.h"
#include "ui/mainbehaviour.h"
#include "ui/mainport.h"
#include "ui/runcontroller.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QButtonGroup;
class QEventLoop;
class QMimeData;
class QFileDialog;
class QFrame;
class QGroupBox;
class QCheckBox;
class QLabel;
class QMouseEvent;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace tessarin::app {

class TDirSelect;

class TMainForm : public QWidget, public ui::MainPort
{
    Q_OBJECT

public:
    using QWidget::setFocus;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The folder dialog, created after this window; its "Include subfolders" box steers the runs.
    void setDirSelect(TDirSelect* dirSelect) { m_dirSelect = dirSelect; }

    // The selected algorithm: 0 "Original", 1 "New & Improved", 2 "Exchange".
    int convAlgIndex() const;
    // True while a conversion run is under way.
    bool isRunning() const { return m_running; }
    // The run's driver, shared with the other window (tests shorten its retry pauses).
    ui::RunController& runController() { return m_behaviour->runController(); }

    // Starts from a path given on the command line or dropped: a file is chosen, a folder offered
    // in the folder dialog; the start's notice is shown. Nothing happens during a run.
    void startFrom(const ui::StartTarget& start);

    // Controls, in creation order of the layout.
    TCodeMemo* CodeMemo;
    QToolButton* ShowCodeBtn; // the eye in the memo's corner: shows the code while down
    QPushButton* ConvBtn;
    QPushButton* ExitBtn;
    QFileDialog* OpenDialog1; // the file-open dialog behind Open File
    QPushButton* OpenBtn;
    QPushButton* DirSelectBtn;
    QPushButton* DeConvBtn;
    QPushButton* StopBtn; // shown in Exit's place while a run works
    QProgressBar* CodeProgress;
    QLabel* Label1; // the status line under the memo during a run ("Converting ...")
    QLabel* Label2; // "Convertion Code:" above the memo
    QLabel* Image1; // the padlock logo at the top right
    QFrame* Panel1; // the about panel beside the logo: name, version, home page
    QLabel* Label3; // "Tessarin" in the about panel
    QLabel* Label4; // "ver. 1.1" in the about panel
    QLabel* Label5; // the home page link in the about panel
    QGroupBox* ConvAlg;
    QButtonGroup* ConvAlgItems; // the radio buttons of ConvAlg, with ids 0, 1, 2
    QGroupBox* GroupBox1; // "File locking", around the two name options
    QCheckBox* UseFileName;
    QCheckBox* UseFolderName;
    QToolButton* SpeedButton1; // the "?" at the bottom right that shows and hides the help
    QTextEdit* RichEdit1; // the help text, over the window's upper part while "?" is down

    // Event handlers.
    void ConvBtnClick();
    void OpenBtnClick();
    void DeConvBtnClick();
    void CodeMemoChange();
    void FormCreate();
    void DirSelectBtnClick();
    void Label5MouseMove();
    void Label5Click();
    void Panel1MouseMove();
    void SpeedButton1Click();
    void ShowCodeBtnClick();
    void StopBtnClick();
    void HelpKeyPress();

    // ---- the port: the window as the shared behaviour drives it ----
    ui::WindowInputs readInputs() override;
    bool codeIsMasked() override;
    void showCaption(const std::string& caption) override;
    void setConvertEnabled(bool enabled) override;
    void showBusy() override;
    void showIdle() override;
    void showStatus(const std::string& text) override;
    void showProgress(int thousandths) override;
    void setHelpVisible(bool visible) override;
    void setFocus(ui::FocusTarget target) override;
    std::optional<std::string> askCodeAgain() override;
    void showFailure(const std::string& message) override;
    void showNotice(const std::string& message) override;
    fileio::PromptAnswer askAbortRetry(const std::string& message) override;
    std::optional<ui::FolderChoice> askFolder(const std::string& startFolder) override;
    void postToGuiThread(std::function<void()> task) override;
    void closeWindow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createControls();
    void createCommandButtons();
    void createAboutPanel();
    void createOptions();
    void createHelp();
    void setTabOrderOfControls();
    void stackHelpBox();
    void connectHandlers();
    void nameControls();

    // The run works on a worker thread; the window keeps painting and takes no input but Stop
    // meanwhile. Returns when the run has ended, as a modal dialog's exec() does.
    void waitForRunEnd();
    // Runs a handler so that nothing it throws escapes into Qt's event loop.
    void guarded(const std::function<void()>& handler) { m_behaviour->guarded(handler); }
    bool handleCommandKey(const QKeyEvent* event);
    bool label5MouseEvent(const QMouseEvent* mouse);
    void letCheckedItemTakeTab();
    void blankTitleBar();
    bool takesDropAt(const QPointF& position, const QMimeData* data) const;
    // The controls the help box lies over take no focus while it shows.
    void keepFocusOffCoveredControls(bool covered);
    // widget, when it can take the focus back; else the memo. After a run an option (radio button,
    // check box) never gets it: the next arrow or Space would change it unseen.
    void giveFocusBack(QWidget* widget, bool optionsToo);

    TDirSelect* m_dirSelect = nullptr;
    std::unique_ptr<ui::MainBehaviour> m_behaviour;
    QEventLoop* m_runWait = nullptr;
    bool m_running = false;
    QPointer<QWidget> m_focusBeforeRun;
    QPointer<QWidget> m_focusBeforeHelp;
    // The help was hidden: the next restore of the focus goes where it was before the help showed.
    bool m_focusBackFromHelp = false;
    QHash<QWidget*, Qt::FocusPolicy> m_coveredPolicies;
    bool m_label5Pressed = false;
};

} // namespace tessarin::app
