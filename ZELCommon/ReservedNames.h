// ReservedNames: the names Windows opens as devices in every folder, also with an extension
// ("NUL.txt") or spaces before it ("com1 .log"), in any letter case, and with the superscript
// digits one to three taken for digits in "COM" and "LPT" names. Every module that makes a file
// name of a peer's text asks here, so all of them refuse the same names. Header only.
#pragma once

#include <cwchar>
#include <cwctype>
#include <string>

// A unit the file system refuses in a file name: a control character or one of \ / : * ? " < > |.
inline bool IsRefusedInFileName(wchar_t c)
{
    return c < 0x20 || std::wcschr(L"\\/:*?\"<>|", c) != nullptr;
}

inline bool IsReservedDeviceName(const std::wstring& name)
{
    static const wchar_t* const devices[] = {L"CON",  L"PRN",  L"AUX",  L"NUL",  L"COM0",   L"COM1",   L"COM2",
                                             L"COM3", L"COM4", L"COM5", L"COM6", L"COM7",   L"COM8",   L"COM9",
                                             L"LPT0", L"LPT1", L"LPT2", L"LPT3", L"LPT4",   L"LPT5",   L"LPT6",
                                             L"LPT7", L"LPT8", L"LPT9", L"CONIN$", L"CONOUT$"};
    std::wstring stem = name.substr(0, name.find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t& c : stem) c = c == 0xB9 ? L'1' : c == 0xB2 ? L'2' : c == 0xB3 ? L'3' : wchar_t(std::towupper(c));
    for (const wchar_t* device : devices)
        if (stem == device) return true;
    return false;
}
