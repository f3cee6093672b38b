#include "Zel/shell/helpers/ClipboardHelpers.h"

#include <windows.h>

#include <cwchar>

namespace {

// Puts count units of text on the clipboard, a zero unit among them as U+FFFD.
void CopyUnitsToClipboard(const wchar_t* text, int count)
{
    if (!text || count < 0) return;
    size_t length = size_t(count);
    // A desktop clipboard takes movable global memory.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (length + 1) * sizeof(wchar_t));
    if (!block) return;
    wchar_t* copy = static_cast<wchar_t*>(GlobalLock(block));
    if (!copy) {
        GlobalFree(block);
        return;
    }
    // The clipboard's text ends at its first zero unit: one inside the text copies as U+FFFD.
    for (size_t i = 0; i < length; ++i) copy[i] = text[i] ? text[i] : L'\xFFFD';
    copy[length] = 0;
    GlobalUnlock(block);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    // From here on the clipboard owns the block.
    if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    CloseClipboard();
}

}  // namespace

void CopyTextToClipboard(const wchar_t* text)
{
    if (text) CopyUnitsToClipboard(text, int(wcslen(text)));
}

void CopyTextToClipboard(const CZELString& text)
{
    CopyUnitsToClipboard(text.GetBuffer() ? text.GetBuffer() : L"", text.GetLength());
}

int PasteTextFromClipboard(wchar_t* buffer, int capacity)
{
    if (!OpenClipboard(nullptr)) return 0;
    int result = 0;
    HANDLE block = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* text = block ? static_cast<const wchar_t*>(GlobalLock(block)) : nullptr;
    if (text) {
        int units = int(GlobalSize(block) / sizeof(wchar_t));
        if (!buffer || capacity < units + 1) {
            result = units + 1;
        } else {
            wmemcpy(buffer, text, size_t(units));
            buffer[units] = 0;
            result = units;
        }
        GlobalUnlock(block);
    }
    CloseClipboard();
    return result;
}

bool ClipboardHasText()
{
    return IsClipboardFormatAvailable(CF_UNICODETEXT) != 0;
}
