// The main window on Windows: the controls at their drawn places scaled to the monitor's DPI,
// their texts, access keys and tab order, the fixed light look, the masked memo with its eye, the
// help box, the about panel and the run's Stop, bar and status line. It implements the shared
// behaviour's port and reports what the user does through MainEvents.
#pragma once

#include "ui/mainport.h"
#include "win32/controlids.h"
#include "win32/dirselect.h"
#include "win32/looks.h"
#include "win32/mainevents.h"
#include "win32/winapi.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct IAccPropServices;

namespace tessarin::win32 {

class CodeMemo;

class TMainForm final : public ui::MainPort
{
public:
    explicit TMainForm(HINSTANCE instance);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    HWND handle() const { return m_window; }
    void setEvents(MainEvents* events) { m_events = events; }
    // Where "Confirm the code" lets Enter confirm (the shared confirm rule, given the text typed).
    void setConfirmRule(std::function<bool(const std::string& typed)> rule)
    {
        m_confirmRule = std::move(rule);
    }
    void show(int showCommand);
    // Keyboard routing that a plain window lacks: tab order, F1, Alt+S, Enter and Escape, input
    // held off during a run. True when the message was used up.
    bool preTranslate(MSG& message);
    // Runs the file-open dialog (tests answer it through the seams).
    void runOpenDialog();

    // ---- the port ----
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

    bool isBusy() const { return m_busy; }
    bool helpVisible() const;
    CodeMemo* memo() const { return m_memo; }

private:
    struct Placed
    {
        HWND control;
        RECT drawn; // left, top, width, height at 96 dpi, in the parent's client area
    };

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK LinkProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    HWND place(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, RECT drawn,
        DWORD exStyle = 0);
    void applyDpi(UINT dpi);
    void onCommand(int id, int code);
    void onDrawItem(const DRAWITEMSTRUCT& item);
    LRESULT onColour(HDC dc, HWND control);
    void moveFocus(bool backwards);
    std::vector<HWND> tabOrder() const;
    void clickIfUsable(HWND button);
    void setLinkUnderlined(bool underlined);
    void openHomePage();
    void fillHelp();
    void runTasks();
    void record(const char* event);
    void annotateMemoForScreenReaders();
    // The test hooks' commands (only with TESSARIN_TEST_HOOKS=1); the answer goes back to replyTo
    // as WM_COPYDATA.
    LRESULT runTestCommand(HWND replyTo, const std::string& command);
    void reply(HWND replyTo, const std::string& text);

    HINSTANCE m_instance;
    HWND m_window = nullptr;
    MainEvents* m_events = nullptr;
    std::function<bool(const std::string&)> m_confirmRule;
    UINT m_dpi = 96;
    std::vector<Placed> m_placed;
    CodeMemo* m_memo = nullptr;
    HWND m_tooltip = nullptr;
    HWND m_focusBeforeHelp = nullptr;
    bool m_busy = false;
    bool m_linkUnderlined = false;
    bool m_eyeClickedByMouse = false;
    IAccPropServices* m_accessibility = nullptr; // the memo's annotation for screen readers
    std::unique_ptr<TDirSelect> m_dirSelect;
    UniqueFont m_font;
    UniqueFont m_speedFont;
    UniqueFont m_titleFont;
    UniqueFont m_versionFont;
    UniqueFont m_linkFont;
    UniqueFont m_linkHoverFont;
    HBITMAP m_logo = nullptr;
    std::wstring m_openDialogFile;
    CRITICAL_SECTION m_tasksLock;
    std::vector<std::function<void()>> m_tasks;
};

} // namespace tessarin::win32
