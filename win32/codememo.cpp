/*
 * Subclasses a Win32 edit control so that the code lives in the object's own string, and the
 * control only shows it, either as it is or as bullets. Attach stores the object as a window
 * property and swaps in Proc. Proc sends every message to handle, which routes typing, IME
 * results, clipboard commands, undo and the context menu to the memo's own methods. Each change
 * ends in replace, which records an undo snapshot, edits only the changed span of the control and
 * calls the change callback. The control's own undo is emptied after each write, and the object
 * deletes itself at WM_NCDESTROY.
 */
#include "win32/codememo.h"

#include <algorithm>
#include <imm.h>

namespace tessarin::win32 {

namespace {

// The bullet the system's own password fields show.
constexpr wchar_t kBullet = 0x25CF;
// The window property under which Attach stores the object and from which Of reads it back.
constexpr wchar_t kMemoProperty[] = L"TessarinCodeMemo";
// Once a 101st snapshot is pushed, the oldest is dropped.
constexpr std::size_t kUndoDepth = 100;

// The ids start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when the menu is
// dismissed.
enum MenuCommand : UINT { kMenuUndo = 1, kMenuCut, kMenuCopy, kMenuPaste, kMenuDelete, kMenuSelectAll };

bool IsHighSurrogate(wchar_t ch)
{
    return ch >= 0xD800 && ch <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t ch)
{
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

// The high bit of GetKeyState is set while the key is down.
bool Held(int key)
{
    return (::GetKeyState(key) & 0x8000) != 0;
}

} // namespace

// Every CR, LF or CRLF becomes one CRLF; other characters below 0x20, and DEL, are dropped. For
// example, "a\rb\n\r\nc\t" gives "a\r\nb\r\n\r\nc".
std::wstring NormalisedInput(const std::wstring& text)
{
    std::wstring result;
    // The extra eighth leaves room for lone CRs or LFs that grow to two units.
    result.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L'\r' || ch == L'\n') {
            result += L"\r\n";
            if (ch == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else if (ch >= 0x20 && ch != 0x7F) {
            result += ch;
        }
    }
    return result;
}

CodeMemo::CodeMemo(HWND edit, std::function<void()> onChange)
    : m_edit(edit)
    , m_onChange(std::move(onChange))
{
}

// The property is set before the procedure is swapped, so the first message through Proc already
// finds the object. The returned pointer belongs to the window, which deletes it at WM_NCDESTROY.
CodeMemo* CodeMemo::Attach(HWND edit, std::function<void()> onChange)
{
    auto* memo = new CodeMemo(edit, std::move(onChange));
    ::SetPropW(edit, kMemoProperty, memo);
    memo->m_original = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CodeMemo::Proc)));
    // No limit of the control's own stands between the user and a long code.
    memo->original(EM_SETLIMITTEXT, 0, 0);
    // Replaces whatever text the control holds with the shown form of the code, and empties the
    // control's undo.
    memo->showWhole();
    return memo;
}

CodeMemo* CodeMemo::Of(HWND edit)
{
    return static_cast<CodeMemo*>(::GetPropW(edit, kMemoProperty));
}

LRESULT CALLBACK CodeMemo::Proc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    CodeMemo* memo = Of(edit);
    // The original procedure is restored and the property removed before the delete, so no later
    // message reaches the freed object. The final call uses the saved pointer because the memo is
    // gone by then.
    if (message == WM_NCDESTROY) {
        const WNDPROC original = memo->m_original;
        ::SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        ::RemovePropW(edit, kMemoProperty);
        delete memo;
        return ::CallWindowProcW(original, edit, message, wParam, lParam);
    }
    return memo->handle(message, wParam, lParam);
}

LRESULT CodeMemo::original(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(m_original, m_edit, message, wParam, lParam);
}

LRESULT CodeMemo::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CHAR:
        if (onChar(static_cast<wchar_t>(wParam), lParam))
            return 0;
        break;
    case WM_KEYDOWN:
        if (onKeyDown(wParam))
            return 0;
        break;
    case WM_IME_COMPOSITION:
        // A finished composition is taken as one edit.
        if (lParam & GCS_RESULTSTR) {
            onImeResult();
            // The rest of the message (a new composition begun) still goes to the control.
            lParam &= ~static_cast<LPARAM>(
                GCS_RESULTSTR | GCS_RESULTREADSTR | GCS_RESULTCLAUSE | GCS_RESULTREADCLAUSE);
            // When no other composition flags remain, the message is used up here.
            if (lParam == 0)
                return 0;
        }
        break;
    case WM_IME_CHAR:
        // Results are taken whole from WM_IME_COMPOSITION; these would type them twice.
        return 0;
    case WM_PASTE:
        paste();
        return 0;
    case WM_CUT:
        copySelection(true);
        return 0;
    case WM_COPY:
        copySelection(false);
        return 0;
    case WM_CLEAR:
        replaceSelection({}, EditKind::Other);
        return 0;
    case EM_REPLACESEL:
        replaceSelection(
            NormalisedInput(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L""), EditKind::Other);
        return 0;
    // The whole code is replaced as one undoable edit. The return is TRUE, as WM_SETTEXT reports
    // success.
    case WM_SETTEXT:
        replace(0, static_cast<DWORD>(m_code.size()),
            NormalisedInput(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L""), EditKind::Other);
        return TRUE;
    case EM_UNDO:
    case WM_UNDO:
        undo();
        return TRUE;
    case EM_CANUNDO:
        return m_undo.empty() ? FALSE : TRUE;
    case EM_EMPTYUNDOBUFFER:
        m_undo.clear();
        return 0;
    case WM_CONTEXTMENU:
        showContextMenu(lParam);
        return 0;
    // The control's answer is kept except for Tab, which is given back to the dialog's focus
    // handling.
    case WM_GETDLGCODE: {
        LRESULT code = original(message, wParam, lParam);
        // Tab moves the focus on; the memo takes Enter and Escape, as a multi-line edit does.
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && msg->wParam == VK_TAB)
            code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
        return code;
    }
    default:
        break;
    }
    return original(message, wParam, lParam);
}

// Returns true on every path, so the control never types a character on its own.
bool CodeMemo::onChar(wchar_t ch, LPARAM lParam)
{
    const bool control = Held(VK_CONTROL);
    // Alt with a letter is a command, never text (AltGr, which is Ctrl+Alt, still types).
    if ((lParam & (1 << 29)) && !control)
        return true;
    // A high surrogate waits for its low half, and the pair goes in as one edit. A low half with
    // nothing pending is dropped, and any other character clears the pending half.
    if (IsHighSurrogate(ch)) {
        m_pendingHighSurrogate = ch;
        return true;
    }
    if (IsLowSurrogate(ch)) {
        if (m_pendingHighSurrogate)
            replaceSelection(std::wstring { m_pendingHighSurrogate, ch }, EditKind::Typing);
        m_pendingHighSurrogate = 0;
        return true;
    }
    m_pendingHighSurrogate = 0;
    switch (ch) {
    case 0x08: // Backspace
        deleteBackward(false);
        return true;
    case 0x7F: // Ctrl+Backspace, which a multi-line edit would type as a character
        deleteBackward(true);
        return true;
    case L'\r':
    case L'\n': // Ctrl+Enter
        // When m_enterConfirms is set, Ctrl+Enter always posts IDOK to the parent, and plain Enter
        // posts it only when the callback accepts the code. Otherwise both insert a line break.
        if (m_enterConfirms && (ch == L'\n' || m_enterConfirms(m_code))) {
            ::PostMessageW(::GetParent(m_edit), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        }
        replaceSelection(L"\r\n", EditKind::Typing);
        return true;
    case 0x1B: // Escape: kept by the memo, but a dialog's field lets it cancel the dialog
        if (m_enterConfirms)
            ::PostMessageW(::GetParent(m_edit), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    case 0x01: // Ctrl+A
        original(EM_SETSEL, 0, -1);
        return true;
    case 0x03: // Ctrl+C
        copySelection(false);
        return true;
    case 0x16: // Ctrl+V
        paste();
        return true;
    case 0x18: // Ctrl+X
        copySelection(true);
        return true;
    case 0x1A: // Ctrl+Z
        undo();
        return true;
    default:
        break;
    }
    // Control characters without a case above are swallowed, not typed.
    if (ch < 0x20)
        return true;
    replaceSelection(std::wstring(1, ch), EditKind::Typing);
    return true;
}

// Shift+Delete cuts, Ctrl+Delete deletes to the line end, Shift+Insert pastes and Ctrl+Insert
// copies. Other keys, such as the arrows, reach the control and return false.
bool CodeMemo::onKeyDown(WPARAM key)
{
    const bool shift = Held(VK_SHIFT);
    const bool control = Held(VK_CONTROL);
    if (key == VK_DELETE) {
        if (shift)
            copySelection(true);
        else
            deleteForward(control);
        return true;
    }
    if (key == VK_INSERT && (shift || control)) {
        if (shift)
            paste();
        else
            copySelection(false);
        return true;
    }
    return false;
}

void CodeMemo::onImeResult()
{
    HIMC context = ::ImmGetContext(m_edit);
    if (!context)
        return;
    // The first call asks only for the size in bytes, which is then divided into wchar_t units.
    const LONG bytes = ::ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
    if (bytes > 0) {
        std::wstring result(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'\0');
        ::ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(), static_cast<DWORD>(bytes));
        replaceSelection(NormalisedInput(result), EditKind::Typing);
    }
    ::ImmReleaseContext(m_edit, context);
}

void CodeMemo::showContextMenu(LPARAM lParam)
{
    // Screen coordinates are signed, so they can be negative on a monitor left of or above the
    // primary one.
    POINT at { static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)) };
    if (lParam == -1) { // from the keyboard: at the caret
        ::GetCaretPos(&at);
        ::ClientToScreen(m_edit, &at);
    }
    DWORD start = 0;
    DWORD end = 0;
    selection(&start, &end);
    const bool hasSelection = start != end;
    // Cut and Copy are greyed for a masked code, matching copySelection, which refuses it.
    const bool canTakeOut = hasSelection && !m_masked;
    const bool canPaste = ::IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING | (m_undo.empty() ? MF_GRAYED : 0), kMenuUndo, L"&Undo");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (canTakeOut ? 0 : MF_GRAYED), kMenuCut, L"Cu&t");
    ::AppendMenuW(menu, MF_STRING | (canTakeOut ? 0 : MF_GRAYED), kMenuCopy, L"&Copy");
    ::AppendMenuW(menu, MF_STRING | (canPaste ? 0 : MF_GRAYED), kMenuPaste, L"&Paste");
    ::AppendMenuW(menu, MF_STRING | (hasSelection ? 0 : MF_GRAYED), kMenuDelete, L"&Delete");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING | (m_code.empty() ? MF_GRAYED : 0), kMenuSelectAll, L"Select &All");
    ::SetFocus(m_edit);
    const UINT command = static_cast<UINT>(::TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, m_edit, nullptr));
    ::DestroyMenu(menu);
    // A dismissed menu returns 0 and falls to default.
    switch (command) {
    case kMenuUndo:
        undo();
        break;
    case kMenuCut:
        copySelection(true);
        break;
    case kMenuCopy:
        copySelection(false);
        break;
    case kMenuPaste:
        paste();
        break;
    case kMenuDelete:
        replaceSelection({}, EditKind::Other);
        break;
    case kMenuSelectAll:
        original(EM_SETSEL, 0, -1);
        break;
    default:
        break;
    }
}

// Clamps both ends to the code's length and puts them in order, so the substr and replace calls
// that use them stay in range.
void CodeMemo::selection(DWORD* start, DWORD* end)
{
    original(EM_GETSEL, reinterpret_cast<WPARAM>(start), reinterpret_cast<LPARAM>(end));
    *start = std::min<DWORD>(*start, static_cast<DWORD>(m_code.size()));
    *end = std::min<DWORD>(*end, static_cast<DWORD>(m_code.size()));
    if (*start > *end)
        std::swap(*start, *end);
}

// In "a\r\nb", position 2 lies between \r and \n and snaps to 1.
DWORD CodeMemo::snapped(DWORD position) const
{
    // Never between the halves of a line break or of a surrogate pair.
    if (position > 0 && position < m_code.size()) {
        const wchar_t before = m_code[position - 1];
        const wchar_t after = m_code[position];
        if ((before == L'\r' && after == L'\n') || (IsHighSurrogate(before) && IsLowSurrogate(after)))
            return position - 1;
    }
    return position;
}

void CodeMemo::replace(DWORD from, DWORD to, const std::wstring& text, EditKind kind)
{
    from = snapped(from);
    to = snapped(to);
    // An empty edit at one point changes nothing and records no snapshot.
    if (from == to && text.empty())
        return;
    DWORD oldStart = 0;
    DWORD oldEnd = 0;
    selection(&oldStart, &oldEnd);
    // Typing that carries on at the caret shares one snapshot. Typing "abc" at 0 pushes a snapshot
    // only for the "a", so one undo removes all three.
    const bool continuesTyping
        = kind == EditKind::Typing && m_lastKind == EditKind::Typing && from == m_lastTypingEnd && from == to;
    if (!continuesTyping) {
        m_undo.push_back({ m_code, oldStart, oldEnd });
        if (m_undo.size() > kUndoDepth)
            m_undo.erase(m_undo.begin());
    }
    m_code.replace(from, to - from, text);
    m_lastKind = kind;
    m_lastTypingEnd = from + static_cast<DWORD>(text.size());

    // The control changes only where the code did, so it keeps its scroll position.
    original(EM_SETSEL, from, to);
    const std::wstring shown = shownForm(text);
    original(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(shown.c_str()));
    // The control's history is dropped, so it never holds anything the memo's undo does not.
    original(EM_EMPTYUNDOBUFFER, 0, 0);
    if (m_onChange)
        m_onChange();
}

void CodeMemo::replaceSelection(const std::wstring& text, EditKind kind)
{
    DWORD start = 0;
    DWORD end = 0;
    selection(&start, &end);
    replace(start, end, text, kind);
}

void CodeMemo::deleteBackward(bool toLineStart)
{
    DWORD start = 0;
    DWORD end = 0;
    selection(&start, &end);
    if (start == end && start > 0) {
        if (toLineStart) {
            // In a masked code words cannot be seen, so the whole line before the caret goes.
            const std::size_t lineBreak = m_code.rfind(L'\n', start - 1);
            start = lineBreak == std::wstring::npos ? 0 : static_cast<DWORD>(lineBreak + 1);
            if (start == end) // at a line's start: the line break before it
                start = end >= 2 ? end - 2 : 0;
        } else {
            // One unit back, or two when that would split a CRLF or a surrogate pair.
            start = end - 1;
            if (start > 0
                && ((m_code[start - 1] == L'\r' && m_code[start] == L'\n')
                    || (IsHighSurrogate(m_code[start - 1]) && IsLowSurrogate(m_code[start]))))
                --start;
        }
    }
    replace(start, end, {}, EditKind::Other);
}

void CodeMemo::deleteForward(bool toLineEnd)
{
    DWORD start = 0;
    DWORD end = 0;
    selection(&start, &end);
    if (start == end && end < m_code.size()) {
        if (toLineEnd) {
            // At a line's end the search finds the caret's own \r, so the two-unit line break is
            // deleted instead.
            const std::size_t lineBreak = m_code.find(L'\r', start);
            end = lineBreak == std::wstring::npos ? static_cast<DWORD>(m_code.size())
                                                  : static_cast<DWORD>(lineBreak);
            if (end == start)
                end = start + 2;
        } else {
            end = start + 1;
            if (end < m_code.size()
                && ((m_code[start] == L'\r' && m_code[end] == L'\n')
                    || (IsHighSurrogate(m_code[start]) && IsLowSurrogate(m_code[end]))))
                ++end;
        }
        // Keeps the Ctrl+Delete case of a lone trailing \r within the code.
        end = std::min<DWORD>(end, static_cast<DWORD>(m_code.size()));
    }
    replace(start, end, {}, EditKind::Other);
}

void CodeMemo::paste()
{
    // When the clipboard cannot be opened, paste does nothing.
    if (!::OpenClipboard(m_edit))
        return;
    std::wstring text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    // A paste is always its own undo step, because only Typing edits are merged.
    replaceSelection(NormalisedInput(text), EditKind::Other);
}

void CodeMemo::copySelection(bool cut)
{
    // A masked code never leaves the memo: neither the bullets nor what they hide.
    if (m_masked)
        return;
    DWORD start = 0;
    DWORD end = 0;
    selection(&start, &end);
    if (start == end)
        return;
    const std::wstring text = m_code.substr(start, end - start);
    if (::OpenClipboard(m_edit)) {
        ::EmptyClipboard();
        // The size includes the terminating null that c_str supplies.
        const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
        if (HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* chars = ::GlobalLock(data)) {
                memcpy(chars, text.c_str(), bytes);
                ::GlobalUnlock(data);
                // On success the clipboard owns the memory; it is freed here only when
                // SetClipboardData fails.
                if (!::SetClipboardData(CF_UNICODETEXT, data))
                    ::GlobalFree(data);
            } else {
                ::GlobalFree(data);
            }
        }
        ::CloseClipboard();
    }
    if (cut)
        replace(start, end, {}, EditKind::Other);
}

void CodeMemo::undo()
{
    // The memo's own history: the control's would bring back what it once showed, bullets or
    // clear text, as if it were the code.
    if (m_undo.empty())
        return;
    // Restores the code and its selection. m_lastKind becomes Other, so typing after an undo
    // starts a new snapshot.
    Snapshot last = std::move(m_undo.back());
    m_undo.pop_back();
    m_code = std::move(last.code);
    m_lastKind = EditKind::Other;
    // Unlike replace, this rewrites the whole control, so the caret is scrolled back into view
    // afterwards.
    showWhole();
    original(EM_SETSEL, last.selectionStart, last.selectionEnd);
    original(EM_SCROLLCARET, 0, 0);
    if (m_onChange)
        m_onChange();
}

void CodeMemo::showWhole()
{
    const std::wstring shown = shownForm(m_code);
    original(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    original(EM_EMPTYUNDOBUFFER, 0, 0);
}

// Keeps the text's length and its CR and LF units, so positions in the code and in the control
// agree.
std::wstring CodeMemo::shownForm(const std::wstring& text) const
{
    if (!m_masked)
        return text;
    std::wstring shown = text;
    for (wchar_t& ch : shown) {
        if (ch != L'\r' && ch != L'\n')
            ch = kBullet;
    }
    return shown;
}

void CodeMemo::setMasked(bool masked)
{
    if (masked == m_masked)
        return;
    DWORD start = 0;
    DWORD end = 0;
    selection(&start, &end);
    // The first visible line is read before the text is rewritten, so the view can be restored
    // afterwards.
    const LRESULT firstLine = original(EM_GETFIRSTVISIBLELINE, 0, 0);
    m_masked = masked;
    showWhole();
    original(EM_SETSEL, start, end);
    original(EM_LINESCROLL, 0, firstLine - original(EM_GETFIRSTVISIBLELINE, 0, 0));
}

} // namespace tessarin::win32
