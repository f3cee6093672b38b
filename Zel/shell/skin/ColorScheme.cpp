/*
 * Keeps the table of skin colours: reads it from a pack's text file, writes it back, and answers
 * colour lookups by index. Loading runs from LoadPack through Load to Parse, which fills the
 * caller's table with either the file's values or the defaults, never a mix. Save writes what
 * Format lays out, in the form Parse accepts. SetCurrent then publishes a table for
 * GetSchemeColor, which uses the defaults until that happens.
 */
#include "Zel/shell/skin/ColorScheme.h"

#include "Zel/shell/helpers/FileHelpers.h"
#include "Zel/shell/helpers/ResourcePaths.h"
#include "ZELCommon/ZELPath.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ColorScheme {

// A COLORREF holds blue, green, red from the high byte down, so 0x0000FF is red. Files carry the
// same order, and the position here is the index GetSchemeColor takes.
const COLORREF Defaults[Count] = {
    0x008000, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x804000, 0xFF0000, 0xFF0000, 0x0000FF, 0x800000,
    0xC0D9F4, 0xFFFFFF, 0x357EC9, 0x0000FF, 0xFF0000, 0x000000, 0x808080, 0x000080, 0xD6C731,
    0xFFFFFF, 0x800000, 0x005353, 0x000000, 0x000000, 0x000000, 0xC97E35, 0xF4D9C0, 0xFFFFFF,
    0xC03000, 0x0000FF, 0x000000, 0xFFFFFF, 0xC97E35, 0xA0A0A0,
};

namespace {

const char kHeader[] = "[ZELColors]";
const size_t kHeaderLength = sizeof(kHeader) - 1;
// Six hexadecimal digits follow each "="; the next value is looked for after one more character.
const size_t kDigits = 6;
// With "=" at 13, the digits fill 14 to 19 and the next search starts at 21.
const size_t kStride = kDigits + 2;

// Holds only the pointer, so a published table must outlive its use here.
std::atomic<const COLORREF*> current{nullptr};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value at digits, of which available characters remain: six hexadecimal digits, as Save writes
// them, and no seventh. A sign, a prefix, blanks or fewer digits, which "%06X" would read as some
// other colour, are refused.
bool ReadValue(const char* digits, size_t available, COLORREF& value)
{
    if (available < kDigits || (available > kDigits && HexDigit(digits[kDigits]) >= 0)) return false;
    COLORREF number = 0;
    for (size_t i = 0; i < kDigits; ++i) {
        const int digit = HexDigit(digits[i]);
        if (digit < 0) return false;
        // Earlier digits move up four bits: "C0D9F4" grows as 0xC, 0xC0, 0xC0D and so on.
        number = number << 4 | COLORREF(digit);
    }
    value = number;
    return true;
}

}  // namespace

void SetDefaults(COLORREF* table)
{
    memcpy(table, Defaults, sizeof Defaults);
}

bool Parse(const char* text, size_t length, COLORREF* table)
{
    // Values gather here first, so a bad line late in the file leaves no half-read table.
    COLORREF read[Count];
    if (!text || length < kHeaderLength || memcmp(text, kHeader, kHeaderLength) != 0) {
        SetDefaults(table);
        return false;
    }
    size_t position = kHeaderLength;
    // Order alone assigns the values: the number before "=" is not read, and text after the last
    // needed value is ignored.
    for (int n = 0; n < Count; ++n) {
        // position never passes length, so nothing past the text is looked at.
        const void* found = memchr(text + position, '=', length - position);
        if (!found) {
            SetDefaults(table);
            return false;
        }
        size_t equals = size_t(static_cast<const char*>(found) - text);
        if (!ReadValue(text + equals + 1, length - equals - 1, read[n])) {
            SetDefaults(table);
            return false;
        }
        // A last value ending the text would put position one past length, and the unsigned length
        // - position would wrap; the clamp makes the next search empty.
        position = equals + kStride < length ? equals + kStride : length;
    }
    memcpy(table, read, sizeof read);
    return true;
}

void Load(const wchar_t* path, COLORREF* table)
{
    unsigned size = 0;
    std::unique_ptr<unsigned char[]> text(ReadWholeFile(path, &size, kMaxPackTextBytes));
    if (!text) {
        SetDefaults(table);
        return;
    }
    // The result can be dropped because Parse fills the table either way.
    Parse(reinterpret_cast<const char*>(text.get()), size, table);
}

void LoadPack(const CZELString& skinName, COLORREF* table, const CZELString& root)
{
    CZELString path = (root.IsEmpty() ? CZELPath::AppDir() : root) + GetSkinsFolderName() + skinName + GetPathSeparator() + GetColorsFileName();
    Load(path.GetBuffer(), table);
}

size_t Format(const COLORREF* table, char* out, size_t capacity)
{
    size_t used = 0;
    if (capacity <= kHeaderLength) return 0;
    memcpy(out, kHeader, kHeaderLength);
    used = kHeaderLength;
    for (int n = 0; n < Count; ++n) {
        // Six digits is a minimum width: an entry above 0xFFFFFF prints more, and ReadValue
        // refuses it.
        int written = snprintf(out + used, capacity - used, "\r\n%d=%06X", n + 1, unsigned(table[n]));
        // A result equal to the remaining room also means truncation, since snprintf needs one
        // place for the terminator.
        if (written < 0 || size_t(written) >= capacity - used) return 0;
        used += size_t(written);
    }
    return used;
}

bool Save(const wchar_t* path, const COLORREF* table)
{
    // A line such as CR LF "33=C97E35" takes 11 characters, so 20 each leaves room for the
    // terminator too.
    char text[kHeaderLength + Count * 20];
    size_t length = Format(table, text, sizeof text);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The header first; the lines follow only when it was written whole.
    DWORD written = 0;
    bool whole = WriteFile(file, text, DWORD(kHeaderLength), &written, nullptr) && written == kHeaderLength;
    if (whole) {
        DWORD rest = DWORD(length - kHeaderLength);
        whole = WriteFile(file, text + kHeaderLength, rest, &written, nullptr) && written == rest;
    }
    CloseHandle(file);
    return whole;
}

void SetCurrent(const COLORREF* table)
{
    current.store(table);
}

}  // namespace ColorScheme

COLORREF GetSchemeColor(int index)
{
    if (index < 0) index = 0;
    if (index >= ColorScheme::Count) index = ColorScheme::Count - 1;
    // Loaded once, so the null test and the read use the same table even if SetCurrent runs
    // between them.
    const COLORREF* table = ColorScheme::current.load();
    return table ? table[index] : ColorScheme::Defaults[index];
}
