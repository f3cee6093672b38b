#include "Zel/shell/notify/NotifyHtml.h"

#include "Zel/chat/SmileyPack.h"
#include "Zel/chat/smiley/SmileyCodeSearch.h"
#include "ZELCommon/ControlCharacters.h"
#include "ZELCommon/StdText.h"

#include <string>

namespace NotifyHtml {

CZELString Escape(const CZELString& text)
{
    std::wstring out;
    for (wchar_t c : Wide(text)) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        // The shell reads the text as a string: a zero unit would end it there.
        case L'\0': out += L'\xFFFD'; break;
        default: out += c; break;
        }
    }
    return FromWide(out);
}

CZELString TextToHtml(const CZELString& text)
{
    std::wstring escaped = Wide(Escape(text));
    std::wstring out;
    for (size_t at = 0; at < escaped.size(); ++at) {
        const wchar_t c = escaped[at];
        if (c == L'\r' || c == L'\n') {
            // A line ends as in the chat log: CR LF, LF CR, or either alone.
            const wchar_t pair = c == L'\r' ? L'\n' : L'\r';
            if (at + 1 < escaped.size() && escaped[at + 1] == pair) ++at;
            out += L"<br>";
        } else {
            // Any other control a peer sent would show as an odd glyph: a blank instead.
            out += IsControlCharacter(c) ? L' ' : c;
        }
    }
    return FromWide(out);
}

CZELString MessageToHtml(const CZELString& text, const CSmileyPack& pack)
{
    if (!pack.IsLoaded()) return TextToHtml(text);
    std::wstring raw = Wide(text);
    // Codes are found in the text as written, so an escaped "&lt;" never hides a code with "<" in
    // it, and a line break is never part of one.
    std::vector<std::pair<size_t, size_t>> breaks;
    for (size_t at = raw.find_first_of(L"\r\n"); at != std::wstring::npos; at = raw.find_first_of(L"\r\n", at + 1))
        breaks.emplace_back(at, 1);
    std::vector<SmileyCodeSpan> spans = pack.CodeIndex().Find(raw, kBodySmileyLimit, breaks);
    CZELString html;
    size_t from = 0;
    for (const SmileyCodeSpan& span : spans) {
        html += TextToHtml(FromWide(raw.substr(from, span.start - from)));
        const CAnimatedPicture* picture = pack.GetSmiley(span.smiley);
        html += L"<img src=\"file:\\\\";
        if (picture) html += Escape(picture->Path());
        html += L"\" style=\"vertical-align:middle\" border=\"0\" />";
        from = span.start + span.length;
    }
    html += TextToHtml(FromWide(raw.substr(from)));
    return html;
}

CZELString MessageToHtml(const CZELString& text)
{
    return MessageToHtml(text, SmileyPackInUse());
}

CZELString StatusHtml(const CZELString& alias, bool online, const CZELString& statusText,
                      const CZELString& protocolName, const CZELString& accountName)
{
    CZELString html = CZELString(L"<center><B>[ ") + Escape(alias) + L" ]</B></center><center>";
    html = html + (online ? L"<font color=\"#000088\"><B>" : L"<font color=\"#880000\"><B>");
    html = html + Escape(statusText) + L"</B></font></center><br><center>";
    return html + Escape(protocolName) + L" " + Escape(accountName) + L"</center>";
}

}  // namespace NotifyHtml
