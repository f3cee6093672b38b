/*
 * Turns text bytes from packets into strings and brings names into a comparable form. ReadStr8 and
 * ReadStr16 take a length and its bytes from the reader and hand them to Widen for the code page
 * conversion. NormaliseName lowers the case of what WithoutSpaces returns, so "Ab C" becomes
 * "abc".
 */
#include "Wex/proto/WireText.h"

#include <cstring>
#include <vector>

namespace Wex {

CZELString Widen(const unsigned char* bytes, size_t length, unsigned codePage)
{
    // An empty Tlv gives a null value pointer, which ends here as an empty string.
    if (!bytes || length == 0) return CZELString();
    return CZELString(reinterpret_cast<const char*>(bytes), int(length), codePage);
}

CZELString WidenToZero(const unsigned char* bytes, size_t length, unsigned codePage)
{
    if (!bytes) return CZELString();
    // Without a zero byte the full length is used; 61 62 00 63 gives "ab".
    const void* zero = memchr(bytes, 0, length);
    return Widen(bytes, zero ? size_t(static_cast<const unsigned char*>(zero) - bytes) : length, codePage);
}

CZELString WidenUtf16BE(const unsigned char* bytes, size_t length)
{
    size_t units = length / 2;
    if (!bytes || units == 0) return CZELString();
    std::vector<wchar_t> text(units);
    // The bytes 04 16 become the unit 0x0416.
    for (size_t i = 0; i < units; ++i) text[i] = wchar_t((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    return CZELString(text.data(), int(units));
}

CZELString ReadStr8(ByteReader& reader, unsigned codePage)
{
    size_t length = reader.U8();
    const unsigned char* bytes = reader.Bytes(length);
    return reader.Failed() ? CZELString() : Widen(bytes, length, codePage);
}

CZELString ReadStr16(ByteReader& reader, unsigned codePage)
{
    size_t length = reader.U16();
    const unsigned char* bytes = reader.Bytes(length);
    return reader.Failed() ? CZELString() : Widen(bytes, length, codePage);
}

CZELString WithoutSpaces(const CZELString& name)
{
    static const CZELString space(L" ");
    CZELString kept = name;  // shares the text: copied only when a space goes
    kept.Remove(space);
    return kept;
}

CZELString NormaliseName(const CZELString& name)
{
    CZELString normal = WithoutSpaces(name);
    normal.ToLower();
    return normal;
}

} // namespace Wex
