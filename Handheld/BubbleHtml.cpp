/*
 * Turns a bubble's HTML into a flat list of runs, each carrying the look in force where it was
 * met. Parse walks the text once, keeping bold and centre depths and a stack of colours; tags
 * change these and each new run copies them. An image's src goes into its run with only its
 * entities resolved, so LocalPicturePath has to be asked before a file is opened by it. Nothing is
 * kept between calls.
 */
#include "Handheld/BubbleHtml.h"

#include <cwctype>

namespace {

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = wchar_t(std::towlower(c));
    return text;
}

// The tag's name, lower case, with a leading '/' when it closes.
std::wstring TagName(const std::wstring& tag)
{
    size_t at = 0;
    while (at < tag.size() && std::iswspace(tag[at])) ++at;
    size_t start = at;
    // The slash stays in the name, so "/B" gives "/b". Reading stops at the first character that
    // is no letter or digit: "br/" gives "br", and "!--" gives an empty name, which Parse matches
    // to nothing.
    if (at < tag.size() && tag[at] == L'/') ++at;
    while (at < tag.size() && (std::iswalnum(tag[at]))) ++at;
    return Lower(tag.substr(start, at - start));
}

// The value of attribute name inside tag, quotes removed; empty when absent.
std::wstring Attribute(const std::wstring& tag, const wchar_t* name)
{
    // The search runs on a lower-case copy, but the value is cut from tag itself, so a path keeps
    // its case. This needs Lower to change characters one for one, or the offsets would not agree.
    std::wstring lower = Lower(tag);
    std::wstring key = std::wstring(name) + L"=";
    size_t at = lower.find(key);
    if (at == std::wstring::npos) return std::wstring();
    at += key.size();
    if (at < tag.size() && (tag[at] == L'"' || tag[at] == L'\'')) {
        wchar_t quote = tag[at++];
        size_t end = tag.find(quote, at);
        // A quote that never closes takes the rest of the tag.
        return tag.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
    }
    size_t end = at;
    while (end < tag.size() && !std::iswspace(tag[end]) && tag[end] != L'/') ++end;
    return tag.substr(at, end - at);
}

struct Entity {
    const wchar_t* name;
    wchar_t character;
};
const Entity kEntities[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}};

// The known entity at text[at], or null.
const Entity* EntityAt(const std::wstring& text, size_t at)
{
    // The match is exact, case and ';' included: "&AMP;" and "&lt" are no entities. Near the end
    // of text, compare sees only what is left and finds no match.
    for (const Entity& entity : kEntities)
        if (text.compare(at, wcslen(entity.name), entity.name) == 0) return &entity;
    return nullptr;
}

// An attribute's value with its entities resolved: the program escapes a file's path as it
// escapes text.
std::wstring Unescape(const std::wstring& value)
{
    std::wstring out;
    for (size_t at = 0; at < value.size();) {
        const Entity* entity = value[at] == L'&' ? EntityAt(value, at) : nullptr;
        if (entity) {
            out += entity->character;
            // Stepping over the whole entity keeps its result from being read again: "&amp;lt;"
            // becomes "&lt;", not "<".
            at += wcslen(entity->name);
        } else {
            out += value[at++];
        }
    }
    return out;
}

}  // namespace

namespace BubbleHtml {

bool ParseColor(const std::wstring& value, COLORREF* color)
{
    // On any failure *color is left as it was; Parse relies on this to keep the outer colour.
    if (value.size() != 7 || value[0] != L'#') return false;
    unsigned rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        wchar_t c = value[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9') digit = unsigned(c - L'0');
        else if (c >= L'a' && c <= L'f') digit = unsigned(c - L'a' + 10);
        else if (c >= L'A' && c <= L'F') digit = unsigned(c - L'A' + 10);
        else return false;
        // Six digits build 0xRRGGBB, but a COLORREF holds red in its low byte: "#FF8000" gives rgb
        // 0xFF8000 and the colour 0x000080FF.
        rgb = rgb << 4 | digit;
    }
    *color = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    return true;
}

std::wstring LocalPicturePath(const std::wstring& src)
{
    const std::wstring scheme = L"file:\\\\";
    // The scheme is 7 characters, so src needs at least 11: a drive's root and one character more.
    // That also makes path[0] to path[2] exist for the checks below.
    if (src.size() <= scheme.size() + 3 || Lower(src.substr(0, scheme.size())) != scheme) return std::wstring();
    std::wstring path = src.substr(scheme.size());
    // A drive's root, never a share ("\\host\share"), a device ("\\.\") or a relative path.
    if (!std::iswalpha(path[0]) || path[0] > 0x7F || path[1] != L':' || path[2] != L'\\') return std::wstring();
    // Starts at 2 to step over the drive's own ':' at index 1.
    for (size_t at = 2; at < path.size(); ++at) {
        const wchar_t c = path[at];
        // No second ':' (a file's stream), no wildcards, no controls.
        if (c < 0x20 || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|')
            return std::wstring();
    }
    return path;
}

std::vector<Run> Parse(const wchar_t* html, COLORREF textColor)
{
    std::vector<Run> runs;
    if (!html) return runs;
    // Depths, not flags: in "<b><b>x</b>y</b>" the y is still bold.
    int bold = 0, center = 0;
    // The bottom entry is textColor and is never popped, so colors.back() always exists.
    std::vector<COLORREF> colors(1, textColor);
    auto add = [&](RunKind kind, const std::wstring& text) {
        Run run{kind, text, bold > 0, center > 0, colors.back()};
        if (kind == RunText && !runs.empty()) {
            Run& last = runs.back();
            // Joins pieces that the loop cuts at entities: "a &amp; b" arrives as "a ", "&" and "
            // b" and ends as one run. A break or an image between two texts keeps them apart.
            if (last.kind == RunText && last.bold == run.bold && last.center == run.center && last.color == run.color) {
                last.text += text;
                return;
            }
        }
        runs.push_back(run);
    };
    std::wstring text(html);
    size_t at = 0;
    while (at < text.size()) {
        wchar_t c = text[at];
        if (c == L'<') {
            size_t end = text.find(L'>', at);
            if (end == std::wstring::npos) break;
            std::wstring tag = text.substr(at + 1, end - at - 1);
            at = end + 1;
            std::wstring name = TagName(tag);
            if (name == L"br") add(RunBreak, std::wstring());
            else if (name == L"b") ++bold;
            else if (name == L"/b") bold = bold > 0 ? bold - 1 : 0;
            else if (name == L"center") {
                // A centred block starts on its own line.
                if (!runs.empty() && runs.back().kind != RunBreak) add(RunBreak, std::wstring());
                // Raised after the break, which ends the line before: "a<center>b" gives a, a
                // break that is not centred, then b centred.
                ++center;
            } else if (name == L"/center") {
                // A stray closing tag adds no break and cannot take the depth below zero.
                if (center > 0) {
                    if (!runs.empty() && runs.back().kind != RunBreak) add(RunBreak, std::wstring());
                    --center;
                }
            } else if (name == L"font") {
                COLORREF color = colors.back();
                ParseColor(Attribute(tag, L"color"), &color);
                // Pushed even when the tag names no valid colour, so that each "</font>" takes off
                // the entry of its own "<font>".
                colors.push_back(color);
            } else if (name == L"/font") {
                if (colors.size() > 1) colors.pop_back();
            } else if (name == L"img") add(RunImage, Unescape(Attribute(tag, L"src")));
            // Reached for unknown tags too, which thus leave no run behind.
            continue;
        }
        if (c == L'&') {
            if (const Entity* entity = EntityAt(text, at)) {
                add(RunText, std::wstring(1, entity->character));
                at += wcslen(entity->name);
                continue;
            }
        }
        // Searching from at + 1 takes an '&' that starts no entity as text and moves the loop on
        // at each turn: "a & b" is read as "a " and "& b", which add joins.
        size_t next = text.find_first_of(L"<&", at + 1);
        if (next == std::wstring::npos) next = text.size();
        // Line ends and tabs in the text are blanks, as in any HTML: only "<br>" breaks a line.
        std::wstring segment = text.substr(at, next - at);
        for (wchar_t& unit : segment)
            if (unit == L'\r' || unit == L'\n' || unit == L'\t') unit = L' ';
        add(RunText, segment);
        at = next;
    }
    // Breaks at the end draw nothing.
    while (!runs.empty() && runs.back().kind == RunBreak) runs.pop_back();
    return runs;
}

}  // namespace BubbleHtml
