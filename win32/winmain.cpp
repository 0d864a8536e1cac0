// tessarin.exe: the window on Windows. `tessarin.exe PATH` starts with that target; --help and
// --version answer in the console the program was started from, or in a box when there is none.
#include "fileio/win32.h"
#include "ui/mainbehaviour.h"
#include "win32/behaviourevents.h"
#include "win32/mainwindow.h"
#include "win32/winapi.h"

#include <objbase.h>
#include <shellapi.h>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kUsage[] = L"Usage: tessarin [PATH]\r\n"
                             L"Converts and deconverts files in place under a typed code.\r\n"
                             L"PATH, a file or a folder, is the target the window starts with.\r\n"
                             L"\r\n"
                             L"  --help     show this help and exit\r\n"
                             L"  --version  show the version and exit\r\n";

// A GUI program has no console of its own. It writes where its output was sent (a file, a pipe),
// else to the console it was started from, else in a box.
bool WriteToHandle(HANDLE out, const std::wstring& text)
{
    if (!out || out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const DWORD type = ::GetFileType(out);
    if (type == FILE_TYPE_CHAR)
        return ::WriteConsoleW(out, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr)
            != FALSE;
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE)
        return false;
    const std::string bytes = tessarin::fileio::win32::Utf8(text);
    return ::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != FALSE;
}

void Answer(const std::wstring& text, bool failure)
{
    const DWORD stream = failure ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    if (WriteToHandle(::GetStdHandle(stream), text))
        return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool written = WriteToHandle(console, text);
        if (console != INVALID_HANDLE_VALUE)
            ::CloseHandle(console);
        ::FreeConsole();
        if (written)
            return;
    }
    ::MessageBoxW(nullptr, text.c_str(), L"Tessarin", MB_OK | (failure ? MB_ICONERROR : MB_ICONINFORMATION));
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> paths;
    for (int i = 1; i < count; ++i) {
        const std::wstring argument = arguments[i];
        if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
            Answer(kUsage, false);
            return 0;
        }
        if (argument == L"--version") {
            Answer(L"tessarin " TESSARIN_VERSION_W L"\r\n", false);
            return 0;
        }
        if (argument.size() > 1 && argument[0] == L'-' && argument != L"--") {
            Answer(L"tessarin: unknown option " + argument
                    + L"\r\nTry 'tessarin --help' for more information.\r\n",
                true);
            return 2;
        }
        if (argument != L"--")
            paths.push_back(argument);
    }
    ::LocalFree(arguments);

    // WIC, the shell and the screen readers' annotations are COM.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    int status = 0;
    {
        tessarin::win32::TMainForm form(instance);
        // Destroyed before the form: a run still under way is stopped and its thread joined while
        // the window it reports to exists.
        tessarin::ui::MainBehaviour behaviour(form);
        tessarin::win32::BehaviourEvents events(form, behaviour);
        form.setEvents(&events);
        form.setConfirmRule([&form](const std::string& typed) {
            return tessarin::ui::EnterConfirms(typed, tessarin::ui::CodeBytes(form.readInputs().memoText));
        });
        form.show(showCommand);
        if (!paths.empty()) {
            std::vector<std::string> given;
            for (const std::wstring& path : paths)
                given.push_back(tessarin::fileio::win32::Utf8(path));
            events.pathsGiven(given);
        }
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (form.preTranslate(message))
                continue;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        status = static_cast<int>(message.wParam);
        form.setEvents(nullptr);
        form.setConfirmRule({});
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return status;
}
