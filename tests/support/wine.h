#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

/// True in a Windows build run by wine, whose sockets differ from Windows'
/// in a few documented places (see the tests that ask).
inline bool runsUnderWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}
