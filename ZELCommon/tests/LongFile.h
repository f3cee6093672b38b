// A file made long without writing its length: the bytes past what was written read as zeros, and
// take no room where the file system keeps sparse files. Header only, for any test program.
#pragma once

#include <windows.h>

#include <string>

namespace TestSupport {

// Makes the file at path size bytes long; false when it cannot.
inline bool LengthenFile(const std::wstring& path, unsigned long long size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(size);
    bool done = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return done;
}

}  // namespace TestSupport
