#include "Zel/core/history/SafeFileName.h"

#include "ZELCommon/ReservedNames.h"
#include "ZELCommon/SHA1.h"
#include "ZELCommon/TextCut.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

bool IsHexDigit(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

// Appends "%XX" backwards, for a name built from its end.
void PushEscapedBackwards(std::wstring& reversed, wchar_t c)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    reversed += kDigits[c & 0xF];
    reversed += kDigits[(c >> 4) & 0xF];
    reversed += L'%';
}

}  // namespace

namespace {

CZELString MakeSafe(const CZELString& name, bool separatorToo)
{
    std::wstring in;
    if (name.GetBuffer()) in.assign(name.GetBuffer(), size_t(name.GetLength()));

    // Built from the end, because whether a '%' needs its code depends on what is written after it.
    std::wstring reversed;
    bool atEnd = true;  // every unit after this one is a dot or a space
    for (size_t i = in.size(); i-- > 0;) {
        wchar_t c = in[i];
        atEnd = atEnd && (c == L'.' || c == L' ');
        bool escape = IsRefusedInFileName(c) || (separatorToo && c == L'_') || atEnd;
        if (c == L'.' && i + 1 < in.size() && in[i + 1] == L'.') escape = true;
        size_t n = reversed.size();
        if (c == L'%' && n >= 2 && IsHexDigit(reversed[n - 1]) && IsHexDigit(reversed[n - 2])) escape = true;
        if (escape)
            PushEscapedBackwards(reversed, c);
        else
            reversed += c;
    }
    std::wstring out(reversed.rbegin(), reversed.rend());
    // The first unit of a device name is a letter, written as it is so far.
    if (IsReservedDeviceName(out)) {
        std::wstring code;
        PushEscapedBackwards(code, out[0]);
        out.replace(0, 1, std::wstring(code.rbegin(), code.rend()));
    }
    return CZELString(out.c_str(), int(out.size()));
}

}  // namespace

CZELString MakeSafeFileName(const CZELString& name)
{
    return MakeSafe(name, false);
}

CZELString MakeSafeFilePart(const CZELString& name)
{
    return MakeSafe(name, true);
}

namespace {

// The marks that reorder how a name is shown (embeddings, overrides, isolates, the two directional
// marks): a peer could make "exe.txt" show as something else.
bool IsBidiControl(wchar_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
}

}  // namespace

CZELString FitFileName(const CZELString& folder, const CZELString& name, int reserve)
{
    const int room = std::min(int(MaxFileNameUnits), MaxPathUnits - folder.GetLength()) - reserve;
    if (name.GetLength() <= room) return folder + name;
    // An extension longer than this is part of the name: what opens the file goes by a short one.
    const int kMaxExtensionUnits = 16;
    const wchar_t* text = name.GetBuffer() ? name.GetBuffer() : L"";
    const wchar_t* lastDot = wcsrchr(text, L'.');
    const int dot = lastDot ? int(lastDot - text) : -1;
    const int extension = dot > 0 && name.GetLength() - dot <= kMaxExtensionUnits ? name.GetLength() - dot : 0;
    unsigned char digest[CSHA1::DigestSize];
    CSHA1::Hash(text, unsigned(name.GetLength()) * sizeof(wchar_t), digest);
    wchar_t tag[16];
    swprintf(tag, 16, L"~%02X%02X%02X%02X", digest[0], digest[1], digest[2], digest[3]);
    const int keep = room - extension - int(wcslen(tag));
    if (keep < 1) return CZELString();
    const int kept = int(KeptUnits(text, size_t(name.GetLength()), size_t(keep)));
    return folder + name.Substring(0, kept) + tag + name.Substring(name.GetLength() - extension, extension);
}

CZELString MakeTransferFileName(const CZELString& name)
{
    std::wstring kept;
    for (int i = 0; i < name.GetLength(); ++i)
        if (!IsBidiControl(name.GetBuffer()[i])) kept += name.GetBuffer()[i];
    if (kept.empty()) kept = L"file";
    CZELString safe = MakeSafeFileName(CZELString(kept.c_str(), int(kept.size())));
    const int length = safe.GetLength();
    for (const wchar_t* reserved : {L".zhf", L".damaged"}) {
        const int tail = int(wcslen(reserved));
        if (length >= tail && safe.Substring(length - tail, tail) == CZELString(reserved)) return safe + L".bin";
    }
    return safe;
}
