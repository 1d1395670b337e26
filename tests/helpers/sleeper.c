/* A small program that only waits, so that tests can start it under a chosen
   file name (such as cs2.exe) and look for it in the process list. */
#include <windows.h>

int main(void) {
    Sleep(120000);
    return 0;
}
