/*
 * Runs the window's modal questions: a custom "Confirm the code" window with its own message loop,
 * the Abort/Retry task dialog and plain message boxes. Each first checks the test seams in Armed()
 * and, when one is set, answers from it without showing anything. The confirm window and its
 * procedure share a ConfirmState through GWLP_USERDATA; OK, Cancel or closing clears running,
 * which ends AskCodeAgain's loop.
 */
#include "win32/prompts.h"

#include "fileio/win32.h"
#include "win32/codememo.h"
#include "win32/looks.h"
#include "win32/seams.h"

namespace tessarin::win32 {

namespace {

// Lives on AskCodeAgain's stack for the whole loop; accepted is set only by OK or IDOK.
struct ConfirmState
{
    bool running = true;
    bool accepted = false;
};

LRESULT CALLBACK CodeConfirmProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until AskCodeAgain stores the state after CreateWindowExW, so messages sent during
    // creation find nothing and are ignored.
    auto* state = reinterpret_cast<ConfirmState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_COMMAND:
        // IDOK and IDCANCEL are what the dialog manager sends for Enter and Escape; the buttons
        // send their own ids.
        if (state && (LOWORD(wParam) == IDOK || LOWORD(wParam) == kOkBtn)) {
            state->accepted = true;
            state->running = false;
        } else if (state && (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == kCancelBtn)) {
            state->running = false;
        }
        return 0;
    // Returning 0 keeps DefWindowProcW from destroying the window; AskCodeAgain destroys it only
    // after reading the typed code.
    case WM_CLOSE:
        if (state)
            state->running = false;
        return 0;
    // The label draws transparently in window text over the button-face background.
    case WM_CTLCOLORSTATIC:
        ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        ::SetTextColor(reinterpret_cast<HDC>(wParam), kWindowText);
        return reinterpret_cast<LRESULT>(ButtonFaceBrush());
    case WM_CTLCOLOREDIT:
        ::SetBkColor(reinterpret_cast<HDC>(wParam), kWhite);
        ::SetTextColor(reinterpret_cast<HDC>(wParam), kWindowText);
        return reinterpret_cast<LRESULT>(WhiteBrush());
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void RegisterCodeConfirmClass(HINSTANCE instance)
{
    RegisterWindowClass(instance, kCodeConfirmClass, CodeConfirmProc, ButtonFaceBrush());
}

// A window rectangle of the given client size, centred over the owner.
RECT CentredOver(HWND owner, int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi)
{
    // AdjustWindowRectExForDpi grows the client size by the caption and frame at this dpi.
    RECT frame { 0, 0, clientWidth, clientHeight };
    ::AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi);
    RECT around {};
    ::GetWindowRect(owner, &around);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Centres on the owner's window rectangle: an owner spanning 100 to 700 and a width of 300
    // give left (800 - 300) / 2 = 250.
    const int left = (around.left + around.right - width) / 2;
    const int top = (around.top + around.bottom - height) / 2;
    return { left, top, left + width, top + height };
}

} // namespace

std::optional<std::wstring> AskCodeAgain(
    HWND owner, const std::function<bool(const std::wstring&)>& enterConfirms)
{
    // An armed answer is used once, then cleared so the next call asks again.
    if (auto armed = Armed().nextCode) {
        Armed().nextCode.reset();
        return *armed;
    }
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    RegisterCodeConfirmClass(instance);
    const UINT dpi = DpiOf(owner);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    // Client size 297 by 185 at 96 dpi, scaled to the owner's dpi.
    const RECT frame = CentredOver(owner, Scaled(297, dpi), Scaled(185, dpi), style, exStyle, dpi);
    ConfirmState state;
    HWND window = ::CreateWindowExW(exStyle, kCodeConfirmClass, L"Confirm the code", style, frame.left,
        frame.top, frame.right - frame.left, frame.bottom - frame.top, owner, nullptr, instance, nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    // The font lives until return, after DestroyWindow, so no control keeps a deleted font.
    UniqueFont font(MakeFont({}, dpi));
    auto make = [&](const wchar_t* className, const wchar_t* text, DWORD controlStyle, int id, RECT drawn,
                    DWORD controlExStyle = 0) {
        // The drawn rectangle's right and bottom are passed as width and height.
        HWND control = ::CreateWindowExW(controlExStyle, className, text,
            WS_CHILD | WS_VISIBLE | controlStyle, Scaled(drawn.left, dpi), Scaled(drawn.top, dpi),
            Scaled(drawn.right, dpi), Scaled(drawn.bottom, dpi), window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
        return control;
    };
    // Created in tab order: the field, OK, Cancel.
    HWND field = make(WC_EDITW, L"", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
        kCodeField, { 8, 28, 281, 113 }, WS_EX_CLIENTEDGE);
    HWND ok = make(WC_BUTTONW, L"OK", WS_TABSTOP | BS_PUSHBUTTON, kOkBtn, { 64, 152, 75, 25 });
    HWND cancel = make(WC_BUTTONW, L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, kCancelBtn, { 158, 152, 75, 25 });
    make(WC_STATICW, L"Type the conversion code once more:", SS_LEFT, kPromptLbl, { 8, 8, 281, 16 });
    SetButtonGlyph(ok, GlyphKind::Ok, dpi);
    SetButtonGlyph(cancel, GlyphKind::Cancel, dpi);
    CodeMemo* memo = CodeMemo::Attach(field, nullptr);
    // An empty enterConfirms makes Enter always start a new line.
    memo->setEnterConfirms(
        [&enterConfirms](const std::wstring& typed) { return enterConfirms && enterConfirms(typed); });

    ::EnableWindow(owner, FALSE);
    ::ShowWindow(window, SW_SHOW);
    ::SetFocus(field);
    MSG message;
    bool quit = false;
    while (state.running) {
        // GetMessageW returns 0 on WM_QUIT and -1 on error; either ends the loop, and the quit is
        // posted again below so the outer loop also stops.
        if (::GetMessageW(&message, nullptr, 0, 0) <= 0) {
            quit = true;
            break;
        }
        if (!::IsDialogMessageW(window, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    std::optional<std::wstring> typed;
    // Read before DestroyWindow, since the memo belongs to the field; the owner is re-enabled
    // before the destroy so activation can go back to it.
    if (state.accepted)
        typed = memo->code();
    ::EnableWindow(owner, TRUE);
    ::DestroyWindow(window);
    ::SetActiveWindow(owner);
    if (quit)
        ::PostQuitMessage(static_cast<int>(message.wParam));
    return typed;
}

fileio::PromptAnswer AskAbortRetry(HWND owner, const std::wstring& message)
{
    if (auto armed = Armed().nextPrompt) {
        Armed().nextPrompt.reset();
        return *armed;
    }
    // MessageBox has no Abort and Retry pair without Ignore: a task dialog with two buttons.
    const TASKDIALOG_BUTTON buttons[] = { { IDABORT, L"&Abort" }, { IDRETRY, L"&Retry" } };
    TASKDIALOGCONFIG config {};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    // Escape and the close button end the dialog as IDCANCEL, which counts as Abort below.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.pszWindowTitle = L"Error";
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = message.c_str();
    config.cButtons = 2;
    config.pButtons = buttons;
    config.nDefaultButton = IDRETRY;
    // Starts at Abort so a failed TaskDialogIndirect or any button other than Retry answers Abort.
    int pressed = IDABORT;
    if (FAILED(::TaskDialogIndirect(&config, &pressed, nullptr, nullptr)))
        return fileio::PromptAnswer::Abort;
    return pressed == IDRETRY ? fileio::PromptAnswer::Retry : fileio::PromptAnswer::Abort;
}

void ShowMessageBox(HWND owner, const std::wstring& message, bool failure)
{
    // Tests that record messages get the UTF-8 text and no box is shown.
    if (Armed().recordMessages) {
        Armed().messages.push_back(fileio::win32::Utf8(message));
        return;
    }
    ::MessageBoxW(owner, message.c_str(), failure ? L"Error" : L"Tessarin",
        MB_OK | (failure ? MB_ICONERROR : MB_ICONINFORMATION));
}

} // namespace tessarin::win32
