/*
 * Runs a reusable modal folder picker. The constructor builds the window and its controls once and
 * opens the process's current folder. openFolder rebuilds m_entries, which the owner-drawn list
 * reads by index when it paints, and brings the path label and the drive box in line with the new
 * folder. showModal runs its own message loop with the owner disabled until close clears
 * m_running; OK, Cancel, Enter, Escape and the close box all reach close through handle.
 * Double-clicking an entry or choosing a drive calls openFolder again, so m_folder always names
 * the last folder that opened.
 */
#include "win32/dirselect.h"

#include "win32/resource.h"

#include <algorithm>

namespace tessarin::win32 {

namespace {

// Pixels, before DPI scaling, that each level of depth moves a list entry to the right.
constexpr int kIndent = 12;

// Strips separators only beyond the third character. For example, "C:\Data\\" becomes "C:\Data"
// and "C:\" stays as it is.
std::wstring WithoutTrailingSeparator(std::wstring path)
{
    // A drive's root keeps its separator: "C:\" is the root, "C:" the drive's current folder.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// Resolves relative paths and drive-relative forms such as "D:" against the current state. On
// failure (0) or a result too long for the buffer (GetFullPathNameW then returns the size it
// needs), the input comes back unchanged.
std::wstring FullPath(const std::wstring& path)
{
    wchar_t buffer[32768];
    const DWORD length = ::GetFullPathNameW(path.c_str(), 32768, buffer, nullptr);
    return length > 0 && length < 32768 ? WithoutTrailingSeparator(std::wstring(buffer, length)) : path;
}

// A missing path gives INVALID_FILE_ATTRIBUTES, which has every bit set, so it has to be ruled out
// before the directory bit is tested.
bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Names only, not paths, of the folder's direct sub-folders, sorted without regard to case. A
// folder that cannot be searched gives an empty list, not an error.
std::vector<std::wstring> SubfolderNames(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    std::wstring pattern = folder;
    // A root such as "C:\" already ends in a separator, so only other paths get one before the
    // wildcard.
    if (pattern.back() != L'\\')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    // FindExInfoBasic leaves out the short 8.3 names, which are never read here.
    HANDLE search
        = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
            names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // The TRUE argument makes the ordinal comparison ignore case, so "apps" and "Apps" sort
    // together.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return ::CompareStringOrdinal(
                   a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE)
            == CSTR_LESS_THAN;
    });
    return names;
}

} // namespace

TDirSelect::TDirSelect(HINSTANCE instance, HWND owner)
    : m_instance(instance)
    , m_owner(owner)
{
    // Uses the same icon as the rest of the program.
    RegisterWindowClass(instance, kDirSelectClass, Proc, ButtonFaceBrush(),
        ::LoadIconW(instance, MAKEINTRESOURCEW(IDI_TESSARIN)));

    // Takes the owner's DPI once; every later Scaled call in this dialog reuses m_dpi.
    m_dpi = DpiOf(owner);
    // The stored place and size, not centred: the dialog opens where it was drawn.
    m_window = ::CreateWindowExW(0, kDirSelectClass, L"Select the directory...",
        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, Scaled(238, m_dpi), Scaled(62, m_dpi), Scaled(304, m_dpi),
        Scaled(506, m_dpi), owner, nullptr, instance, this);
    createControls();
    // GetCurrentDirectoryW returns the length without the terminator, or the size it needs when
    // the buffer is too small; either failure falls back to the C: root.
    wchar_t working[32768];
    const DWORD length = ::GetCurrentDirectoryW(32768, working);
    openFolder(length > 0 && length < 32768 ? std::wstring(working, length) : L"C:\\");
}

TDirSelect::~TDirSelect()
{
    if (m_window)
        ::DestroyWindow(m_window);
}

// The this pointer passed to CreateWindowExW is stored on WM_NCCREATE. Messages that arrive before
// it, or after the pointer is gone, go to DefWindowProcW.
LRESULT CALLBACK TDirSelect::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        // Set here, not when CreateWindowExW returns, so that handle can already use m_window for
        // messages sent while the window is being created.
        static_cast<TDirSelect*>(create->lpCreateParams)->m_window = window;
    }
    auto* self = reinterpret_cast<TDirSelect*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

void TDirSelect::createControls()
{
    m_font = UniqueFont(MakeFont({}, m_dpi));
    // drawn holds left, top, width and height in 96-DPI units, not the RECT's usual right and
    // bottom; they are passed straight on as size.
    struct Control
    {
        const wchar_t* className;
        const wchar_t* text;
        DWORD style;
        int id;
        RECT drawn;
    };
    // In tab order: the folder list, the drive box, OK, Cancel, the check box; the labels after.
    const Control controls[] = {
        { WC_LISTBOXW, L"",
            WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY
                | LBS_NOINTEGRALHEIGHT,
            kDirectoryListBox1, { 32, 72, 233, 297 } },
        { WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kDriveComboBox1,
            { 32, 24, 233, 200 } },
        { WC_BUTTONW, L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, kDirOKBtn, { 40, 440, 75, 25 } },
        { WC_BUTTONW, L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, kDirCancelBtn, { 176, 440, 75, 25 } },
        { WC_BUTTONW, L"Include &subfolders", WS_TABSTOP | BS_AUTOCHECKBOX, kCheckBox1,
            { 32, 416, 233, 17 } },
        { WC_STATICW, L"Disks", SS_LEFT, kDirLabel1, { 32, 8, 60, 13 } },
        { WC_STATICW, L"Folders", SS_LEFT, kDirLabel2, { 32, 56, 60, 13 } },
        { WC_STATICW, L"Selected folder", SS_LEFT, kDirLabel3, { 32, 376, 120, 13 } },
        { WC_STATICW, L"", SS_LEFT | SS_PATHELLIPSIS | SS_NOPREFIX, kDirLbl, { 32, 392, 233, 13 } },
    };
    // Chaining each control after the one before keeps the z-order in array order, which is the
    // order IsDialogMessageW uses for Tab.
    HWND previous = HWND_TOP;
    for (const Control& control : controls) {
        HWND child
            = ::CreateWindowExW(0, control.className, control.text, WS_CHILD | WS_VISIBLE | control.style,
                Scaled(control.drawn.left, m_dpi), Scaled(control.drawn.top, m_dpi),
                Scaled(control.drawn.right, m_dpi), Scaled(control.drawn.bottom, m_dpi), m_window,
                reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), m_instance, nullptr);
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), FALSE);
        ::SetWindowPos(child, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = child;
    }
    // The handles are found again by id, so the loop above need not know which control is which.
    m_list = ::GetDlgItem(m_window, kDirectoryListBox1);
    m_drives = ::GetDlgItem(m_window, kDriveComboBox1);
    m_label = ::GetDlgItem(m_window, kDirLbl);
    ::SendMessageW(m_list, LB_SETITEMHEIGHT, 0, Scaled(16, m_dpi));
    ::CheckDlgButton(m_window, kCheckBox1, BST_CHECKED);
    // Scaled by the same DPI as the rest of the dialog.
    SetButtonGlyph(::GetDlgItem(m_window, kDirOKBtn), GlyphKind::Ok, m_dpi);
    SetButtonGlyph(::GetDlgItem(m_window, kDirCancelBtn), GlyphKind::Cancel, m_dpi);

    // The tooltip is owned by the dialog and goes away with it.
    HWND tooltip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
        m_window, nullptr, m_instance, nullptr);
    TTTOOLINFOW tool {};
    tool.cbSize = sizeof(tool);
    // TTF_IDISHWND makes uId the list's handle; TTF_SUBCLASS lets the tooltip see the list's mouse
    // messages without any relaying here.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_window;
    tool.uId = reinterpret_cast<UINT_PTR>(m_list);
    tool.lpszText = const_cast<wchar_t*>(L"Double click to select a folder");
    ::SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    fillDrives();
}

void TDirSelect::fillDrives()
{
    // The buffer is zeroed and one character is held back, so the double-null end of the list is
    // there even if nothing is written.
    wchar_t drives[512] = {};
    ::GetLogicalDriveStringsW(511, drives);
    // GetLogicalDriveStringsW gives null-separated roots such as "C:\", then "D:\", ending with an
    // empty string.
    for (const wchar_t* drive = drives; *drive; drive += wcslen(drive) + 1) {
        std::wstring name(drive);
        // "C:\" is shown as "C:", which is the form selectDriveOf looks for.
        if (!name.empty() && name.back() == L'\\')
            name.pop_back();
        ::SendMessageW(m_drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
}

void TDirSelect::selectDriveOf(const std::wstring& folder)
{
    // For "C:\Data" this gives "C:". A UNC path gives two backslashes, which match no drive, so
    // CB_SETCURSEL -1 leaves the box with no selection.
    const std::wstring drive = folder.substr(0, 2);
    const LRESULT index = ::SendMessageW(
        m_drives, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(drive.c_str()));
    ::SendMessageW(
        m_drives, CB_SETCURSEL, index == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(index), 0);
}

bool TDirSelect::openFolder(const std::wstring& requested)
{
    // The path is normalised first, so a relative path or "D:" is checked and stored as a full
    // path.
    const std::wstring folder = FullPath(requested);
    if (!IsFolder(folder))
        return false;
    m_folder = folder;
    m_entries.clear();
    // The path from the root down, then the open folder's own sub-folders one level deeper.
    std::size_t start = 0;
    int depth = 0;
    // For a UNC path the search starts after the server name, so the root is "\\server\share\".
    // Otherwise the root ends at the first separator. For example, "C:\Users\Ann" gives a root of
    // "C:\".
    std::size_t rootEnd = folder.find(L'\\', folder.rfind(L"\\\\", 0) == 0 ? folder.find(L'\\', 2) + 1 : 0);
    // A path with no separator after its root, such as "\\server\share", is a root on its own.
    rootEnd = rootEnd == std::wstring::npos ? folder.size() : rootEnd + 1;
    m_entries.push_back({ folder.substr(0, rootEnd), folder.substr(0, rootEnd), depth++ });
    start = rootEnd;
    // Continuing the example: the entries are "Users" at depth 1, then "Ann" at depth 2.
    while (start < folder.size()) {
        std::size_t end = folder.find(L'\\', start);
        if (end == std::wstring::npos)
            end = folder.size();
        m_entries.push_back({ folder.substr(0, end), folder.substr(start, end - start), depth++ });
        start = end + 1;
    }
    // The last path entry is the open folder, so it is the one selected. Its sub-folders follow at
    // the next depth, which is 3 in the example.
    const std::size_t current = m_entries.size() - 1;
    m_pathEntries = m_entries.size();
    // A root keeps its separator, so it is not doubled when sub-folder paths are built.
    const std::wstring base = folder.back() == L'\\' ? folder : folder + L'\\';
    for (const std::wstring& name : SubfolderNames(folder))
        m_entries.push_back({ base + name, name, depth });

    ::SendMessageW(m_list, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(m_list, LB_RESETCONTENT, 0, 0);
    // The list does not sort, so list index i is m_entries[i]; onDrawItem and the double-click
    // handler both rely on this.
    for (const Entry& entry : m_entries)
        ::SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.name.c_str()));
    ::SendMessageW(m_list, LB_SETCURSEL, current, 0);
    ::SendMessageW(m_list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_list, nullptr, TRUE);
    ::SetWindowTextW(m_label, m_folder.c_str());
    // The drive box follows the folder that actually opened, including one reached through the
    // list.
    selectDriveOf(m_folder);
    return true;
}

bool TDirSelect::includeSubfolders() const
{
    return ::IsDlgButtonChecked(m_window, kCheckBox1) == BST_CHECKED;
}

// The dialog is not destroyed on closing, so the next call shows the same folder and check box
// state.
bool TDirSelect::showModal()
{
    m_accepted = false;
    m_running = true;
    ::EnableWindow(m_owner, FALSE);
    ::ShowWindow(m_window, SW_SHOW);
    ::SetFocus(m_list);
    MSG message;
    // The loop stops once close clears m_running, or when GetMessageW returns 0 for WM_QUIT.
    while (m_running && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // This gives keyboard navigation; Enter and Escape come back as IDOK and IDCANCEL, which
        // handle treats like the buttons.
        if (!::IsDialogMessageW(m_window, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // m_running is still set only when GetMessageW ended the loop, not close.
    if (m_running) // WM_QUIT while shown: hand it on to the program's own loop
        ::PostQuitMessage(static_cast<int>(message.wParam));
    // The owner is enabled before the dialog hides, so activation can go back to it.
    m_running = false;
    ::EnableWindow(m_owner, TRUE);
    ::ShowWindow(m_window, SW_HIDE);
    ::SetActiveWindow(m_owner);
    return m_accepted;
}

// Only sets flags. The loop tests m_running again after the current message is dispatched, so no
// further message is needed to end it.
void TDirSelect::close(bool accepted)
{
    m_accepted = accepted;
    m_running = false;
}

void TDirSelect::onDrawItem(const DRAWITEMSTRUCT& item)
{
    // itemID is -1 when an empty list draws only its focus.
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= m_entries.size())
        return;
    const Entry& entry = m_entries[item.itemID];
    const bool selected = item.itemState & ODS_SELECTED;
    ::FillRect(item.hDC, &item.rcItem, selected ? ::GetSysColorBrush(COLOR_HIGHLIGHT) : WhiteBrush());
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : kWindowText);
    RECT text = item.rcItem;
    // For example, depth 2 is indented 4 + 12 × 2 = 28 units before scaling.
    text.left += Scaled(4 + kIndent * entry.depth, m_dpi);
    // The path's folders are open, the sub-folders closed: a sign as the old lists had.
    const bool open = item.itemID < m_pathEntries;
    const std::wstring label = (open ? L"\u25BE " : L"\u25B8 ") + entry.name;
    ::DrawTextW(
        item.hDC, label.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (item.itemState & ODS_FOCUS)
        ::DrawFocusRect(item.hDC, &item.rcItem);
}

LRESULT TDirSelect::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // IDOK and IDCANCEL come from IsDialogMessageW for Enter and Escape.
        if (id == kDirOKBtn || id == IDOK) {
            close(true);
        } else if (id == kDirCancelBtn || id == IDCANCEL) {
            close(false);
        } else if (id == kDirectoryListBox1 && code == LBN_DBLCLK) {
            // LB_GETCURSEL returns LB_ERR (-1) when nothing is selected, which the check below
            // rejects.
            const LRESULT index = ::SendMessageW(m_list, LB_GETCURSEL, 0, 0);
            if (index >= 0 && static_cast<std::size_t>(index) < m_entries.size())
                openFolder(m_entries[static_cast<std::size_t>(index)].path);
        } else if (id == kDriveComboBox1 && code == CBN_SELCHANGE) {
            const LRESULT index = ::SendMessageW(m_drives, CB_GETCURSEL, 0, 0);
            wchar_t drive[8] = {};
            // Longer text would not fit the buffer with its terminator, so it is skipped.
            if (index >= 0 && ::SendMessageW(m_drives, CB_GETLBTEXTLEN, index, 0) < 8) {
                ::SendMessageW(m_drives, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(drive));
                // "D:" alone is that drive's current folder; a drive that cannot be read keeps
                // the list where it was.
                if (!openFolder(drive))
                    selectDriveOf(m_folder);
            }
        }
        return 0;
    }
    // Only the folder list is owner-drawn.
    case WM_DRAWITEM:
        onDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    // The labels and the check box get a transparent background on the button face; the
    // selected-path label is drawn in blue.
    case WM_CTLCOLORSTATIC: {
        auto dc = reinterpret_cast<HDC>(wParam);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, reinterpret_cast<HWND>(lParam) == m_label ? kBlue : kWindowText);
        return reinterpret_cast<LRESULT>(ButtonFaceBrush());
    }
    // The list and the drive box are painted on white.
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
        ::SetBkColor(reinterpret_cast<HDC>(wParam), kWhite);
        ::SetTextColor(reinterpret_cast<HDC>(wParam), kWindowText);
        return reinterpret_cast<LRESULT>(WhiteBrush());
    // Hides the dialog through the loop instead of letting DefWindowProcW destroy it, so it can be
    // shown again.
    case WM_CLOSE:
        close(false);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(m_window, message, wParam, lParam);
}

} // namespace tessarin::win32
