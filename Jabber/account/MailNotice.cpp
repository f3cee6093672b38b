/*
 * Turns a mail notice's XML into the texts of alert bubbles, and builds the web-mail login link
 * for an account. The two paths are separate: MailNoticeAlerts reads the message elements and cuts
 * their fields through AlertField, while WebMailLinkFor hashes the account's credentials and
 * passes the query values that need it through UrlEncode. No state is kept between calls.
 */
#include "Jabber/account/MailNotice.h"

#include "Jabber/xml/XmlText.h"
#include "ZELCommon/MD5.h"

namespace {

// Values of the web-mail service.
const char WebMailKey[] = "zel-mail-key-2009";  // 17 characters
const wchar_t LoginEndpoint[] = L"https://passport.zel.example";
const wchar_t ProjectWord[] = L"mail";
const wchar_t MailboxStart[] = L"https://mail.zel.example/";

void AppendByte(std::wstring& out, unsigned byte)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    out += L'%';
    out += digits[(byte >> 4) & 0xF];
    out += digits[byte & 0xF];
}

// The text of a bubble's line: at most MaxAlertFieldUnits of it, and an ellipsis when cut.
std::wstring AlertField(const std::string* utf8)
{
    // A missing address or subject gives an empty field, so the bubble still shows its label.
    if (!utf8) return std::wstring();
    bool cut = false;
    std::wstring text = WideFromUtf8Cut(*utf8, MaxAlertFieldUnits, &cut);
    if (cut) text += L"\x2026";
    return text;
}

}  // namespace

std::vector<std::wstring> MailNoticeAlerts(const XmlElement& x, const MailNoticeLabels& labels,
                                           const std::wstring& accountName)
{
    std::vector<std::wstring> alerts;
    // An "unread" child anywhere directly under x suppresses the alerts, even if messages stand
    // beside it.
    if (FindChild(&x, "unread")) return alerts;
    for (const XmlElement* message : ChildrenNamed(&x, "message")) {
        // More would only queue bubbles for the rest of the day.
        if (alerts.size() == size_t(MaxAlerts)) break;
        const XmlElement* senders = FindChild(message, "senders");
        if (!senders) continue;
        const XmlElement* sender = FindChild(senders, "sender", int(senders->children.size()));
        if (!sender) continue;
        const std::string* address = GetAttribute(sender, "address");
        const XmlElement* subject = FindChild(message, "subject");
        alerts.push_back(labels.account + accountName + L"\r\n" + labels.from + AlertField(address) + L"\r\n" +
                         labels.subject + AlertField(subject ? &subject->text : nullptr));
    }
    return alerts;
}

std::wstring UrlEncode(const std::wstring& text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned u = text[i];
        // Whatever is not an ASCII letter, digit, hyphen or dot is escaped, so a space becomes %20
        // and an underscore %5f.
        if ((u >= L'0' && u <= L'9') || (u >= L'A' && u <= L'Z') || (u >= L'a' && u <= L'z') || u == L'-' || u == L'.') {
            out += wchar_t(u);
            continue;
        }
        // A surrogate pair is one character; a half alone stands for nothing and is replaced.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as
            // %f0%9f%98%80. The index then skips the low half, which would otherwise be read again
            // as a lone one.
            u = 0x10000 + ((u - 0xD800) << 10) + (unsigned(text[i + 1]) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        if (u < 0x80) {
            AppendByte(out, u);
        } else if (u < 0x800) {
            AppendByte(out, 0xC0 | (u >> 6));
            AppendByte(out, 0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            AppendByte(out, 0xE0 | (u >> 12));
            AppendByte(out, 0x80 | ((u >> 6) & 0x3F));
            AppendByte(out, 0x80 | (u & 0x3F));
        } else {
            AppendByte(out, 0xF0 | (u >> 18));
            AppendByte(out, 0x80 | ((u >> 12) & 0x3F));
            AppendByte(out, 0x80 | ((u >> 6) & 0x3F));
            AppendByte(out, 0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::wstring WebMailLinkFor(const std::wstring& ownJid, const std::wstring& password)
{
    // The digest covers UTF-8 bytes in this exact order: key, JID, bar, password. The JID goes in
    // unescaped here, though the query carries it escaped; changing either the order or the
    // encoding changes the hash.
    const std::string signed_ = std::string(WebMailKey) + Utf8FromWide(ownJid.c_str(), int(ownJid.size())) + "|" +
                                Utf8FromWide(password.c_str(), int(password.size()));
    unsigned char digest[CMD5::DigestSize];
    CMD5::Hash(signed_.data(), unsigned(signed_.size()), digest);
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring hash;
    // Two digits per byte, high half first, keep leading zeros: 0x0A gives "0a".
    for (unsigned char byte : digest) {
        hash += digits[byte >> 4];
        hash += digits[byte & 0xF];
    }
    // The hash is plain hex and needs no escaping. The return address does, as its colon and
    // slashes become %3a and %2f inside the query.
    return std::wstring(LoginEndpoint) + L"/reg/test?user=" + UrlEncode(ownJid) + L"&hash=" + hash +
           L"&project=" + ProjectWord + L"&retpath=" + UrlEncode(MailboxStart);
}
