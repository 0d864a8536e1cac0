// The multi-line edit that holds a code. The edit control's own password style works for single
// lines only, so this one keeps the code aside and lets the control show a bullet for every
// character, line breaks where they are. Every change goes through it: typing (surrogate pairs
// and input-method results included), paste, delete, undo and the edit messages other programs
// may send, so the control never holds the code while masked and WM_GETTEXT gives bullets only.
#pragma once

#include "win32/winapi.h"

#include <functional>
#include <string>
#include <vector>

namespace tessarin::win32 {

class CodeMemo
{
public:
    // Takes over an existing multi-line EDIT for its lifetime; onChange runs after every change
    // of the code (never for masking or unmasking it).
    static CodeMemo* Attach(HWND edit, std::function<void()> onChange);
    // The memo of an edit taken over by Attach, or nullptr.
    static CodeMemo* Of(HWND edit);

    HWND handle() const { return m_edit; }
    // The code as typed, line breaks as CR LF.
    const std::wstring& code() const { return m_code; }
    bool isMasked() const { return m_masked; }
    void setMasked(bool masked);
    // Enter confirms (WM_COMMAND IDOK to the parent) in place of a new line while this says so
    // for the code as it stands; Ctrl+Enter always does when set, and Escape then cancels
    // (WM_COMMAND IDCANCEL): the memo is a dialog's field.
    void setEnterConfirms(std::function<bool(const std::wstring& code)> rule)
    {
        m_enterConfirms = std::move(rule);
    }

    CodeMemo(const CodeMemo&) = delete;
    CodeMemo& operator=(const CodeMemo&) = delete;

private:
    enum class EditKind { Typing, Other };
    struct Snapshot
    {
        std::wstring code;
        DWORD selectionStart;
        DWORD selectionEnd;
    };

    CodeMemo(HWND edit, std::function<void()> onChange);
    static LRESULT CALLBACK Proc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT original(UINT message, WPARAM wParam, LPARAM lParam);

    bool onChar(wchar_t ch, LPARAM lParam);
    bool onKeyDown(WPARAM key);
    void onImeResult();
    void showContextMenu(LPARAM lParam);

    void selection(DWORD* start, DWORD* end);
    void replace(DWORD from, DWORD to, const std::wstring& text, EditKind kind);
    void replaceSelection(const std::wstring& text, EditKind kind);
    void deleteBackward(bool toLineStart);
    void deleteForward(bool toLineEnd);
    void paste();
    void copySelection(bool cut);
    void undo();
    void showWhole();
    std::wstring shownForm(const std::wstring& text) const;
    DWORD snapped(DWORD position) const;

    HWND m_edit;
    WNDPROC m_original = nullptr;
    std::function<void()> m_onChange;
    std::function<bool(const std::wstring&)> m_enterConfirms;
    std::wstring m_code;
    bool m_masked = true;
    wchar_t m_pendingHighSurrogate = 0;
    std::vector<Snapshot> m_undo;
    EditKind m_lastKind = EditKind::Other;
    DWORD m_lastTypingEnd = 0;
};

// Input as the code holds it: every line break (CR, LF, CR LF) as CR LF, other control
// characters dropped.
std::wstring NormalisedInput(const std::wstring& text);

} // namespace tessarin::win32
