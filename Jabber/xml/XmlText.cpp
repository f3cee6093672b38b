/*
 * Converts strings between UTF-8 and UTF-16, escapes and decodes XML text, and fits wide strings
 * for display. The string-returning functions are mostly thin wrappers: WideFromUtf8 over
 * WideFromUtf8Into, EscapeXmlText over AppendEscaped, DecodeText over DecodeEntities.
 * WideFromUtf8Cut chains a conversion with CutToUnits. Nothing is shared between calls except the
 * constant entity table.
 */
#include "Jabber/xml/XmlText.h"

#include "ZELCommon/TextCut.h"

#include <windows.h>

#include <cstring>

std::string Utf8FromWide(const wchar_t* text, int length)
{
    if (!text) return std::string();
    if (length < 0) length = int(wcslen(text));
    if (length == 0) return std::string();
    // The first call only measures. As the length is explicit, the size counts no terminating zero
    // and the string gets exactly the converted bytes.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring WideFromUtf8(const std::string& text)
{
    std::wstring out;
    WideFromUtf8Into(text, out);
    return out;
}

void WideFromUtf8Into(const std::string& text, std::wstring& out)
{
    // Emptied before the early returns, so an empty input or a failed conversion never leaves the
    // caller's previous text in out.
    out.clear();
    if (text.empty()) return;
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (size <= 0) return;
    out.resize(size_t(size));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size);
}

void AppendEscaped(std::string& out, const char* text, size_t length)
{
    size_t plain = 0;  // start of the run copied as it stands
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and fall
        // below 32, becoming spaces.
        unsigned char c = static_cast<unsigned char>(text[i]);
        const char* replacement;
        switch (c) {
        case '&': replacement = "&amp;"; break;
        case '<': replacement = "&lt;"; break;
        case '>': replacement = "&gt;"; break;
        case '"': replacement = "&quot;"; break;
        case '\'': replacement = "&apos;"; break;
        case '\r': replacement = ""; break;
        case '\t':
        case '\n': continue;
        default:
            if (c >= 32) continue;
            replacement = " ";
        }
        // Flushes the untouched run, then the replacement: "a<b" appends "a" and "&lt;", sets
        // plain to 2, and the append after the loop adds "b".
        out.append(text + plain, i - plain);
        out.append(replacement);
        plain = i + 1;
    }
    out.append(text + plain, length - plain);
}

std::string EscapeXmlText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text.data(), text.size());
    return out;
}

namespace {

struct Entity {
    const char* name;  // after the "&", with the ";"
    size_t length;
    char value;
};

const Entity kEntities[] = {
    {"amp;", 4, '&'}, {"apos;", 5, '\''}, {"gt;", 3, '>'}, {"lt;", 3, '<'}, {"quot;", 5, '"'},
};

}  // namespace

void DecodeEntities(std::string& text)
{
    size_t read = text.find('&');
    if (read == std::string::npos) return;
    // Decoding works in place: each entity shrinks to one character, so write never overtakes
    // read.
    size_t write = read;
    while (read < text.size()) {
        char c = text[read];
        if (c == '&') {
            const Entity* found = nullptr;
            for (const Entity& entity : kEntities) {
                // compare stops at the end of the string, so a truncated "&am" matches nothing and
                // is copied unchanged.
                if (text.compare(read + 1, entity.length, entity.name) == 0) {
                    found = &entity;
                    break;
                }
            }
            if (found) {
                text[write++] = found->value;
                read += 1 + found->length;
                continue;
            }
        }
        text[write++] = c;
        ++read;
    }
    text.resize(write);
}

std::string DecodeText(const char* text, size_t length)
{
    std::string out(text, length);
    DecodeEntities(out);
    return out;
}

std::wstring ExpandNewlines(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks back in the source, not in out: "\n\n" becomes "\r\n\r\n", while "\r\n" stays
        // unchanged.
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out.push_back(L'\r');
        out.push_back(text[i]);
    }
    return out;
}

bool CutToUnits(std::wstring& text, size_t maxUnits)
{
    if (text.size() <= maxUnits) return false;
    text.resize(KeptUnits(text.data(), text.size(), maxUnits));
    return true;
}

std::wstring WideFromUtf8Cut(const std::string& text, size_t maxUnits, bool* cut)
{
    // No unit takes more than four UTF-8 bytes, so that many bytes a unit hold maxUnits + 1 units
    // when the text has them, and the one past the bound tells a cut text from a whole one.
    std::wstring wide = WideFromUtf8(text.substr(0, (maxUnits + 1) * 4));
    // The byte cut may split a character, but in valid UTF-8 the remnant lies past maxUnits and is
    // removed here.
    const bool shortened = CutToUnits(wide, maxUnits);
    if (cut) *cut = shortened;
    return wide;
}
