// The folder dialog: a folder list that shows the path from the drive's root down to its current
// folder and that folder's sub-folders, a drive box, the current folder's path and "Include
// subfolders". It is made once, hidden, and keeps its folder and its box between showings.
#pragma once

#include "win32/controlids.h"
#include "win32/looks.h"
#include "win32/winapi.h"

#include <string>
#include <vector>

namespace tessarin::win32 {

class TDirSelect
{
public:
    TDirSelect(HINSTANCE instance, HWND owner);
    ~TDirSelect();
    TDirSelect(const TDirSelect&) = delete;
    TDirSelect& operator=(const TDirSelect&) = delete;

    HWND handle() const { return m_window; }
    // Shows the dialog modally over its owner; true when closed with OK.
    bool showModal();
    // The folder the list has open (not merely a highlighted entry).
    const std::wstring& currentFolder() const { return m_folder; }
    bool includeSubfolders() const;
    // Opens a folder; false (and nothing changes) when it cannot be listed.
    bool openFolder(const std::wstring& folder);

private:
    struct Entry
    {
        std::wstring path;
        std::wstring name;
        int depth;
    };

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void fillDrives();
    void selectDriveOf(const std::wstring& folder);
    void onDrawItem(const DRAWITEMSTRUCT& item);
    void close(bool accepted);

    HINSTANCE m_instance;
    HWND m_owner;
    HWND m_window = nullptr;
    HWND m_list = nullptr;
    HWND m_drives = nullptr;
    HWND m_label = nullptr;
    UINT m_dpi = 96;
    UniqueFont m_font;
    std::wstring m_folder;
    std::vector<Entry> m_entries;
    std::size_t m_pathEntries = 0; // the entries from the root down to the open folder
    bool m_running = false;
    bool m_accepted = false;
};

} // namespace tessarin::win32
