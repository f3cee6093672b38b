/*
 * Converts between device and real paths, lists folders and formats texts, with no state kept
 * between calls; the root is asked for anew at each conversion. Folder arguments start and end
 * with "\", because names are joined to them without a separator. Child and SavePath measure the
 * real path, not the shorter device path, and write their result only on success. PathEntries and
 * CutAt count the "\" characters alike, so a position in the list of one is a valid index for the
 * other.
 */
#include "Zel/prefs/FileBrowserModel.h"

#include "Handheld/FileSystemRoot.h"
#include "ZELCommon/ReservedNames.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace FileBrowser {

namespace {

// 259 characters, since MAX_PATH also counts the ending null.
const size_t kLongestPath = MAX_PATH - 1;

// RealPath joins the rest straight onto this, so the root is expected to end in "\".
std::wstring Root()
{
    wchar_t root[MAX_PATH] = L"";
    GetDeviceRootFolder(root, MAX_PATH);
    return root;
}

// One file of the folder it is put in: no way to another folder, drive or stream, no wildcard,
// nothing the file system refuses, and no device that every folder opens.
bool IsFileOfFolder(const std::wstring& name)
{
    // True for an empty name as well as for ".", ".." and longer runs of dots.
    if (name.find_first_not_of(L'.') == std::wstring::npos) return false;
    for (wchar_t c : name)
        if (IsRefusedInFileName(c)) return false;
    return !IsReservedDeviceName(name);
}

bool Hidden(const WIN32_FIND_DATAW& found)
{
    return (found.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

}  // namespace

// The leading "\" is dropped because the root brings its own: with a root of "C:\R\", "\A\b"
// becomes "C:\R\A\b".
std::wstring RealPath(const std::wstring& devicePath)
{
    std::wstring rest = devicePath;
    if (!rest.empty() && rest[0] == L'\\') rest.erase(0, 1);
    return Root() + rest;
}

std::wstring DevicePath(const std::wstring& path)
{
    // "..", "." and "/" resolved first: a path that climbs out of the root lies elsewhere.
    std::vector<wchar_t> full(MAX_PATH, 0);
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full.data(), nullptr);
    // 0 means failure, and a value of MAX_PATH or more is the buffer size that would be needed;
    // either way the buffer holds no usable path.
    if (length == 0 || length >= MAX_PATH) return std::wstring();
    const std::wstring realPath(full.data(), length);
    const std::wstring root = Root();
    // The length is checked first so that the comparison stays inside realPath. TRUE ignores case,
    // as Windows file names do.
    if (realPath.size() < root.size() || CompareStringOrdinal(realPath.c_str(), int(root.size()), root.c_str(),
                                                              int(root.size()), TRUE) != CSTR_EQUAL)
        return std::wstring();
    // The root's ending "\" is cut off with it and put back in front: "C:\r\A\b.wav" under "C:\R\"
    // gives "\A\b.wav".
    return L"\\" + realPath.substr(root.size());
}

// Compares character values, not a language's order, so "Z" comes before "a".
void SortByName(std::vector<Entry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

// Makes two searches, because the type pattern applies to files only and would hide most folders.
// A search that finds nothing leaves its list empty and the result still true; only a missing
// folder gives false.
bool List(const std::wstring& folder, const std::wstring& type, bool showAll, std::vector<Entry>& folders,
          std::vector<Entry>& files)
{
    folders.clear();
    files.clear();
    std::wstring real = RealPath(folder);
    std::wstring bare = real;
    // The ending "\" is removed for the attribute query, but not from a drive root: "C:" without
    // it would mean the current folder of that drive.
    if (bare.size() > 3 && bare.back() == L'\\') bare.pop_back();
    const DWORD attributes = GetFileAttributesW(bare.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((real + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // In a do-while loop, continue goes on to the condition, so the next entry is still
            // fetched.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            // The desktop's own entries for this folder and its parent.
            if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
            if (Hidden(found) && !showAll) continue;
            folders.push_back(Entry{found.cFileName, 0, found.ftLastWriteTime});
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    search = FindFirstFileW((real + (type.empty() ? L"*.*" : type)).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            if (Hidden(found) && !showAll) continue;
            files.push_back(Entry{found.cFileName, unsigned(found.nFileSizeLow), found.ftLastWriteTime});
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SortByName(folders);
    SortByName(files);
    return true;
}

// Each limit lies one above the round number: 1024 stays "1024" and 1025 becomes "1.00K", while
// 1048576 is still "1024.00K" and 1048577 becomes "1.00M".
std::wstring SizeText(unsigned size)
{
    wchar_t text[32];
    if (size < 1025)
        swprintf(text, 32, L"%d", int(size));
    else if (size < 1048577)
        swprintf(text, 32, L"%.2fK", double(float(size) / 1024.0f));
    else
        swprintf(text, 32, L"%.2fM", double(float(size) / 1048576.0f));
    return text;
}

std::wstring DateText(const FILETIME& written)
{
    // Both are zeroed so that a failed conversion prints zeros. The conversion uses the present
    // offset from UTC, not the one in force on the file's date.
    FILETIME local = {};
    SYSTEMTIME time = {};
    FileTimeToLocalFileTime(&written, &local);
    FileTimeToSystemTime(&local, &time);
    wchar_t text[32];
    swprintf(text, 32, L"%04d/%02d/%02d %02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute);
    return text;
}

// For "\A\B\" the loop finds the "\" at 2 and 4 and adds "A" after two blanks and "B" after four.
// A last part without a closing "\" is left out.
std::vector<std::wstring> PathEntries(const std::wstring& folder)
{
    std::vector<std::wstring> entries{L"\\"};
    size_t start = 1;
    int depth = 1;
    while (start < folder.size()) {
        const size_t end = folder.find(L'\\', start);
        if (end == std::wstring::npos) break;
        entries.push_back(std::wstring(size_t(depth) * 2, L' ') + folder.substr(start, end - start));
        start = end + 1;
        ++depth;
    }
    return entries;
}

// seen grows only at a "\": for "\A\B\" and index 1, the match is at position 2 and gives "\A\".
// An index past the last "\" returns the whole folder.
std::wstring CutAt(const std::wstring& folder, int index)
{
    size_t at = 0;
    for (int seen = 0; at < folder.size(); ++at)
        if (folder[at] == L'\\' && seen++ == index) return folder.substr(0, at + 1);
    return folder;
}

std::wstring Parent(const std::wstring& folder)
{
    if (folder.size() <= 1) return L"\\";
    // Starting at size - 2 skips the closing "\": in "\A\B\" the search runs back from 3, finds 2
    // and gives "\A\".
    const size_t at = folder.rfind(L'\\', folder.size() - 2);
    return at == std::wstring::npos ? L"\\" : folder.substr(0, at + 1);
}

bool Child(const std::wstring& folder, const std::wstring& name, std::wstring& out)
{
    std::wstring path = folder + name + L"\\";
    // The closing "\" counts towards the length, and out keeps its old value on failure.
    if (RealPath(path).size() > kLongestPath) return false;
    out = path;
    return true;
}

bool SavePath(const std::wstring& folder, const std::wstring& name, const std::wstring& type, std::wstring& out)
{
    if (name.empty() || !IsFileOfFolder(name)) return false;
    std::wstring full = name;
    // Dropping the "*" of "*.wav" leaves ".wav", so "a" becomes "a.wav", "a.wav" stays and "a.WAV"
    // becomes "a.WAV.wav". An empty type or a lone "*" adds nothing.
    const std::wstring extension = type.size() > 1 ? type.substr(1) : std::wstring();
    if (!extension.empty() &&
        (full.size() < extension.size() || full.compare(full.size() - extension.size(), extension.size(), extension) != 0))
        full += extension;
    std::wstring path = folder + full;
    // Measured after the extension is added, since that can be what passes the limit.
    if (RealPath(path).size() > kLongestPath) return false;
    out = path;
    return true;
}

std::vector<std::wstring> Types(const std::wstring& filter)
{
    std::vector<std::wstring> types;
    size_t start = 0;
    // A type counts only when a ";" closes it, so "*.wav;*.ini" yields just "*.wav". Empty parts
    // between two ";" are skipped.
    for (size_t end; (end = filter.find(L';', start)) != std::wstring::npos; start = end + 1)
        if (end > start) types.push_back(filter.substr(start, end - start));
    return types;
}

}  // namespace FileBrowser
