// tessarin.exe driven from another process as a person would drive it: keys through SendInput,
// clicks and edit messages through SendMessage, read back through the controls and the test
// hooks (TESSARIN_TEST_HOOKS=1), which also arm the prompts' answers.
#include "fileio/win32.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"
#include "win32/controlids.h"

#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tw = tessarin::win32;
using tessarin::fileio::win32::Utf8;
using tessarin::fileio::win32::Wide;
using tessarin::testing::ReadWholeFile;
using tessarin::testing::ScratchFolder;
using tessarin::testing::WriteWholeFile;

namespace {

constexpr wchar_t kBullet = 0x25CF;

// ---- the program under test ----

thread_local std::string t_reply;

LRESULT CALLBACK ReplyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        t_reply.assign(static_cast<const char*>(data->lpData), data->cbData);
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A window of this thread that receives the program's answers.
HWND ReplyWindow()
{
    thread_local HWND window = [] {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = ReplyProc;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TessarinTestReply";
        ::RegisterClassW(&windowClass);
        return ::CreateWindowW(L"TessarinTestReply", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
            ::GetModuleHandleW(nullptr), nullptr);
    }();
    return window;
}

bool WaitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ::Sleep(20);
    }
    return true;
}

std::wstring TextOf(HWND window)
{
    const auto length = ::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    return name;
}

// ---- files the window converts ----

// A scratch folder (tests/support/scratch.h) named in the window's wide characters.
class TreeFolder
{
public:
    const std::wstring& path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    ScratchFolder m_scratch;
    std::wstring m_path = std::filesystem::path(m_scratch.path()).wstring();
};

class Program
{
public:
    explicit Program(const std::wstring& arguments = L"")
    {
        wchar_t self[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring folder(self);
        folder.resize(folder.find_last_of(L"\\/") + 1);
        std::wstring commandLine = L"\"" + folder + TESSARIN_EXE_FROM_TEST + L"\"";
        if (!arguments.empty())
            commandLine += L" " + arguments;
        ::SetEnvironmentVariableW(L"TESSARIN_TEST_HOOKS", L"1");
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                &startup, &m_process))
            return;
        ::WaitForInputIdle(m_process.hProcess, 10000);
        WaitFor([this] {
            m_window = findTopLevel(tw::kMainWindowClass);
            return m_window != nullptr;
        });
    }

    ~Program()
    {
        if (!m_process.hProcess)
            return;
        if (::IsWindow(m_window))
            ::PostMessageW(m_window, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(m_process.hProcess, 10000) != WAIT_OBJECT_0)
            ::TerminateProcess(m_process.hProcess, 1);
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }

    HWND window() const { return m_window; }
    HWND item(int id) const { return ::GetDlgItem(m_window, id); }

    // A visible top-level window of the program with the given class (and title, when given).
    HWND findTopLevel(const wchar_t* className, const wchar_t* title = nullptr) const
    {
        struct Search
        {
            DWORD process;
            const wchar_t* className;
            const wchar_t* title;
            HWND found;
        } search { m_process.dwProcessId, className, title, nullptr };
        ::EnumWindows(
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* search = reinterpret_cast<Search*>(parameter);
                DWORD process = 0;
                ::GetWindowThreadProcessId(window, &process);
                if (process != search->process || !::IsWindowVisible(window)
                    || ClassOf(window) != search->className)
                    return TRUE;
                if (search->title && TextOf(window) != search->title)
                    return TRUE;
                search->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // A test-hook command; its reply (if any) in reply().
    LRESULT command(const std::string& text)
    {
        COPYDATASTRUCT data {};
        data.cbData = static_cast<DWORD>(text.size());
        data.lpData = const_cast<char*>(text.data());
        t_reply.clear();
        const LRESULT result = ::SendMessageW(
            m_window, WM_COPYDATA, reinterpret_cast<WPARAM>(ReplyWindow()), reinterpret_cast<LPARAM>(&data));
        m_reply = t_reply;
        return result;
    }
    const std::string& reply() const { return m_reply; }

    // The code as the window holds it (the test hooks' view, never the control's).
    std::string code()
    {
        command("inputs");
        return m_reply.substr(m_reply.find('\n') + 1);
    }
    std::string inputsLine()
    {
        command("inputs");
        return m_reply.substr(0, m_reply.find('\n'));
    }
    std::string events()
    {
        command("events");
        return m_reply;
    }

    HWND focus() const
    {
        GUITHREADINFO info {};
        info.cbSize = sizeof(info);
        ::GetGUIThreadInfo(::GetWindowThreadProcessId(m_window, nullptr), &info);
        return info.hwndFocus;
    }

    void activate() const
    {
        ::SetForegroundWindow(m_window);
        WaitFor([this] { return ::GetForegroundWindow() == m_window; }, 3000);
    }

    // ---- working the window as a person would, the dialogs answered at once ----

    void click(int id) const { ::SendMessageW(item(id), BM_CLICK, 0, 0); }
    bool convertEnabled() const
    {
        return ::IsWindowEnabled(item(tw::kConvBtn)) && ::IsWindowEnabled(item(tw::kDeConvBtn));
    }
    // Select File, the dialog answered with path.
    void selectFile(const std::wstring& path)
    {
        command("next-file=" + Utf8(path));
        click(tw::kOpenBtn);
    }
    // Select Folder, the dialog opened at folder and answered OK.
    void selectFolder(const std::wstring& folder)
    {
        command("next-folder=cancel");
        command("ask-folder=" + Utf8(folder));
        command("next-folder=ok");
        click(tw::kDirSelectBtn);
    }
    void setCode(const std::wstring& code) const
    {
        ::SendMessageW(item(tw::kCodeMemo), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(code.c_str()));
    }
    // Waits for the run under way to end (Stop hidden again).
    bool runEnds(int milliseconds = 120000) const
    {
        return WaitFor([this] { return !::IsWindowVisible(item(tw::kStopBtn)); }, milliseconds);
    }
    std::string messages()
    {
        command("messages");
        return m_reply;
    }

private:
    PROCESS_INFORMATION m_process {};
    HWND m_window = nullptr;
    std::string m_reply;
};

// ---- keys ----

INPUT Key(WORD key, bool up)
{
    INPUT input {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// Presses the key with the given modifiers held, then lets all go.
void Press(WORD key, std::initializer_list<WORD> modifiers = {})
{
    std::vector<INPUT> inputs;
    for (WORD modifier : modifiers)
        inputs.push_back(Key(modifier, false));
    inputs.push_back(Key(key, false));
    inputs.push_back(Key(key, true));
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it)
        inputs.push_back(Key(*it, true));
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Types text as Unicode key strokes (surrogate pairs arrive as two characters, as from an IME).
void Type(const std::wstring& text)
{
    std::vector<INPUT> inputs;
    for (wchar_t ch : text) {
        INPUT input {};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = ch;
        input.ki.dwFlags = KEYEVENTF_UNICODE;
        inputs.push_back(input);
        input.ki.dwFlags |= KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool OnlyBulletsAndBreaks(const std::wstring& shown)
{
    for (wchar_t ch : shown) {
        if (ch != kBullet && ch != L'\r' && ch != L'\n')
            return false;
    }
    return true;
}

class Win32Window : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(program.window(), nullptr) << "tessarin.exe did not open its window";
        memo = program.item(tw::kCodeMemo);
    }

    // Waits until the memo's code is the expected one.
    bool CodeBecomes(const std::string& expected)
    {
        return WaitFor([&] { return program.code() == expected; }, 5000);
    }

    Program program;
    HWND memo = nullptr;
};

// ---- the window as it opens ----

TEST_F(Win32Window, OpensWithTheDrawnControlsTextsAndStates)
{
    EXPECT_EQ(TextOf(program.window()), L"");
    const std::pair<int, const wchar_t*> texts[] = {
        { tw::kLabel2, L"Convertion Code:" },
        { tw::kConvBtn, L"&Convert" },
        { tw::kExitBtn, L"E&xit" },
        { tw::kOpenBtn, L"Select &File" },
        { tw::kDeConvBtn, L"&Deconvert" },
        { tw::kDirSelectBtn, L"Select Fo&lder" },
        { tw::kConvAlg, L"Convertion Algorithm" },
        { tw::kConvAlgItem0, L"Original (ver. 1.0)" },
        { tw::kConvAlgItem1, L"New && Improved (ver. 1.1)" },
        { tw::kConvAlgItem2, L"Exchange" },
        { tw::kGroupBox1, L"File locking" },
        { tw::kUseFileName, L"Add file name to the code" },
        { tw::kUseFolderName, L"Add folder name to the code" },
        { tw::kSpeedButton1, L"?" },
    };
    for (const auto& [id, text] : texts)
        EXPECT_EQ(TextOf(program.item(id)), text) << id;
    HWND panel = program.item(tw::kPanel1);
    EXPECT_EQ(TextOf(::GetDlgItem(panel, tw::kLabel3)), L"Tessarin");
    EXPECT_EQ(TextOf(::GetDlgItem(panel, tw::kLabel4)), L"ver. 1.1");
    EXPECT_FALSE(TextOf(::GetDlgItem(panel, tw::kLabel5)).empty());

    EXPECT_FALSE(::IsWindowEnabled(program.item(tw::kConvBtn)));
    EXPECT_FALSE(::IsWindowEnabled(program.item(tw::kDeConvBtn)));
    EXPECT_EQ(::SendMessageW(program.item(tw::kConvAlgItem1), BM_GETCHECK, 0, 0), BST_CHECKED);
    for (int hidden : { tw::kLabel1, tw::kCodeProgress, tw::kRichEdit1, tw::kStopBtn })
        EXPECT_FALSE(::IsWindowVisible(program.item(hidden))) << hidden;
    EXPECT_EQ(program.focus(), memo);
    EXPECT_EQ(program.inputsLine(), "masked=1 alg=1 file=0 folder=0 sub=1");

    // The client area is the drawn 536 x 421 at the monitor's DPI.
    RECT client {};
    ::GetClientRect(program.window(), &client);
    const UINT dpi = ::GetDpiForWindow(program.window());
    EXPECT_EQ(client.right, ::MulDiv(536, static_cast<int>(dpi), 96));
    EXPECT_EQ(client.bottom, ::MulDiv(421, static_cast<int>(dpi), 96));
}

// ---- the masked memo ----

TEST_F(Win32Window, TypedCodeShowsAsBulletsAndIsKeptWhole)
{
    program.activate();
    Type(L"ab");
    Press(VK_RETURN);
    Type(L"c\U0001F600");
    ASSERT_TRUE(CodeBecomes("ab\r\nc\xF0\x9F\x98\x80"));
    // Four bullets after the break: c, and the two halves of the pair.
    EXPECT_EQ(TextOf(memo), std::wstring(2, kBullet) + L"\r\n" + std::wstring(3, kBullet));

    // Ctrl+Backspace takes the line back to its start and types nothing.
    Press(VK_BACK, { VK_CONTROL });
    ASSERT_TRUE(CodeBecomes("ab\r\n"));
    // Backspace takes a whole line break.
    Press(VK_BACK);
    ASSERT_TRUE(CodeBecomes("ab"));

    // Alt with a letter types nothing.
    Press('Q', { VK_MENU });
    Type(L"z");
    ASSERT_TRUE(CodeBecomes("abz"));

    // The eye shows the code, and masks it again.
    ::SendMessageW(program.item(tw::kShowCodeBtn), BM_CLICK, 0, 0);
    EXPECT_EQ(TextOf(memo), L"abz");
    EXPECT_EQ(program.inputsLine().substr(0, 8), "masked=0");
    ::SendMessageW(program.item(tw::kShowCodeBtn), BM_CLICK, 0, 0);
    EXPECT_EQ(TextOf(memo), std::wstring(3, kBullet));
}

TEST_F(Win32Window, EditMessagesFromOutsideChangeTheCodeButNeverReadIt)
{
    ::SendMessageW(memo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"secret\nline"));
    EXPECT_EQ(program.code(), "secret\r\nline");
    const std::wstring shown = TextOf(memo);
    EXPECT_TRUE(OnlyBulletsAndBreaks(shown));
    EXPECT_EQ(shown.size(), 12u);

    ::SendMessageW(memo, EM_SETSEL, 0, 6);
    ::SendMessageW(memo, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"open"));
    EXPECT_EQ(program.code(), "open\r\nline");
    ::SendMessageW(memo, EM_SETSEL, 4, 6);
    ::SendMessageW(memo, WM_CLEAR, 0, 0);
    EXPECT_EQ(program.code(), "openline");
    EXPECT_TRUE(OnlyBulletsAndBreaks(TextOf(memo)));
}

TEST_F(Win32Window, PasteCutCopyAndUndoNeverLeakOrBringBackStaleBullets)
{
    const auto putOnClipboard = [](const std::wstring& text) {
        ASSERT_TRUE(::OpenClipboard(nullptr));
        ::EmptyClipboard();
        HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        memcpy(::GlobalLock(data), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        ::GlobalUnlock(data);
        ::SetClipboardData(CF_UNICODETEXT, data);
        ::CloseClipboard();
    };
    const auto clipboard = []() -> std::wstring {
        std::wstring text;
        if (::OpenClipboard(nullptr)) {
            if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
                text = static_cast<const wchar_t*>(::GlobalLock(data));
                ::GlobalUnlock(data);
            }
            ::CloseClipboard();
        }
        return text;
    };

    putOnClipboard(L"pa\nste");
    ::SendMessageW(memo, WM_PASTE, 0, 0);
    EXPECT_EQ(program.code(), "pa\r\nste");
    EXPECT_TRUE(OnlyBulletsAndBreaks(TextOf(memo)));

    // Masked, neither copy nor cut takes anything out (nor removes anything).
    putOnClipboard(L"before");
    ::SendMessageW(memo, EM_SETSEL, 0, -1);
    ::SendMessageW(memo, WM_COPY, 0, 0);
    ::SendMessageW(memo, WM_CUT, 0, 0);
    EXPECT_EQ(clipboard(), L"before");
    EXPECT_EQ(program.code(), "pa\r\nste");

    // Typed while masked, undone while shown: the code comes back, never bullets.
    program.activate();
    ::SendMessageW(memo, EM_SETSEL, 7, 7);
    Type(L"XY");
    ASSERT_TRUE(CodeBecomes("pa\r\nsteXY"));
    Press('S', { VK_MENU }); // the eye's access key leaves the focus in the memo
    ASSERT_TRUE(WaitFor([&] { return TextOf(memo) == L"pa\r\nsteXY"; }));
    Press('Z', { VK_CONTROL });
    ASSERT_TRUE(CodeBecomes("pa\r\nste"));
    EXPECT_EQ(TextOf(memo), L"pa\r\nste");
    EXPECT_TRUE(::SendMessageW(memo, EM_UNDO, 0, 0));
    EXPECT_EQ(program.code(), "");
    EXPECT_EQ(TextOf(memo), L"");
    EXPECT_FALSE(::SendMessageW(memo, EM_CANUNDO, 0, 0));
}

TEST_F(Win32Window, ConfirmTheCodeTakesEnterOnlyWhenTheCodesAgree)
{
    program.command("confirm-rule=abc");
    LRESULT answer = -1;
    std::string typed;
    std::thread asking([&] {
        answer = program.command("ask-code");
        typed = program.reply();
    });
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (dialog = program.findTopLevel(tw::kCodeConfirmClass)) != nullptr; }));
    EXPECT_EQ(TextOf(dialog), L"Confirm the code");
    EXPECT_EQ(TextOf(::GetDlgItem(dialog, tw::kPromptLbl)), L"Type the conversion code once more:");
    HWND field = ::GetDlgItem(dialog, tw::kCodeField);
    ::SetForegroundWindow(dialog);
    Type(L"abd");
    Press(VK_RETURN); // not equal: a new line
    Press(VK_BACK);
    Press(VK_BACK);
    Type(L"c");
    ASSERT_TRUE(WaitFor([&] { return TextOf(field) == std::wstring(3, kBullet); }));
    Press(VK_RETURN); // equal: confirms
    asking.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(typed, "abc");

    // Escape cancels; an armed answer comes at once.
    std::thread cancelling([&] { answer = program.command("ask-code"); });
    ASSERT_TRUE(WaitFor([&] { return (dialog = program.findTopLevel(tw::kCodeConfirmClass)) != nullptr; }));
    ::SetForegroundWindow(dialog);
    Press(VK_ESCAPE);
    cancelling.join();
    EXPECT_EQ(answer, 0);
    program.command("next-code=armed");
    EXPECT_EQ(program.command("ask-code"), 1);
    EXPECT_EQ(program.reply(), "armed");
}

// ---- keys and buttons ----

TEST_F(Win32Window, AccessKeysAndEnterRouting)
{
    // A target and a locking box enable both; the runs they start fail at once (no such file),
    // and "Confirm the code" is cancelled.
    program.command("record-messages");
    program.selectFile(L"C:\\no-such-target.txt");
    program.click(tw::kUseFileName);
    program.command("next-code=<cancel>");
    program.command("focus=memo"); // the box's click took it
    EXPECT_EQ(TextOf(program.window()), L"C:\\no-such-target.txt");
    EXPECT_TRUE(::IsWindowEnabled(program.item(tw::kDeConvBtn)));
    program.activate();
    program.events();

    // Tab from the memo: the eye, then Convert; there Escape clicks Deconvert.
    Press(VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return program.focus() == program.item(tw::kShowCodeBtn); }))
        << ::testing::PrintToString(ClassOf(program.focus()));
    Press(VK_TAB);
    ASSERT_TRUE(WaitFor([&] { return program.focus() == program.item(tw::kConvBtn); }));
    Press(VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return program.events() == "deconvertClicked\n"; }));
    ASSERT_TRUE(program.runEnds());

    // Disabled, they leave the keyboard with the memo.
    program.command("enable=0");
    EXPECT_EQ(program.focus(), memo);
    program.command("enable=1");

    // In the memo Enter is a new line, not Convert; the access keys click from anywhere.
    Press(VK_RETURN);
    ASSERT_TRUE(CodeBecomes("\r\n"));
    EXPECT_EQ(program.events(), "codeChanged\n");
    Press('C', { VK_MENU });
    ASSERT_TRUE(WaitFor([&] { return program.events() == "convertClicked\n"; }));
    Press('D', { VK_MENU });
    ASSERT_TRUE(WaitFor([&] { return program.events() == "deconvertClicked\n"; }));
    ASSERT_TRUE(program.runEnds());
}

TEST_F(Win32Window, HelpOpensWithF1AndTheQuestionMarkAndGivesTheFocusBack)
{
    HWND help = program.item(tw::kRichEdit1);
    // 18 lines of 1303 characters in all; the box may count its paragraph ends twice.
    EXPECT_GE(::SendMessageW(help, WM_GETTEXTLENGTH, 0, 0), 1303 + 17);
    EXPECT_EQ(TextOf(help).substr(0, 8), L"Tessarin");
    program.activate();
    Press(VK_F1);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(help) && program.focus() == help; }));
    EXPECT_EQ(::SendMessageW(program.item(tw::kSpeedButton1), BM_GETCHECK, 0, 0), BST_CHECKED);
    DWORD start = 1;
    DWORD end = 1;
    ::SendMessageW(help, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    // Exit, "?", the bar and the status line stay above the help; Convert lies beneath it.
    RECT exitPlace {};
    ::GetWindowRect(program.item(tw::kExitBtn), &exitPlace);
    EXPECT_EQ(::WindowFromPoint({ exitPlace.left + 3, exitPlace.top + 3 }), program.item(tw::kExitBtn));
    RECT convertPlace {};
    ::GetWindowRect(program.item(tw::kConvBtn), &convertPlace);
    EXPECT_EQ(::WindowFromPoint({ convertPlace.left + 3, convertPlace.top + 3 }), help);

    Press(VK_F1);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindowVisible(help) && program.focus() == memo; }));

    // A click on "?" flips it and shows the help, which takes the keyboard as with F1 (the button
    // itself never takes the focus); the next click gives the focus back.
    HWND question = program.item(tw::kSpeedButton1);
    ::SendMessageW(question, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(question, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(::IsWindowVisible(help));
    EXPECT_EQ(::SendMessageW(question, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(program.focus(), help);
    ::SendMessageW(question, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::SendMessageW(question, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(::IsWindowVisible(help));
    EXPECT_EQ(::SendMessageW(question, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(program.focus(), memo);
}

TEST_F(Win32Window, AboutLinkOpensTheHomePage)
{
    HWND link = ::GetDlgItem(program.item(tw::kPanel1), tw::kLabel5);
    program.events();
    ::SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ::SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(program.events(), "openHomePage\n");
}

// ---- the run's look ----

TEST_F(Win32Window, BusyShowsStopBarAndStatusAndHoldsOffOtherInput)
{
    program.command("busy");
    program.command("status=Converting C:\\a.txt");
    program.command("progress=500");
    EXPECT_TRUE(::IsWindowVisible(program.item(tw::kStopBtn)));
    EXPECT_TRUE(::IsWindowVisible(program.item(tw::kCodeProgress)));
    EXPECT_EQ(TextOf(program.item(tw::kLabel1)), L"Converting C:\\a.txt");
    EXPECT_EQ(::SendMessageW(program.item(tw::kCodeProgress), PBM_GETPOS, 0, 0), 500);
    for (int hidden : { tw::kOpenBtn, tw::kDirSelectBtn, tw::kConvBtn, tw::kDeConvBtn, tw::kExitBtn })
        EXPECT_FALSE(::IsWindowVisible(program.item(hidden))) << hidden;
    EXPECT_EQ(program.focus(), program.item(tw::kStopBtn));

    program.activate();
    program.events();
    Type(L"q"); // held off: the memo gets nothing
    Press(VK_SPACE); // Stop has the focus
    ASSERT_TRUE(WaitFor([&] { return program.events() == "stopClicked\n"; }));
    EXPECT_EQ(program.code(), "");

    program.command("idle");
    EXPECT_FALSE(::IsWindowVisible(program.item(tw::kStopBtn)));
    EXPECT_TRUE(::IsWindowVisible(program.item(tw::kExitBtn)));
    EXPECT_EQ(program.focus(), memo);
}

// ---- the prompts ----

TEST_F(Win32Window, AbortRetryPromptHasExactlyThoseButtonsWithRetryTheDefault)
{
    LRESULT answer = -1;
    std::thread asking([&] { answer = program.command("ask-prompt=The disk is not ready"); });
    HWND prompt = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (prompt = program.findTopLevel(L"#32770", L"Error")) != nullptr; }));
    std::vector<std::wstring> buttons;
    for (HWND child = ::GetWindow(prompt, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == L"Button" && ::IsWindowVisible(child))
            buttons.push_back(TextOf(child));
    }
    EXPECT_EQ(buttons, (std::vector<std::wstring> { L"&Abort", L"&Retry" }));
    ::SetForegroundWindow(prompt);
    Press(VK_RETURN);
    asking.join();
    EXPECT_EQ(answer, 1); // Retry

    program.command("next-prompt=abort");
    EXPECT_EQ(program.command("ask-prompt=again"), 0);
}

// ---- the folder dialog ----

TEST_F(Win32Window, FolderDialogOpensFoldersAndKeepsItsStateBetweenShowings)
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring root
        = std::wstring(temp) + L"tessarin-dirselect-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(root.c_str(), nullptr);
    ::CreateDirectoryW((root + L"\\alpha").c_str(), nullptr);
    ::CreateDirectoryW((root + L"\\beta").c_str(), nullptr);
    const std::string rootUtf8 = Utf8(root);

    LRESULT answer = -1;
    std::string folder;
    std::thread asking([&] {
        answer = program.command("ask-folder=" + rootUtf8);
        folder = program.reply();
    });
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (dialog = program.findTopLevel(tw::kDirSelectClass)) != nullptr; }));
    EXPECT_EQ(TextOf(dialog), L"Select the directory...");
    HWND list = ::GetDlgItem(dialog, tw::kDirectoryListBox1);
    HWND label = ::GetDlgItem(dialog, tw::kDirLbl);
    EXPECT_EQ(TextOf(label), root);
    EXPECT_EQ(TextOf(::GetDlgItem(dialog, tw::kCheckBox1)), L"Include &subfolders");
    // The path from the root down, then the two sub-folders.
    const auto count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
    ASSERT_GE(count, 3);
    const auto textAt = [&](LRESULT index) {
        wchar_t text[MAX_PATH] = {};
        ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
        return std::wstring(text);
    };
    EXPECT_EQ(textAt(count - 2), L"alpha");
    EXPECT_EQ(textAt(count - 1), L"beta");

    // A double click opens "beta"; unticked and cancelled, the dialog keeps both.
    ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
    ::SendMessageW(
        dialog, WM_COMMAND, MAKEWPARAM(tw::kDirectoryListBox1, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(TextOf(label), root + L"\\beta");
    ::SendMessageW(::GetDlgItem(dialog, tw::kCheckBox1), BM_CLICK, 0, 0);
    ::SendMessageW(::GetDlgItem(dialog, tw::kDirCancelBtn), BM_CLICK, 0, 0);
    asking.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(program.inputsLine(), "masked=1 alg=1 file=0 folder=0 sub=0");

    std::thread again([&] {
        answer = program.command("ask-folder=");
        folder = program.reply();
    });
    ASSERT_TRUE(WaitFor([&] { return (dialog = program.findTopLevel(tw::kDirSelectClass)) != nullptr; }));
    EXPECT_EQ(TextOf(::GetDlgItem(dialog, tw::kDirLbl)), root + L"\\beta");
    EXPECT_EQ(::SendMessageW(::GetDlgItem(dialog, tw::kCheckBox1), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    ::SendMessageW(::GetDlgItem(dialog, tw::kDirOKBtn), BM_CLICK, 0, 0);
    again.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Wide(folder), root + L"\\beta");

    ::RemoveDirectoryW((root + L"\\alpha").c_str());
    ::RemoveDirectoryW((root + L"\\beta").c_str());
    ::RemoveDirectoryW(root.c_str());
}

// ---- the shared behaviour at work ----

TEST_F(Win32Window, ConvertAndDeconvertFollowTheEnableRuleInBothForms)
{
    TreeFolder folder;
    const std::wstring file = folder / L"f.txt";
    WriteWholeFile(file, "content");
    const auto enabledAfter = [&](const std::function<void()>& action) {
        action();
        return program.convertEnabled();
    };
    EXPECT_FALSE(enabledAfter([&] { program.setCode(L"k"); })); // no target yet
    EXPECT_TRUE(enabledAfter([&] { program.selectFile(file); }));
    EXPECT_EQ(TextOf(program.window()), file);
    EXPECT_FALSE(enabledAfter([&] { program.setCode(L""); }));
    // A locking box counts in the second form (after an edit or a click of a box)...
    EXPECT_TRUE(enabledAfter([&] { program.click(tw::kUseFolderName); }));
    // ...but not in the first, after Select File.
    EXPECT_FALSE(enabledAfter([&] { program.selectFile(file); }));
    // The folder dialog's OK applies the second form.
    EXPECT_TRUE(enabledAfter([&] { program.selectFolder(folder.path()); }));
    EXPECT_EQ(TextOf(program.window()), folder.path() + L"\\*.*");
    EXPECT_FALSE(enabledAfter([&] { program.click(tw::kUseFolderName); }));
    // A cancelled file dialog keeps the target and applies the first form.
    program.setCode(L"k");
    EXPECT_TRUE(enabledAfter([&] {
        program.command("next-file=");
        program.click(tw::kOpenBtn);
    }));
    EXPECT_EQ(TextOf(program.window()), folder.path() + L"\\*.*");
}

TEST_F(Win32Window, ConvertsASmallTreeAndDeconvertsItBack)
{
    TreeFolder folder;
    ::CreateDirectoryW((folder / L"sub").c_str(), nullptr);
    const std::pair<std::wstring, std::string> files[] = {
        { L"a.txt", std::string(10001, 'a') },
        { L"b.bin", "short" },
        { L"sub\\c.dat", std::string(4097, 'c') },
    };
    for (const auto& [name, content] : files)
        WriteWholeFile(folder / name, content);
    program.command("record-messages");
    program.selectFolder(folder.path());
    program.setCode(L"two\nlines");
    program.command("next-code=two\nlines"); // masked: typed once more
    program.click(tw::kConvBtn);
    ASSERT_TRUE(program.runEnds());
    EXPECT_EQ(program.messages(), "");
    for (const auto& [name, content] : files) {
        const std::string converted = ReadWholeFile(folder / name);
        EXPECT_EQ(converted.size(), content.size());
        EXPECT_NE(converted, content) << Utf8(name);
    }

    program.click(tw::kDeConvBtn);
    ASSERT_TRUE(program.runEnds());
    EXPECT_EQ(program.messages(), "");
    for (const auto& [name, content] : files)
        EXPECT_EQ(ReadWholeFile(folder / name), content) << Utf8(name);
}

TEST_F(Win32Window, StopEndsTheRunWithTheFilesDoneCommittedAndTheRestUntouched)
{
    TreeFolder folder;
    constexpr int kFiles = 400;
    const std::string content(30000, 's');
    for (int i = 0; i < kFiles; ++i)
        WriteWholeFile(folder / (L"f" + std::to_wstring(1000 + i)), content);
    program.command("record-messages");
    program.selectFolder(folder.path());
    program.click(tw::kShowCodeBtn); // shown: no second asking
    program.setCode(L"stop");
    program.click(tw::kConvBtn);
    // Stopped once the files are under way ("file i of n" in the status line).
    ASSERT_TRUE(WaitFor([&] {
        return TextOf(program.item(tw::kLabel1)).find(L" file ") != std::wstring::npos
            || !::IsWindowVisible(program.item(tw::kStopBtn));
    }));
    program.click(tw::kStopBtn);
    ASSERT_TRUE(program.runEnds());

    int converted = 0;
    for (int i = 0; i < kFiles; ++i)
        converted += ReadWholeFile(folder / (L"f" + std::to_wstring(1000 + i))) != content ? 1 : 0;
    EXPECT_LT(converted, kFiles);
    EXPECT_EQ(program.messages(),
        "Stopped: " + std::to_string(converted) + (converted == 1 ? " file was" : " files were")
            + " converted. The file in progress and the rest were left as they were.\n");
    EXPECT_TRUE(::IsWindowVisible(program.item(tw::kExitBtn)));
}

// The bytes the window writes, for .ci/compare-window: with TESSARIN_WINDOW_TREE (a folder) and
// TESSARIN_WINDOW_RUN ("ALGORITHM LOCKING": original, improved or exchange; none, file or
// folder) set, the window converts that tree under the code "the code" CR LF "second line".
TEST(Win32WindowBytes, ConvertsTheTreeGiven)
{
    wchar_t tree[MAX_PATH] = {};
    wchar_t run[64] = {};
    if (!::GetEnvironmentVariableW(L"TESSARIN_WINDOW_TREE", tree, MAX_PATH)
        || !::GetEnvironmentVariableW(L"TESSARIN_WINDOW_RUN", run, 64))
        GTEST_SKIP() << "run by .ci/compare-window";
    const std::wstring settings = run;
    const std::wstring algorithm = settings.substr(0, settings.find(L' '));
    const std::wstring locking = settings.substr(settings.find(L' ') + 1);
    Program program;
    ASSERT_NE(program.window(), nullptr);
    program.command("record-messages");
    program.selectFolder(tree);
    program.click(algorithm == L"original" ? tw::kConvAlgItem0
            : algorithm == L"exchange"     ? tw::kConvAlgItem2
                                           : tw::kConvAlgItem1);
    if (locking == L"file")
        program.click(tw::kUseFileName);
    if (locking == L"folder")
        program.click(tw::kUseFolderName);
    program.setCode(L"the code\nsecond line");
    program.command("next-code=the code\nsecond line");
    ASSERT_TRUE(program.convertEnabled());
    program.click(tw::kConvBtn);
    ASSERT_TRUE(program.runEnds());
    EXPECT_EQ(program.messages(), "");
}

// ---- the command line ----

TEST(Win32CommandLine, APathGivenStartsWithThatTarget)
{
    Program program(L"C:\\windows\\win.ini");
    ASSERT_NE(program.window(), nullptr);
    EXPECT_EQ(TextOf(program.window()), L"C:\\windows\\win.ini");
}

} // namespace
