// hold_unshared FILE: holds FILE open with no sharing at all, as a logger
// or a spreadsheet holds its file, so that no other program can open it.
// Says "held" on standard output once it does, and lets go when its
// standard input ends. Status 1, with a line on standard error, when FILE
// cannot be opened. Windows only: for the checks under wine.

#include <cstdio>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: hold_unshared FILE\n", stderr);
        return 2;
    }
    const HANDLE held = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_unshared: cannot open %s (Windows error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char byte = 0;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
    }
    CloseHandle(held);
    return 0;
}
