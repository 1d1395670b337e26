/* Ends the user's session for one window the way Windows does, for the window tests under Wine:
 * finds the top-level window titled TITLE and writes READY; once TRIGGER exists, writes SENDING,
 * asks the window WM_QUERYENDSESSION, tells it WM_ENDSESSION and ends its process the moment that
 * returns, as the system may. Exit status 0 when both messages were delivered.
 * Usage: end_session.exe TITLE READY TRIGGER SENDING   (file paths as Windows paths) */
#include <windows.h>

static BOOL touch(const wchar_t *path) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) return FALSE;
    CloseHandle(f);
    return TRUE;
}

int wmain(int argc, wchar_t **argv) {
    if (argc != 5) return 2;
    HWND window = NULL;
    for (int i = 0; i < 60000 && !window; ++i) {
        window = FindWindowW(NULL, argv[1]);
        if (!window) Sleep(1);
    }
    if (!window) return 3;
    if (!touch(argv[2])) return 4;
    while (GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES) Sleep(1);
    if (!touch(argv[4])) return 4;

    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    DWORD_PTR answer = 0;
    const BOOL asked = SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &answer) != 0;
    const BOOL told = SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000, &answer) != 0;
    if (process) {
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
    return asked && told ? 0 : 5;
}
