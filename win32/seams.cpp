/*
 * Keeps one process-wide record of armed answers and reads the test-hook switch only once.
 */
#include "win32/seams.h"

#include "win32/winapi.h"

namespace tessarin::win32 {

bool TestHooksEnabled()
{
    static const bool enabled = [] {
        wchar_t value[8] = {};
        // A return of 1 means exactly one character was stored, so a longer value such as "10" is
        // refused.
        return ::GetEnvironmentVariableW(L"TESSARIN_TEST_HOOKS", value, 8) == 1 && value[0] == L'1';
    }();
    return enabled;
}

ArmedAnswers& Armed()
{
    static ArmedAnswers answers;
    return answers;
}

} // namespace tessarin::win32
