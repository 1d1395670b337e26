/* Prints the title of the window Windows has in the foreground (UTF-8, one line), for the
 * window tests under Wine, where the X focus need not follow it without a window manager.
 * Usage: foreground.exe */
#include <windows.h>
#include <stdio.h>

int wmain(void) {
    wchar_t title[512] = L"";
    HWND w = GetForegroundWindow();
    if (w) GetWindowTextW(w, title, 512);
    char utf8[2048];
    int n = WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, NULL, NULL);
    printf("%s\n", n > 0 ? utf8 : "");
    return 0;
}
