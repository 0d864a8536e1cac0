/*
 * Builds the main window and its controls, scales them for the monitor's DPI, turns what the user
 * does into MainEvents calls, and carries out the port methods through which the shared behaviour
 * shows state and asks questions. Controls are created at 96-dpi rectangles kept in m_placed,
 * which applyDpi repositions, refonts and gives glyphs at start and on each DPI change. Input
 * arrives two ways: preTranslate filters messages from the loop (busy lockout, F1, Alt+S, Tab
 * order) before IsDialogMessageW, and Proc, bound at WM_NCCREATE through GWLP_USERDATA, hands the
 * rest to handle and onCommand. Each forward to m_events is recorded for tests and skipped while
 * no events are connected; work from other threads is queued under m_tasksLock and run on
 * kRunTasksMessage.
 */
#include "win32/mainwindow.h"

#include "fileio/win32.h"
#include "ui/helptext.h"
#include "win32/codememo.h"
#include "win32/prompts.h"
#include "win32/resource.h"
#include "win32/seams.h"

#include <algorithm>
#include <commdlg.h>
#include <cwchar>
#include <initguid.h>
#include <oleacc.h>
#include <richedit.h>
#include <shellapi.h>

namespace tessarin::win32 {

using fileio::win32::Utf8;
using fileio::win32::Wide;

namespace {

// The client size at 96 dpi; applyDpi scales it and adds the frame for the current DPI.
constexpr int kClientWidth = 536;
constexpr int kClientHeight = 421;
// Posted by postToGuiThread and handled by runTasks on the window's thread.
constexpr UINT kRunTasksMessage = WM_APP + 1;
constexpr wchar_t kPanelClass[] = L"TessarinPanel";
constexpr wchar_t kHomePageHost[] = L"tessarin.example.org";
constexpr DWORD kMainStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kMainExStyle = WS_EX_DLGMODALFRAME | WS_EX_ACCEPTFILES | WS_EX_CONTROLPARENT;

// A group box draws its frame and title only; beneath the window's clipped children its inside
// would keep whatever was there before (the help box, another window).
LRESULT CALLBACK GroupBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_ERASEBKGND) {
        RECT client;
        ::GetClientRect(box, &client);
        ::FillRect(reinterpret_cast<HDC>(wParam), &client, WhiteBrush());
        return 1;
    }
    if (message == WM_PAINT) // a repaint always erases the inside first
        ::InvalidateRect(box, nullptr, TRUE);
    return ::DefSubclassProc(box, message, wParam, lParam);
}

TMainForm* FormOf(HWND window)
{
    return reinterpret_cast<TMainForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool ModifierHeld()
{
    // The high bit of GetKeyState means the key is down; OR-ing the three states keeps that bit if
    // any of them is down.
    return (::GetKeyState(VK_SHIFT) | ::GetKeyState(VK_CONTROL) | ::GetKeyState(VK_MENU)) & 0x8000;
}

bool IsUsable(HWND control)
{
    return control && ::IsWindowVisible(control) && ::IsWindowEnabled(control);
}

} // namespace

TMainForm::TMainForm(HINSTANCE instance)
    : m_instance(instance)
{
    ::InitializeCriticalSection(&m_tasksLock);
    // The common control classes, and through Msftedit.dll the rich edit class of the help box,
    // must exist before createControls makes controls from them.
    INITCOMMONCONTROLSEX controls {};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES;
    ::InitCommonControlsEx(&controls);
    ::LoadLibraryW(L"Msftedit.dll");
    RegisterSpeedButtonClass(instance);

    // The main class erases to white; the panel class has no brush, as PanelProc erases it.
    RegisterWindowClass(instance, kMainWindowClass, Proc, WhiteBrush(),
        ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_TESSARIN)));
    RegisterWindowClass(instance, kPanelClass, PanelProc);

    // The caption is the target, and there is none yet.
    m_window = ::CreateWindowExW(kMainExStyle, kMainWindowClass, L"", kMainStyle, CW_USEDEFAULT,
        CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr, instance, this);
    // Proc binds the form at WM_NCCREATE through the creation parameter, so m_window is set before
    // CreateWindowExW returns; the DPI read here is that of the monitor the window opened on.
    m_dpi = DpiOf(m_window);
    // createControls must come first: applyDpi moves and refonts only the controls recorded in
    // m_placed, and fillHelp and the screen-reader notes look controls up by id.
    createControls();
    applyDpi(m_dpi);
    fillHelp();
    annotateMemoForScreenReaders();
    // Made once, hidden; it keeps its folder and its box until the program ends.
    m_dirSelect = std::make_unique<TDirSelect>(instance, m_window);

    // Centred on the screen where it opens.
    RECT frame {};
    ::GetWindowRect(m_window, &frame);
    // The window is centred in the work area, e.g. a frame 560 wide in a work area from 0 to 1920
    // starts at (1920 - 560) / 2 = 680.
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(m_window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(m_window, nullptr, (work.left + work.right - width) / 2,
        (work.top + work.bottom - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TMainForm::~TMainForm()
{
    // The properties set by annotateMemoForScreenReaders are cleared while the memo still exists,
    // then the services object is released.
    if (m_accessibility) {
        IAccPropServices* services = m_accessibility;
        const MSAAPROPID props[] = { PROPID_ACC_STATE, PROPID_ACC_ROLE };
        if (HWND memo = ::GetDlgItem(m_window, kCodeMemo))
            services->ClearHwndProps(memo, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, props, 2);
        services->Release();
    }
    // The folder selector goes before the main window it was made over; IsWindow skips a window
    // closeWindow has already destroyed.
    m_dirSelect.reset();
    if (::IsWindow(m_window))
        ::DestroyWindow(m_window);
    if (m_logo)
        ::DeleteObject(m_logo);
    ::DeleteCriticalSection(&m_tasksLock);
}

// Creates a child at zero size and records its rectangle at 96 dpi for applyDpi, which reads right
// and bottom as width and height: {8, 376, 401, 13} at 144 dpi becomes x 12, y 564, 602 wide and
// 20 high. The id travels in the menu parameter, as child windows take it.
HWND TMainForm::place(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id,
    RECT drawn, DWORD exStyle)
{
    // WS_CLIPSIBLINGS keeps overlapping controls, such as the help box lying over the memo, from
    // painting over one another.
    HWND control = ::CreateWindowExW(exStyle, className, text, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), m_instance, nullptr);
    m_placed.push_back({ control, drawn });
    return control;
}

void TMainForm::createControls()
{
    HWND w = m_window;
    const DWORD tab = WS_TABSTOP | WS_VISIBLE;
    // Label1, the progress bar, the help box and Stop are made without WS_VISIBLE; showBusy and
    // setHelpVisible show them.
    place(w, WC_STATICW, L"Label1", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kLabel1, { 8, 376, 401, 13 });
    place(w, WC_STATICW, L"Convertion Code:", WS_VISIBLE | SS_LEFT, kLabel2, { 8, 56, 150, 13 });
    place(w, WC_STATICW, L"", WS_VISIBLE | SS_OWNERDRAW, kImage1, { 296, 8, 65, 89 });
    place(w, kSpeedButtonClass, L"?", WS_VISIBLE, kSpeedButton1, { 424, 384, 23, 25 });
    place(w, WC_EDITW, L"", tab | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, kCodeMemo,
        { 8, 72, 281, 289 }, WS_EX_CLIENTEDGE);
    place(w, WC_BUTTONW, L"", tab | BS_AUTOCHECKBOX | BS_PUSHLIKE, kShowCodeBtn, { 267, 49, 22, 22 });
    place(w, WC_BUTTONW, L"&Convert", tab | BS_PUSHBUTTON | WS_DISABLED, kConvBtn, { 352, 288, 121, 25 });
    place(w, WC_BUTTONW, L"E&xit", tab | BS_PUSHBUTTON, kExitBtn, { 456, 384, 75, 25 });
    place(w, WC_BUTTONW, L"Select &File", tab | BS_PUSHBUTTON, kOpenBtn, { 8, 16, 105, 25 });
    place(w, WC_BUTTONW, L"&Deconvert", tab | BS_PUSHBUTTON | WS_DISABLED, kDeConvBtn, { 352, 328, 121, 25 });
    place(w, PROGRESS_CLASSW, L"", 0, kCodeProgress, { 8, 392, 401, 16 });
    place(w, WC_BUTTONW, L"Select Fo&lder", tab | BS_PUSHBUTTON, kDirSelectBtn, { 168, 16, 105, 25 });
    // The panel's user data holds the form for PanelProc and LinkProc; the labels below are the
    // panel's children, so their clicks reach PanelProc.
    HWND panel = place(w, kPanelClass, L"", WS_VISIBLE, kPanel1, { 368, 8, 161, 89 });
    ::SetWindowLongPtrW(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    place(panel, WC_STATICW, L"Tessarin", WS_VISIBLE | SS_CENTER | SS_NOTIFY, kLabel3, { 8, 8, 145, 29 });
    place(panel, WC_STATICW, L"ver. 1.1", WS_VISIBLE | SS_CENTER | SS_NOTIFY, kLabel4, { 40, 40, 81, 16 });
    // The inner call swaps in LinkProc and returns the static control's own procedure, which the
    // outer call stores in the label's user data for LinkProc to forward to.
    HWND link = place(panel, WC_STATICW, kHomePageHost, WS_VISIBLE | SS_CENTER | SS_NOTIFY | SS_NOPREFIX,
        kLabel5, { 8, 72, 145, 13 });
    ::SetWindowLongPtrW(link, GWLP_USERDATA,
        ::SetWindowLongPtrW(link, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TMainForm::LinkProc)));
    place(w, WC_BUTTONW, L"Convertion Algorithm", WS_VISIBLE | BS_GROUPBOX, kConvAlg, { 304, 112, 225, 73 });
    place(w, WC_BUTTONW, L"Original (ver. 1.0)", tab | WS_GROUP | BS_AUTORADIOBUTTON, kConvAlgItem0,
        { 312, 128, 209, 17 });
    place(w, WC_BUTTONW, L"New && Improved (ver. 1.1)", WS_VISIBLE | BS_AUTORADIOBUTTON, kConvAlgItem1,
        { 312, 145, 209, 17 });
    place(w, WC_BUTTONW, L"Exchange", WS_VISIBLE | BS_AUTORADIOBUTTON, kConvAlgItem2, { 312, 162, 209, 17 });
    place(w, WC_BUTTONW, L"File locking", WS_VISIBLE | BS_GROUPBOX, kGroupBox1, { 304, 192, 225, 73 });
    place(w, WC_BUTTONW, L"Add file name to the code", tab | WS_GROUP | BS_AUTOCHECKBOX, kUseFileName,
        { 320, 216, 200, 17 });
    place(w, WC_BUTTONW, L"Add folder name to the code", tab | BS_AUTOCHECKBOX, kUseFolderName,
        { 320, 240, 200, 17 });
    place(w, MSFTEDIT_CLASS, L"", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
        kRichEdit1, { 8, 8, 521, 353 }, WS_EX_CLIENTEDGE);
    // Stop has Exit's place and size; showBusy and showIdle show only one of the two at a time.
    place(w, WC_BUTTONW, L"&Stop", WS_TABSTOP | BS_PUSHBUTTON, kStopBtn, { 456, 384, 75, 25 });

    ::CheckDlgButton(w, kConvAlgItem1, BST_CHECKED);
    ::SendMessageW(::GetDlgItem(w, kCodeProgress), PBM_SETRANGE32, 0, 1000);
    // Each change the memo reports is recorded and passed on as codeChanged; the progress range 0
    // to 1000 set above matches the thousandths of showProgress.
    m_memo = CodeMemo::Attach(::GetDlgItem(w, kCodeMemo), [this] {
        record("codeChanged");
        if (m_events)
            m_events->codeChanged();
    });

    // Group boxes lie beneath their items; the help box, when shown, above all but the status
    // line, the bar, "?", Exit and Stop, so the help can always be closed and the program left.
    for (int id : { kConvAlg, kGroupBox1 }) {
        ::SetWindowPos(
            ::GetDlgItem(w, id), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ::SetWindowSubclass(::GetDlgItem(w, id), GroupBoxProc, 0, 0);
    }
    for (int id : { kRichEdit1, kLabel1, kCodeProgress, kSpeedButton1, kExitBtn, kStopBtn })
        ::SetWindowPos(::GetDlgItem(w, id), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The tooltip is a popup owned by the main window, not a child of it.
    m_tooltip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0,
        0, 0, w, nullptr, m_instance, nullptr);
    const std::pair<int, const wchar_t*> tips[] = {
        { kCodeMemo, L"Input here the text which will be used for convertions" },
        { kShowCodeBtn, L"Show the code (Alt+S)" },
        { kOpenBtn, L"Click here to select a file for convertion" },
        { kDirSelectBtn, L"Click here to select a folder for convertion" },
    };
    for (const auto& [id, text] : tips) {
        TTTOOLINFOW tool {};
        tool.cbSize = sizeof(tool);
        // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch
        // that control's mouse messages itself.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = w;
        tool.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(w, id));
        tool.lpszText = const_cast<wchar_t*>(text);
        ::SendMessageW(m_tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// Each UniqueFont assignment below deletes the font made for the previous DPI.
void TMainForm::applyDpi(UINT dpi)
{
    m_dpi = dpi;
    // Heights are at 96 dpi: 11 for text, 20 bold for "?", 24 bold italic for the title, 13 bold
    // for the version, and 11 underlined for the link under the pointer.
    m_font = UniqueFont(MakeFont({ 11 }, dpi));
    m_speedFont = UniqueFont(MakeFont({ 20, true }, dpi));
    m_titleFont = UniqueFont(MakeFont({ 24, true, true }, dpi));
    m_versionFont = UniqueFont(MakeFont({ 13, true }, dpi));
    m_linkFont = UniqueFont(MakeFont({ 11 }, dpi));
    m_linkHoverFont = UniqueFont(MakeFont({ 11, false, false, true }, dpi));
    for (const Placed& placed : m_placed) {
        const RECT& drawn = placed.drawn;
        ::SetWindowPos(placed.control, nullptr, Scaled(drawn.left, dpi), Scaled(drawn.top, dpi),
            Scaled(drawn.right, dpi), Scaled(drawn.bottom, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
        HFONT font = m_font.get();
        switch (::GetDlgCtrlID(placed.control)) {
        case kSpeedButton1:
            font = m_speedFont.get();
            break;
        case kLabel3:
            font = m_titleFont.get();
            break;
        case kLabel4:
            font = m_versionFont.get();
            break;
        case kLabel5:
            // The link keeps its hover underline across a DPI change.
            font = m_linkUnderlined ? m_linkHoverFont.get() : m_linkFont.get();
            break;
        default:
            break;
        }
        ::SendMessageW(placed.control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    const std::pair<int, GlyphKind> glyphs[] = { { kConvBtn, GlyphKind::Ok },
        { kDeConvBtn, GlyphKind::Cancel }, { kOpenBtn, GlyphKind::Retry }, { kDirSelectBtn, GlyphKind::All },
        { kExitBtn, GlyphKind::Close }, { kStopBtn, GlyphKind::Cancel }, { kShowCodeBtn, GlyphKind::Eye } };
    for (const auto& [id, kind] : glyphs)
        SetButtonGlyph(::GetDlgItem(m_window, id), kind, dpi);
    // The eye button has no caption, so its glyph is centred with no margin instead of standing at
    // the left.
    BUTTON_IMAGELIST eye {};
    if (::SendMessageW(
            ::GetDlgItem(m_window, kShowCodeBtn), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&eye))) {
        eye.uAlign = BUTTON_IMAGELIST_ALIGN_CENTER;
        eye.margin = {};
        ::SendMessageW(
            ::GetDlgItem(m_window, kShowCodeBtn), BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&eye));
    }
    if (m_logo)
        ::DeleteObject(m_logo);
    // Decoded whole and stretched when drawn (wine's WIC scales by nearest neighbour only).
    m_logo = LoadPictureResource(IDR_LOGO);

    // The client size is scaled and the frame for this DPI added around it, e.g. at 120 dpi 536 x
    // 421 becomes 670 x 526 before the frame.
    RECT frame { 0, 0, Scaled(kClientWidth, dpi), Scaled(kClientHeight, dpi) };
    ::AdjustWindowRectExForDpi(&frame, kMainStyle, FALSE, kMainExStyle, dpi);
    ::SetWindowPos(m_window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(m_window, nullptr, TRUE);
}

void TMainForm::fillHelp()
{
    HWND box = ::GetDlgItem(m_window, kRichEdit1);
    ::SendMessageW(box, EM_SETBKGNDCOLOR, 0, kWhite);
    // The whole box first gets the base look; yHeight is in twips, so 8 * 20 is 8 points, and the
    // effect bits in the mask with no effects set switch bold, italic, underline and strikeout
    // off.
    CHARFORMAT2W base {};
    base.cbSize = sizeof(base);
    base.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    base.yHeight = 8 * 20;
    base.crTextColor = kWindowText;
    wcscpy_s(base.szFaceName, L"Microsoft Sans Serif");
    ::SendMessageW(box, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&base));
    // Paragraphs end in CR inside the box, one position each, as '\n' counts one in the text.
    std::wstring text = Wide(ui::HelpText());
    std::replace(text.begin(), text.end(), L'\n', L'\r');
    // 1200 is the UTF-16 code page, so the wide text is taken as it is and replaces all content.
    SETTEXTEX setText { ST_DEFAULT, 1200 };
    ::SendMessageW(
        box, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&setText), reinterpret_cast<LPARAM>(text.c_str()));
    // Each range is applied by selecting it and formatting the selection; afterwards the selection
    // is collapsed to the start so the last range does not stay selected.
    for (const ui::HelpRange& range : ui::HelpRanges()) {
        // Positions count each break as one CR, so in "ab\ncd" start 3 with length 2 selects "cd".
        CHARRANGE selection { range.start, range.start + range.length };
        ::SendMessageW(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
        CHARFORMAT2W format {};
        format.cbSize = sizeof(format);
        // Without a colour the range keeps the colour it has.
        if (range.colour) {
            format.dwMask |= CFM_COLOR;
            format.crTextColor = RGB(range.colour->red, range.colour->green, range.colour->blue);
        }
        if (range.style != ui::HelpRange::Style::Unchanged) {
            // A style sets all four attributes: what is not asked for goes off.
            format.dwMask |= CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
            format.dwEffects
                = CFE_BOLD | (range.style == ui::HelpRange::Style::BoldUnderline ? CFE_UNDERLINE : 0);
        }
        ::SendMessageW(box, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    }
    ::SendMessageW(box, EM_SETSEL, 0, 0);
}

void TMainForm::annotateMemoForScreenReaders()
{
    // A multi-line edit cannot have the password style; screen readers are told it all the same,
    // so they say "protected" and read no characters.
    IAccPropServices* services = nullptr;
    // On failure nothing is set and m_accessibility stays null, so the destructor clears nothing.
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
            reinterpret_cast<void**>(&services))))
        return;
    HWND memo = ::GetDlgItem(m_window, kCodeMemo);
    VARIANT state;
    ::VariantInit(&state);
    state.vt = VT_I4;
    state.lVal = STATE_SYSTEM_PROTECTED | STATE_SYSTEM_FOCUSABLE;
    services->SetHwndProp(memo, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_STATE, state);
    VARIANT role;
    ::VariantInit(&role);
    role.vt = VT_I4;
    role.lVal = ROLE_SYSTEM_TEXT;
    services->SetHwndProp(memo, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_ROLE, role);
    // Kept until the destructor, which clears both properties and releases it.
    m_accessibility = services;
}

// The memo gets the focus once the window is shown and painted.
void TMainForm::show(int showCommand)
{
    ::ShowWindow(m_window, showCommand);
    ::UpdateWindow(m_window);
    ::SetFocus(::GetDlgItem(m_window, kCodeMemo));
}

void TMainForm::record(const char* event)
{
    // Event names are kept only while test hooks are on, in the state Armed() returns.
    if (TestHooksEnabled())
        Armed().events.emplace_back(event);
}

std::vector<HWND> TMainForm::tabOrder() const
{
    // Item1 stands for the group when no item is checked; otherwise the checked item does.
    int checkedItem = kConvAlgItem1;
    for (int id : { kConvAlgItem0, kConvAlgItem1, kConvAlgItem2 })
        if (::IsDlgButtonChecked(m_window, id) == BST_CHECKED)
            checkedItem = id;
    // Tab enters the algorithm group at its selected item; the arrows move between the items.
    const int order[] = { kCodeMemo, kShowCodeBtn, kConvBtn, kExitBtn, kOpenBtn, kDeConvBtn, kDirSelectBtn,
        checkedItem, kUseFileName, kUseFolderName, kRichEdit1, kStopBtn };
    std::vector<HWND> controls;
    // Hidden or disabled controls drop out, so the order follows the mode: Stop only while busy,
    // the help box only while shown, Convert and Deconvert only while enabled.
    for (int id : order) {
        HWND control = ::GetDlgItem(m_window, id);
        if (IsUsable(control))
            controls.push_back(control);
    }
    return controls;
}

void TMainForm::moveFocus(bool backwards)
{
    const std::vector<HWND> order = tabOrder();
    if (order.empty())
        return;
    // Focus outside the list goes to its first control; otherwise it wraps: with 5 controls, going
    // back from index 0 gives (0 + 5 - 1) % 5 = 4.
    const auto at = std::find(order.begin(), order.end(), ::GetFocus());
    std::size_t next = 0;
    if (at != order.end()) {
        const std::size_t index = static_cast<std::size_t>(at - order.begin());
        next = backwards ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
    }
    HWND target = order[next];
    ::SetFocus(target);
    // As the dialog manager does: a tabbed-to edit has its text selected, a button becomes default.
    if (::SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        ::SendMessageW(target, EM_SETSEL, 0, -1);
}

bool TMainForm::preTranslate(MSG& message)
{
    // Messages for other windows, such as the dialogs, are left to ordinary dispatch; a true
    // result means the message was dealt with here, as a true IsDialogMessageW result does.
    if (message.hwnd != m_window && !::IsChild(m_window, message.hwnd))
        return false;
    const bool keyboard = message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST;
    const bool mouse = message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST;
    // m_busy is set by showBusy and cleared by showIdle.
    if (m_busy && (keyboard || mouse)) {
        // During a run only Stop takes input (and Alt+F4, which asks to close like the close box).
        HWND stop = ::GetDlgItem(m_window, kStopBtn);
        const bool toStop = message.hwnd == stop;
        const bool closeKeys = message.message == WM_SYSKEYDOWN && message.wParam == VK_F4;
        if (!toStop && !closeKeys)
            return true;
    }
    // Remembers whether the latest mouse press was on the eye button, so onCommand can tell a
    // mouse click from the keyboard.
    if (message.message == WM_LBUTTONDOWN)
        m_eyeClickedByMouse = message.hwnd == ::GetDlgItem(m_window, kShowCodeBtn);
    if (message.message == WM_KEYDOWN && message.wParam == VK_F1) {
        record("helpKeyPressed");
        if (m_events)
            m_events->helpKeyPressed();
        return true;
    }
    // Alt+S toggles the eye here; with Ctrl held, as with AltGr, which is Ctrl+Alt, the key goes
    // on to typing. The key is consumed even when the eye is hidden or disabled.
    if (message.message == WM_SYSKEYDOWN && message.wParam == 'S' && !(::GetKeyState(VK_CONTROL) & 0x8000)) {
        HWND eye = ::GetDlgItem(m_window, kShowCodeBtn);
        if (IsUsable(eye)) {
            ::SendMessageW(eye, BM_SETCHECK,
                ::IsDlgButtonChecked(m_window, kShowCodeBtn) ? BST_UNCHECKED : BST_CHECKED, 0);
            // The code is masked while the eye is unchecked, the same rule onCommand applies to
            // clicks.
            m_memo->setMasked(::IsDlgButtonChecked(m_window, kShowCodeBtn) != BST_CHECKED);
        }
        return true;
    }
    // Tab moves through tabOrder rather than through the dialog manager, whose order would follow
    // the z-order createControls changed.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && !(::GetKeyState(VK_CONTROL) & 0x8000)
        && !(::GetKeyState(VK_MENU) & 0x8000)) {
        moveFocus((::GetKeyState(VK_SHIFT) & 0x8000) != 0);
        return true;
    }
    // A tab character reaching any control but the memo is dropped.
    if (message.message == WM_CHAR && message.wParam == L'\t'
        && message.hwnd != ::GetDlgItem(m_window, kCodeMemo))
        return true;
    // The rest, Enter, Escape, mnemonics and arrows among them, goes to the dialog manager; Enter
    // and Escape come back to onCommand as IDOK and IDCANCEL.
    return ::IsDialogMessageW(m_window, &message) != FALSE;
}

void TMainForm::clickIfUsable(HWND button)
{
    // Enter and Escape click only with no Shift, Ctrl or Alt held, and only a usable button.
    // The click itself, not BM_CLICK, which would move the focus to the button.
    if (!ModifierHeld() && IsUsable(button))
        onCommand(::GetDlgCtrlID(button), BN_CLICKED);
}

void TMainForm::runOpenDialog()
{
    // A file armed by a test is used once, in place of the dialog; an empty inner value stands for
    // Cancel.
    if (auto armed = Armed().nextFile) {
        Armed().nextFile.reset();
        record("fileDialogClosed");
        if (m_events)
            m_events->fileDialogClosed(*armed ? std::optional<std::string>(Utf8(**armed)) : std::nullopt);
        return;
    }
    // The same name offered again each time, as one dialog object would; no filter, no title.
    std::wstring buffer(32768, L'\0');
    // The last chosen name is copied into the zeroed buffer, so it stays terminated as long as it
    // is shorter than 32768 characters.
    std::copy(m_openDialogFile.begin(), m_openDialogFile.end(), buffer.begin());
    OPENFILENAMEW dialog {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_window;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    // OFN_NOCHANGEDIR leaves the process's current folder as it was.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    std::optional<std::string> chosen;
    // Only an accepted dialog replaces the remembered name; Cancel keeps it and reports nothing
    // chosen.
    if (::GetOpenFileNameW(&dialog)) {
        m_openDialogFile = buffer.c_str();
        chosen = Utf8(m_openDialogFile);
    }
    record("fileDialogClosed");
    if (m_events)
        m_events->fileDialogClosed(chosen);
}

void TMainForm::onCommand(int id, int code)
{
    // Any notification other than a button or static click is ignored.
    if (code != BN_CLICKED && code != STN_CLICKED)
        return;
    // Each forward is recorded for tests even when no events are connected.
    auto send = [this](const char* name, auto&& call) {
        record(name);
        if (m_events)
            call(*m_events);
    };
    switch (id) {
    // IDOK and IDCANCEL come from Enter and Escape through IsDialogMessageW, and stand for Convert
    // and Deconvert.
    case IDOK:
        clickIfUsable(::GetDlgItem(m_window, kConvBtn));
        break;
    case IDCANCEL:
        clickIfUsable(::GetDlgItem(m_window, kDeConvBtn));
        break;
    case kConvBtn:
        send("convertClicked", [](MainEvents& events) { events.convertClicked(); });
        break;
    case kDeConvBtn:
        send("deconvertClicked", [](MainEvents& events) { events.deconvertClicked(); });
        break;
    case kOpenBtn:
        runOpenDialog();
        break;
    case kDirSelectBtn:
        send("folderButtonClicked", [](MainEvents& events) { events.folderButtonClicked(); });
        break;
    case kExitBtn:
        send("closeRequested", [](MainEvents& events) { events.closeRequested(); });
        break;
    case kStopBtn:
        send("stopClicked", [](MainEvents& events) { events.stopClicked(); });
        break;
    case kUseFileName:
    case kUseFolderName:
        send("lockingBoxClicked", [](MainEvents& events) { events.lockingBoxClicked(); });
        break;
    // The toggle flips itself before sending BN_CLICKED, so BM_GETCHECK already gives the new
    // state.
    case kSpeedButton1: {
        const bool down
            = ::SendMessageW(::GetDlgItem(m_window, kSpeedButton1), BM_GETCHECK, 0, 0) == BST_CHECKED;
        send("helpButtonClicked", [down](MainEvents& events) { events.helpButtonClicked(down); });
        break;
    }
    // The auto checkbox is already toggled here; unchecked means masked.
    case kShowCodeBtn:
        m_memo->setMasked(::IsDlgButtonChecked(m_window, kShowCodeBtn) != BST_CHECKED);
        // A click leaves the focus where the typing goes on.
        if (m_eyeClickedByMouse)
            ::SetFocus(m_memo->handle());
        // Cleared after each click, so a later keyboard toggle does not move the focus.
        m_eyeClickedByMouse = false;
        break;
    default:
        break;
    }
}

void TMainForm::onDrawItem(const DRAWITEMSTRUCT& item)
{
    // Only the logo control is owner-drawn; white is filled first so the area stays white when
    // there is no logo.
    if (item.CtlID != kImage1)
        return;
    ::FillRect(item.hDC, &item.rcItem, WhiteBrush());
    if (!m_logo)
        return;
    HDC source = ::CreateCompatibleDC(item.hDC);
    HGDIOBJ old = ::SelectObject(source, m_logo);
    BITMAP info {};
    ::GetObjectW(m_logo, sizeof(info), &info);
    // Stretched to the control without keeping the picture's proportions.
    ::SetStretchBltMode(item.hDC, HALFTONE);
    ::StretchBlt(item.hDC, item.rcItem.left, item.rcItem.top, item.rcItem.right - item.rcItem.left,
        item.rcItem.bottom - item.rcItem.top, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

// Every static, edit and button of the main window is drawn black on white whatever the theme; the
// brush returned is shared and outlives the call.
LRESULT TMainForm::onColour(HDC dc, HWND control)
{
    ::SetTextColor(dc, kWindowText);
    ::SetBkColor(dc, kWhite);
    ::SetBkMode(dc, TRANSPARENT);
    (void)control;
    return reinterpret_cast<LRESULT>(WhiteBrush());
}

void TMainForm::setLinkUnderlined(bool underlined)
{
    // An unchanged state returns early, so the font is not resent on every mouse move.
    if (underlined == m_linkUnderlined)
        return;
    m_linkUnderlined = underlined;
    // The link is a child of the panel, hence the two lookups.
    HWND link = ::GetDlgItem(::GetDlgItem(m_window, kPanel1), kLabel5);
    ::SendMessageW(link, WM_SETFONT,
        reinterpret_cast<WPARAM>(underlined ? m_linkHoverFont.get() : m_linkFont.get()), TRUE);
}

void TMainForm::openHomePage()
{
    std::wstring address = std::wstring(L"http://") + kHomePageHost;
    if (address.size() > 255)
        address.resize(255);
    // Under test hooks the request is recorded but nothing is opened.
    record("openHomePage");
    if (TestHooksEnabled())
        return;
    // The outcome is not looked at: without a browser nothing happens, and nothing is said.
    ::ShellExecuteW(m_window, nullptr, address.c_str(), L"", nullptr, SW_SHOWNORMAL);
}

LRESULT CALLBACK TMainForm::LinkProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The static's own procedure, stored by createControls, handles all but the cursor; the form
    // comes from the panel's user data.
    auto original = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(label, GWLP_USERDATA));
    HWND panel = ::GetParent(label);
    TMainForm* form = reinterpret_cast<TMainForm*>(::GetWindowLongPtrW(panel, GWLP_USERDATA));
    // Moving over the link underlines it; moving over the rest of the panel takes the underline
    // off in PanelProc.
    if (message == WM_MOUSEMOVE && form)
        form->setLinkUnderlined(true);
    if (message == WM_SETCURSOR) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    return ::CallWindowProcW(original, label, message, wParam, lParam);
}

LRESULT CALLBACK TMainForm::PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam)
{
    TMainForm* form = reinterpret_cast<TMainForm*>(::GetWindowLongPtrW(panel, GWLP_USERDATA));
    switch (message) {
    // The panel's class has no brush, so it erases itself to the button face with a raised inner
    // edge.
    case WM_ERASEBKGND: {
        RECT client;
        ::GetClientRect(panel, &client);
        auto dc = reinterpret_cast<HDC>(wParam);
        ::FillRect(dc, &client, ButtonFaceBrush());
        ::DrawEdge(dc, &client, BDR_RAISEDINNER, BF_RECT);
        return 1;
    }
    case WM_MOUSEMOVE:
        if (form)
            form->setLinkUnderlined(false);
        return 0;
    // The panel's labels: the link in blue, the rest in teal, all on the button face.
    case WM_CTLCOLORSTATIC: {
        auto dc = reinterpret_cast<HDC>(wParam);
        const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, id == kLabel5 ? kBlue : kTeal);
        return reinterpret_cast<LRESULT>(ButtonFaceBrush());
    }
    // SS_NOTIFY labels send STN_CLICKED; only the link's click opens the home page.
    case WM_COMMAND:
        if (form && LOWORD(wParam) == kLabel5 && HIWORD(wParam) == STN_CLICKED)
            form->openHomePage();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(panel, message, wParam, lParam);
}

LRESULT CALLBACK TMainForm::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Binds the form at the first message that carries the creation parameter; earlier messages
    // find no form and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* form = static_cast<TMainForm*>(create->lpCreateParams);
        form->m_window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    TMainForm* form = FormOf(window);
    if (!form)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return form->handle(message, wParam, lParam);
}

LRESULT TMainForm::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DRAWITEM:
        onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
        return onColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    // HIWORD(wParam) is the new vertical DPI; after applyDpi sets the size, the window takes the
    // position and size Windows suggests.
    case WM_DPICHANGED: {
        applyDpi(HIWORD(wParam));
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
            suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    // While busy every control but Stop shows the wait cursor; otherwise the class cursor applies.
    case WM_SETCURSOR:
        if (m_busy && reinterpret_cast<HWND>(wParam) != ::GetDlgItem(m_window, kStopBtn)) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            return TRUE;
        }
        break;
    case WM_DROPFILES: {
        auto drop = reinterpret_cast<HDROP>(wParam);
        std::vector<std::string> paths;
        // Index 0xFFFFFFFF asks for the number of files; each path's length is asked first, plus
        // one for the terminator, and the string is then cut to the length actually copied.
        const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            std::wstring path(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
            path.resize(::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
            paths.push_back(Utf8(path));
        }
        ::DragFinish(drop);
        record("pathsGiven");
        // Taken from the message loop, not inside the drop: a folder opens the modal folder
        // dialog, and Explorer should learn at once that the drop is done.
        postToGuiThread([this, paths] {
            // m_busy is checked when the task runs, so paths dropped during a run are ignored.
            if (m_events && !m_busy)
                m_events->pathsGiven(paths);
        });
        return 0;
    }
    case WM_COPYDATA:
        if (TestHooksEnabled()) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // The data carries no terminator, so the string is built from its size; the sender's
            // handle comes in wParam.
            return runTestCommand(reinterpret_cast<HWND>(wParam),
                std::string(static_cast<const char*>(data->lpData), data->cbData));
        }
        return FALSE;
    case kRunTasksMessage:
        runTasks();
        return 0;
    case WM_CLOSE:
        // The close box goes through the behaviour, which closes by closeWindow; with no events
        // connected the window closes at once.
        record("closeRequested");
        if (m_events)
            m_events->closeRequested();
        else
            closeWindow();
        return 0;
    // Destroying the main window ends the message loop.
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

// ---- the port ----

ui::WindowInputs TMainForm::readInputs()
{
    ui::WindowInputs inputs;
    inputs.memoText = Utf8(m_memo->code());
    // Improved is read when neither of the other two items is checked.
    if (::IsDlgButtonChecked(m_window, kConvAlgItem0) == BST_CHECKED)
        inputs.algorithm = engine::Algorithm::Original;
    else if (::IsDlgButtonChecked(m_window, kConvAlgItem2) == BST_CHECKED)
        inputs.algorithm = engine::Algorithm::Exchange;
    else
        inputs.algorithm = engine::Algorithm::Improved;
    inputs.useFileName = ::IsDlgButtonChecked(m_window, kUseFileName) == BST_CHECKED;
    inputs.useFolderName = ::IsDlgButtonChecked(m_window, kUseFolderName) == BST_CHECKED;
    // includeSubfolders comes from the folder selector's own box.
    inputs.includeSubfolders = m_dirSelect->includeSubfolders();
    return inputs;
}

bool TMainForm::codeIsMasked()
{
    return m_memo->isMasked();
}

void TMainForm::showCaption(const std::string& caption)
{
    ::SetWindowTextW(m_window, Wide(caption).c_str());
}

void TMainForm::setConvertEnabled(bool enabled)
{
    HWND convert = ::GetDlgItem(m_window, kConvBtn);
    // The focus is read before disabling, which may leave it on a disabled button; Deconvert then
    // follows Convert's resulting state.
    HWND focus = ::GetFocus();
    ::EnableWindow(convert, enabled);
    ::EnableWindow(::GetDlgItem(m_window, kDeConvBtn), ::IsWindowEnabled(convert));
    // A disabled button keeps no focus: the keyboard would be lost.
    if (focus && !::IsWindowEnabled(focus))
        ::SetFocus(m_memo->handle());
}

void TMainForm::showBusy()
{
    m_busy = true;
    HWND stop = ::GetDlgItem(m_window, kStopBtn);
    // The buttons Stop stands in for are hidden; Stop, the status line and the bar are shown, Stop
    // taking Exit's place.
    for (int id : { kOpenBtn, kDirSelectBtn, kConvBtn, kDeConvBtn, kExitBtn })
        ::ShowWindow(::GetDlgItem(m_window, id), SW_HIDE);
    for (HWND shown : { stop, ::GetDlgItem(m_window, kLabel1), ::GetDlgItem(m_window, kCodeProgress) })
        ::ShowWindow(shown, SW_SHOW);
    ::SetFocus(stop);
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

void TMainForm::showIdle()
{
    m_busy = false;
    HWND stop = ::GetDlgItem(m_window, kStopBtn);
    // Read before Stop is hidden, since hiding it may drop the focus.
    const bool stopHadFocus = ::GetFocus() == stop;
    for (HWND hidden : { stop, ::GetDlgItem(m_window, kLabel1), ::GetDlgItem(m_window, kCodeProgress) })
        ::ShowWindow(hidden, SW_HIDE);
    for (int id : { kOpenBtn, kDirSelectBtn, kConvBtn, kDeConvBtn, kExitBtn })
        ::ShowWindow(::GetDlgItem(m_window, id), SW_SHOW);
    // The memo gets the focus back when Stop had it or when nothing has it.
    if (stopHadFocus || !::GetFocus())
        ::SetFocus(m_memo->handle());
    POINT at;
    ::GetCursorPos(&at);
    ::SetCursorPos(at.x, at.y); // lets WM_SETCURSOR put the ordinary pointer back
}

void TMainForm::showStatus(const std::string& text)
{
    HWND label = ::GetDlgItem(m_window, kLabel1);
    ::SetWindowTextW(label, Wide(text).c_str());
    ::UpdateWindow(label);
}

// Out-of-range values are clamped, e.g. 1200 shows as 1000 and -5 as 0.
void TMainForm::showProgress(int thousandths)
{
    ::SendMessageW(::GetDlgItem(m_window, kCodeProgress), PBM_SETPOS, std::clamp(thousandths, 0, 1000), 0);
}

bool TMainForm::helpVisible() const
{
    return ::IsWindowVisible(::GetDlgItem(m_window, kRichEdit1)) != FALSE;
}

// BM_SETCHECK only redraws the toggle and sends no BN_CLICKED, so this does not loop back through
// helpButtonClicked.
void TMainForm::setHelpVisible(bool visible)
{
    ::SendMessageW(
        ::GetDlgItem(m_window, kSpeedButton1), BM_SETCHECK, visible ? BST_CHECKED : BST_UNCHECKED, 0);
    ::ShowWindow(::GetDlgItem(m_window, kRichEdit1), visible ? SW_SHOW : SW_HIDE);
}

void TMainForm::setFocus(ui::FocusTarget target)
{
    HWND help = ::GetDlgItem(m_window, kRichEdit1);
    switch (target) {
    case ui::FocusTarget::Memo:
        ::SetFocus(m_memo->handle());
        break;
    // The control focused before the help is remembered once; asking again while the help has the
    // focus keeps that earlier control.
    case ui::FocusTarget::Help:
        if (::GetFocus() != help)
            m_focusBeforeHelp = ::GetFocus();
        ::SetFocus(help);
        break;
    // Falls back to the memo when the remembered control is gone, hidden, disabled or the help box
    // itself.
    case ui::FocusTarget::Restore:
        ::SetFocus(
            IsUsable(m_focusBeforeHelp) && m_focusBeforeHelp != help ? m_focusBeforeHelp : m_memo->handle());
        m_focusBeforeHelp = nullptr;
        break;
    }
}

std::optional<std::string> TMainForm::askCodeAgain()
{
    // The rule answers false while m_confirmRule is empty.
    const auto rule
        = [this](const std::wstring& typed) { return m_confirmRule && m_confirmRule(Utf8(typed)); };
    const std::optional<std::wstring> typed = AskCodeAgain(m_window, rule);
    if (!typed)
        return std::nullopt;
    return Utf8(*typed);
}

void TMainForm::showFailure(const std::string& message)
{
    ShowMessageBox(m_window, Wide(message), true);
}

void TMainForm::showNotice(const std::string& message)
{
    ShowMessageBox(m_window, Wide(message), false);
}

fileio::PromptAnswer TMainForm::askAbortRetry(const std::string& message)
{
    return AskAbortRetry(m_window, Wide(message));
}

std::optional<ui::FolderChoice> TMainForm::askFolder(const std::string& startFolder)
{
    // An empty start folder is not passed to the selector.
    if (!startFolder.empty())
        m_dirSelect->openFolder(Wide(startFolder));
    bool accepted = false;
    // A test's armed answer is used once in place of the modal selector.
    if (auto armed = Armed().nextFolderAccepted) {
        Armed().nextFolderAccepted.reset();
        accepted = *armed;
    } else {
        accepted = m_dirSelect->showModal();
    }
    if (!accepted)
        return std::nullopt;
    return ui::FolderChoice { Utf8(m_dirSelect->currentFolder()) };
}

// May be called from any thread: the queue is guarded by m_tasksLock and the posted message wakes
// the window's thread; a later message may find its tasks already run by an earlier one.
void TMainForm::postToGuiThread(std::function<void()> task)
{
    ::EnterCriticalSection(&m_tasksLock);
    m_tasks.push_back(std::move(task));
    ::LeaveCriticalSection(&m_tasksLock);
    ::PostMessageW(m_window, kRunTasksMessage, 0, 0);
}

void TMainForm::runTasks()
{
    std::vector<std::function<void()>> tasks;
    ::EnterCriticalSection(&m_tasksLock);
    // Swapping empties the queue under the lock; the tasks then run outside it, so a task may post
    // more, which wait for the next message.
    tasks.swap(m_tasks);
    ::LeaveCriticalSection(&m_tasksLock);
    for (auto& task : tasks)
        task();
}

// Destroying the window leads to WM_DESTROY and so to the end of the message loop.
void TMainForm::closeWindow()
{
    ::DestroyWindow(m_window);
}

} // namespace tessarin::win32
