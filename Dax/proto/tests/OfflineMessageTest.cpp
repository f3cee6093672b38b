// The MIME form of offline messages: headers, the plain and the multipart bodies, LF and CR LF.
#include "Dax/proto/OfflineMessage.h"
#include "Dax/proto/tests/MrimTestSupport.h"

#include <gtest/gtest.h>

using namespace MrimTest;

namespace {

// "Hello" in Base64, and "Привет" in code page 1251.
const std::wstring HelloB64 = L"SGVsbG8=";
const std::wstring PrivetB64 = L"z/Do4uXy";

// The texts are written with LF; putting lineEnd in place of each one gives the same message with
// CR LF, so no case needs a second copy.
std::wstring Lines(const std::wstring& text, const std::wstring& lineEnd)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'\n') out += lineEnd;
        else out += c;
    }
    return out;
}

// The body is the raw bytes that Base64 gave, not wide text, so Cyrillic is compared as code page
// 1251 bytes.
std::string Body(const Mrim::OfflineMessage& message)
{
    return std::string(message.body.begin(), message.body.end());
}

} // namespace

TEST(MrimOfflineMessage, HeadersStopAtTheEmptyLine)
{
    for (const wchar_t* end : {L"\n", L"\r\n"}) {
        Mrim::MimeHeaders headers;
        CZELString text = FromWide(Lines(L"From: bob@example.org\nDate: Mon, 1 Jan 2009\nNoColon\nX: a: b\n\nbody\n", end));
        int stop = Mrim::ParseMimeHeaders(text, 0, headers);
        // Four lines stand before the empty one, but NoColon makes no header, which leaves From,
        // Date and X. Names are looked up in lower case, and a name ends at the first colon, so
        // "X: a: b" gives "a: b".
        EXPECT_EQ(3u, headers.size());
        EXPECT_EQ(L"bob@example.org", Text(headers[L"from"]));
        EXPECT_EQ(L"a: b", Text(headers[L"x"]));
        // The returned position is that of the empty line's own line break, not of the body behind
        // it. Skipping one line end, 1 character for LF or 2 for CR LF, must land on "body".
        EXPECT_EQ(L"body", Text(text.Substring(stop, text.GetLength() - stop)).substr(std::wstring(end).size(), 4));
    }
}

TEST(MrimOfflineMessage, PlainAndMultipartInLfAndCrLf)
{
    // The flags are hexadecimal text: "00100000" must come out as 0x00100000. There is no
    // Content-Transfer-Encoding header, and the body is decoded from Base64 all the same.
    const std::wstring plain = L"From: bob@example.org\nDate: Tue, 2 Feb 2010 10:00:00\nContent-Type: text/plain; charset=CP-1251\n"
                               L"X-MRIM-Flags: 00100000\n\n" + HelloB64 + L"\n";
    // The line break falls inside the Base64 text: "SGVs" gives "Hel" and "bG8=" gives "lo".
    // "Date: D" shows that a date has to be present but need not be a real one.
    const std::wstring wrapped = L"From: bob@example.org\nDate: D\nContent-Type: text/plain\nX-MRIM-Flags: 0\n\nSGVs\nbG8=\n";
    // The HTML part comes first, so taking the first part whatever its type would return "<b>"
    // instead of the six Cyrillic bytes.
    const std::wstring multipart =
        L"From: ann@example.org\nDate: D\nX-MRIM-Flags: 00000000\nContent-Type: multipart/alternative; boundary=XYZ\n\n"
        L"--XYZ\nContent-Type: text/html\n\nPGI+\n--XYZ\nContent-Type: text/plain; charset=CP-1251\n"
        L"Content-Transfer-Encoding: base64\n\n" + PrivetB64 + L"\n--XYZ--\n";
    struct Case {
        const char* name;
        std::wstring text;
        // False where the date, the boundary, a plain text part or a supported content type is
        // missing. The sender is still expected then, while flags and body are left unchecked.
        bool readable;
        std::wstring from;
        unsigned flags;
        std::string body;
    } cases[] = {
        {"plain", plain, true, L"bob@example.org", 0x00100000, "Hello"},
        {"wrapped Base64", wrapped, true, L"bob@example.org", 0, "Hello"},
        {"multipart", multipart, true, L"ann@example.org", 0, "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"no date", L"From: a@b\nContent-Type: text/plain\nX-MRIM-Flags: 0\n\nSGVsbG8=\n", false, L"a@b", 0, ""},
        {"no boundary", L"From: a@b\nDate: D\nX-MRIM-Flags: 0\nContent-Type: multipart/alternative\n\n--\n", false,
         L"a@b", 0, ""},
        {"no text part", L"From: a@b\nDate: D\nX-MRIM-Flags: 0\nContent-Type: multipart/alternative; boundary=B\n\n"
                         L"--B\nContent-Type: text/html\n\nPGI+\n--B--\n", false, L"a@b", 0, ""},
        {"other type", L"From: a@b\nDate: D\nX-MRIM-Flags: 0\nContent-Type: image/png\n\nAAAA\n", false, L"a@b", 0, ""},
    };
    for (const Case& c : cases) {
        for (const wchar_t* end : {L"\n", L"\r\n"}) {
            SCOPED_TRACE(testing::Message() << c.name << (end[0] == L'\r' ? " CR LF" : " LF"));
            Mrim::OfflineMessage message = Mrim::ParseOfflineMessage(FromWide(Lines(c.text, end)));
            EXPECT_EQ(c.readable, message.readable);
            EXPECT_EQ(c.from, Text(message.from));
            if (!c.readable) continue;
            EXPECT_EQ(c.flags, message.flags);
            EXPECT_EQ(c.body, Body(message));
        }
    }
}

TEST(MrimOfflineMessage, LaterTextPartReplacesAnEarlierOne)
{
    // The first part decodes to "first" and the second to "Hello". The quotes around the boundary
    // have to be dropped, or the "--B" lines would not match it.
    std::wstring text = L"From: a@b\nDate: D\nX-MRIM-Flags: 0\nContent-Type: multipart/alternative; boundary=\"B\"\n\n"
                        L"--B\nContent-Type: text/plain\n\nZmlyc3Q=\n--B\nContent-Type: text/plain\n\n" + HelloB64 +
                        L"\n--B--\n";
    Mrim::OfflineMessage message = Mrim::ParseOfflineMessage(FromWide(text));
    ASSERT_TRUE(message.readable);
    EXPECT_EQ("Hello", Body(message));
}

// Multipart texts a stranger can leave, as long as a text may be: each part is read within itself
// (read to the next empty line or to the end, every delimiter cost the rest of the text).
TEST(MrimOfflineMessage, HostileMultipartTexts)
{
    const std::wstring head =
        L"From: a@b\nDate: D\nX-MRIM-Flags: 0\nContent-Type: multipart/alternative; boundary=B\n\n";
    // Repeats piece while the text with its tail stays within 0xFFFF characters, so room for the
    // tail is kept from the start. The head has 83 characters, so "--B" with its line break fits
    // 16363 times and gives exactly 65535.
    auto filled = [&head](const std::wstring& piece, const std::wstring& tail) {
        std::wstring text = head;
        while (text.size() + piece.size() + tail.size() <= 0xFFFF) text += piece;
        return text + tail;
    };
    // The last case is well formed apart from its boundary of 100 characters, where MIME allows
    // 70, so the message must come back unreadable although its text part is there.
    struct Case {
        const char* name;
        std::wstring text;
        bool readable;
        std::string body;
    } cases[] = {
        {"delimiter lines without an empty line", filled(L"--B\n", L""), false, ""},
        {"header lines between delimiters", filled(L"--B\nX: y\n", L""), false, ""},
        {"delimiters without a line break", filled(L"--B", L""), false, ""},
        {"many parts, the text part last", filled(L"--B\nContent-Type: text/html\n\nPGI+\n",
                                                  L"--B\nContent-Type: text/plain\n\n" + HelloB64 + L"\n--B--\n"),
         true, "Hello"},
        {"a boundary longer than a boundary may be",
         L"From: a@b\nDate: D\nX-MRIM-Flags: 0\nContent-Type: multipart/alternative; boundary=" +
             std::wstring(100, L'a') + L"\n\n--" + std::wstring(100, L'a') + L"\nContent-Type: text/plain\n\n" +
             HelloB64 + L"\n--" + std::wstring(100, L'a') + L"--\n",
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mrim::OfflineMessage message = Mrim::ParseOfflineMessage(FromWide(c.text));
        EXPECT_EQ(c.readable, message.readable);
        if (c.readable) {
            EXPECT_EQ(c.body, Body(message));
        }
    }
}
