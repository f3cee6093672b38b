/*
 * Builds packet bodies by hand, damages them and runs them through the codec's readers. Wire
 * appends fields to one byte vector and returns itself, so a body is a chain of calls in field
 * order; Packet, ContactListBody and ServerBodies are built on it. MutateBody edits such a body in
 * place, and ReadEveryWay passes a buffer to the parsers and takes what they accept on to the
 * decoding steps that follow. Those results are dropped, since the point is only that the reads
 * finish.
 */
#include "Dax/proto/tests/MrimTestSupport.h"

#include "Dax/proto/Anketa.h"
#include "Dax/proto/ContactListPacket.h"
#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/MrimReplies.h"
#include "Dax/proto/MrimStatus.h"
#include "Dax/proto/OfflineMessage.h"
#include "Dax/proto/Smileys.h"
#include "ZELCommon/Packer.h"
#include "ZELCommon/StdText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace MrimTest {

Bytes Hex(const std::string& text)
{
    // Digits are collected first and paired afterwards, so spacing has no effect on the pairs: "0
    // 1" gives the single byte 01. An odd digit at the end is dropped.
    Bytes out;
    std::string digits;
    for (char c : text)
        if (isxdigit((unsigned char)c)) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back((unsigned char)strtoul(digits.substr(i, 2).c_str(), nullptr, 16));
    return out;
}

std::string ToHex(const Bytes& bytes)
{
    std::string out;
    // Two digits, the blank and the terminating zero fill these four bytes exactly.
    char two[4];
    for (unsigned char b : bytes) {
        snprintf(two, sizeof two, "%02x ", b);
        out += two;
    }
    return out;
}

std::wstring Text(const CZELString& text)
{
    // A string without a buffer becomes an empty text. Passing the length keeps zeros inside the
    // text, which a plain pointer would end at.
    return text.GetBuffer() ? std::wstring(text.GetBuffer(), size_t(text.GetLength())) : std::wstring();
}

Wire& Wire::U32(unsigned value)
{
    // Lowest byte first whatever the host's byte order: 0xDEADBEEF is appended as EF BE AD DE.
    for (int i = 0; i < 4; ++i) bytes.push_back((unsigned char)(value >> (8 * i)));
    return *this;
}

Wire& Wire::Raw(const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}

Wire& Wire::Text(const std::string& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}

Wire& Wire::Lps(const std::string& more)
{
    U32(unsigned(more.size()));
    // Inside the class this is Wire::Text, which appends raw bytes, not the free function that
    // converts a CZELString.
    return Text(more);
}

Wire& Wire::Lps(const Bytes& more)
{
    U32(unsigned(more.size()));
    return Raw(more);
}

Wire& Wire::Lps16(const std::wstring& text)
{
    // Going through the byte form makes the prefix count bytes, not characters: L"Bob" gets the
    // length 6.
    return Lps(Utf16(text));
}

Bytes Utf16(const std::wstring& text)
{
    Bytes out;
    // Two bytes are kept per wchar_t, which matches UTF-16 where wchar_t has 16 bits, as on
    // Windows; higher bits would be lost.
    for (wchar_t c : text) {
        out.push_back((unsigned char)(c & 0xFF));
        out.push_back((unsigned char)(c >> 8));
    }
    return out;
}

Bytes Packet(unsigned command, unsigned sequence, const Bytes& body)
{
    Wire wire;
    // Five numbers and the six zeros below make a 44-byte header. The length field counts the body
    // alone.
    wire.U32(0xDEADBEEF).U32(0x00010013).U32(sequence).U32(command).U32(unsigned(body.size()));
    for (int i = 0; i < 6; ++i) wire.U32(0);
    return wire.Raw(body).Get();
}

// The body is not matched to a command: all the parsers get the same bytes, so a layout meant for
// one also tests the others.
void ReadEveryWay(const unsigned char* body, size_t length)
{
    unsigned value = 0;
    Mrim::ReadLeadingU32(body, length, value);
    CZELString text;
    Mrim::ParseLoginRejected(body, length, text);
    Mrim::ParseUserInfo(body, length);
    Mrim::NewMail mail;
    Mrim::ParseNewMail(body, length, mail);
    Mrim::WebSessionKey key;
    Mrim::ParseWebSessionKey(body, length, key);
    Mrim::IncomingMessage message;
    if (Mrim::ParseIncomingMessage(body, length, message)) {
        // As its text reaches a chat: cartoons and smileys read in it.
        Mrim::ReplaceSmileyTags(Mrim::ExpandCartoonMessage(
            Mrim::Decode(message.text, message.textLength, Mrim::TextEncoding(message.flags))));
        // Tried whatever the flags say, so ordinary message text also goes through the Base64 and
        // authorization block readers.
        Bytes block = Mrim::FromBase64(message.text, message.textLength);
        Mrim::ParseAuthBlock(block, message.flags, text);
    }
    Mrim::ParseAddress(body, length, text);
    Mrim::OfflineMessagePacket offline;
    if (Mrim::ParseOfflineMessagePacket(body, length, offline)) {
        // As a readable one reaches its chat: its body decoded by its flags.
        Mrim::OfflineMessage parsed = Mrim::ParseOfflineMessage(offline.text);
        if (parsed.readable)
            Mrim::ReplaceSmileyTags(Mrim::ExpandCartoonMessage(
                Mrim::Decode(parsed.body.data(), parsed.body.size(), Mrim::TextEncoding(parsed.flags))));
    }
    Mrim::UserStatus status;
    Mrim::ParseUserStatus(body, length, status);
    Mrim::ContactAck ack;
    Mrim::ParseContactAck(body, length, ack);
    std::vector<Mrim::MrimGroup> groups;
    std::vector<Mrim::MrimContact> contacts;
    Mrim::ParseContactList(body, length, groups, contacts);
    for (const Mrim::MrimContact& contact : contacts) Mrim::StatusFromWire(contact.status, contact.xstatusId);
    Mrim::Anketa anketa;
    Mrim::ParseAnketa(body, length, anketa);
    // What a search's rows are read for: a status from two columns, an age from the birthday.
    for (const Mrim::AnketaRow& row : anketa.rows) {
        // Each column is tried both as a status and as a birthday, whatever its name, so odd
        // values reach both conversions.
        for (const auto& column : row) {
            Mrim::StatusFromWire(column.second.Uint(false), column.second);
            int year = 0, month = 0, day = 0;
            if (Mrim::SplitBirthday(column.second, year, month, day)) Mrim::AgeOn(year, month, day, 2026, 12, 16);
        }
    }
    // The whole body is also taken as text, so the markup readers see bytes that no packet layout
    // accepted.
    CZELString wide = Mrim::Decode(body, length, Mrim::Encoding::Cp1251);
    Mrim::ReplaceSmileyTags(wide);
    Mrim::ExpandCartoonMessage(wide);
}

Bytes ContactListBody(const std::vector<std::wstring>& groups, const std::vector<ListContact>& contacts)
{
    Wire wire;
    // The second mask has twelve letters, one for each field written per contact below, in the
    // same order. A field added there needs its letter here, or the records no longer line up.
    wire.U32(0).U32(unsigned(groups.size())).Lps("us").Lps("uussuussssus");
    for (const std::wstring& name : groups) wire.U32(0x00000202).Lps16(name);
    // 0x200 is forced on because the nickname is written as UTF-16; without it the reader would
    // take those bytes for single-byte text. Status 4 also gets an extended status id, the others
    // an empty one.
    for (const ListContact& c : contacts)
        wire.U32(c.flags | 0x200).U32(c.group).Lps(c.email).Lps16(c.nickname).U32(c.serverFlags).U32(c.status).Lps("")
            .Lps(c.status == 4 ? "status_chat" : "").Lps("").Lps("").U32(0x3FF).Lps("client=\"test\"");
    return wire;
}

std::vector<std::pair<unsigned, Bytes>> ServerBodies()
{
    // The block is a count of two and then two UTF-16 texts, all put into Base64 as the message's
    // text field.
    const Bytes authBlock = Mrim::ToBase64(Wire().U32(2).Lps16(L"bob").Lps16(L"Please let me in"));
    const std::string multipart =
        "From: ann@example.org\nDate: D\nX-MRIM-Flags: 00000000\nContent-Type: multipart/alternative; boundary=XYZ\n\n"
        "--XYZ\nContent-Type: text/html\n\nPGI+\n--XYZ\nContent-Type: text/plain; charset=CP-1251\n"
        "Content-Transfer-Encoding: base64\n\nz/Do4uXy\n--XYZ--\n";
    // Differs from the multipart sample in more than its single part: its lines end in CR LF
    // instead of LF, and its text is UTF-16 instead of code page bytes.
    const std::string plain = "From: bob@example.org\r\nDate: Tue, 2 Feb 2010 10:00:00\r\nContent-Type: text/plain; "
                              "charset=UTF-16LE\r\nX-MRIM-Flags: 00100000\r\n\r\nSABlAGwAbABvAA==\r\n";
    // A list of pairs rather than a map, because message and offline commands appear more than
    // once with different bodies.
    return {
        {Mrim::CmdHelloAck, Wire().U32(30)},
        {Mrim::CmdLoginRejected, Wire().Lps("Invalid login")},
        {Mrim::CmdMessageIncoming, Wire().U32(77).U32(0x00100000).Lps("bob@example.org").Lps16(L"Hello <###20###img>").U32(0)},
        {Mrim::CmdMessageIncoming, Wire().U32(78).U32(0x00000008).Lps("bob@example.org").Lps(authBlock).U32(0)},
        {Mrim::CmdMessageIncoming, Wire().U32(79).U32(0x00208001).Lps("bob@example.org").Lps("<SMILE>id=flas alt=':-)'</SMILE> <smile>id=5</smile>")},
        {Mrim::CmdUserStatus, Wire().U32(4).Lps("status_chat").Lps16(L"Title").Lps16(L"Text").Lps("bob@example.org").U32(0x3FF)
                                  .Lps("client=x")},
        {Mrim::CmdMessageStatus, Wire().U32(0)},
        {Mrim::CmdLogout, Wire().U32(0x10)},
        {Mrim::CmdConnectionParams, Wire().U32(30)},
        {Mrim::CmdUserInfo, Wire().Lps("MESSAGES.TOTAL").Lps16(L"12").Lps("MESSAGES.UNREAD").Lps16(L"3").Lps("MRIM.NICKNAME")
                                .Lps16(L"Me")},
        {Mrim::CmdAddContactAck, Wire().U32(0).U32(5)},
        {Mrim::CmdModifyContactAck, Wire().U32(0)},
        {Mrim::CmdOfflineMessage, Wire().Raw(Hex("0102030405060708")).U32(0).Text(multipart)},
        {Mrim::CmdOfflineMessage, Wire().Raw(Hex("0102030405060708")).U32(0).Text(plain)},
        {Mrim::CmdAuthorizeAck, Wire().Lps("bob@example.org")},
        {Mrim::CmdWebSessionKey, Wire().U32(1).Lps("0123abcd")},
        {Mrim::CmdAnketaInfo, Wire().U32(1).U32(6).U32(2).U32(0).Lps("Username").Lps("Domain").Lps("Nickname").Lps("Birthday")
                                  .Lps("mrim_status").Lps("status_uri")
                                  .Lps("bob").Lps("example.org").Lps16(L"Bob").Lps("1990-05-17").Lps("4").Lps("status_chat")
                                  .Lps("ann").Lps("example.org").Lps16(L"Ann").Lps("2000-1-1").Lps("1").Lps("")},
        {Mrim::CmdMailboxStatus, Wire().U32(3)},
        {Mrim::CmdContactList, ContactListBody({L"Work", L"Home"}, {{"bob@example.org", L"Bob", 0, 1},
                                                                   {"ann@example.org", L"Ann", 1, 4, 0, 1}})},
        {Mrim::CmdNewMail, Wire().U32(5).Lps("\xC8\xE2\xE0\xED <i@example.org>").Lps("Re: \xEF\xF0\xE8\xE2\xE5\xF2")},
    };
}

void MutateBody(Bytes& body, std::mt19937& random)
{
    // One to eight edits. The loop stops once the body is empty, since the remainder by its size
    // below would divide by zero. All choices come from the generator, so the same seed and body
    // repeat the same edits.
    for (int e = 1 + int(random() % 8); e > 0 && !body.empty(); --e) {
        const size_t at = random() % body.size();
        switch (random() % 8) {
        case 0: body[at] = (unsigned char)random(); break;
        case 1: body[at] ^= (unsigned char)(1u << (random() % 8)); break;
        case 2: body[at] = (random() & 1) ? 0xFF : 0x00; break;
        case 3: body.insert(body.begin() + long(at), (unsigned char)random()); break;
        // Takes out 1 to 16 bytes, stopping at the end of the body.
        case 4: body.erase(body.begin() + long(at), body.begin() + long(std::min(body.size(), at + 1 + random() % 16))); break;
        case 5: body.resize(at); break;
        case 6:
            // Overwrites four bytes with the count of bytes after them, give or take one: at 10 in
            // a body of 100 that is 85, 86 or 87. With nothing after them, one less wraps to
            // 0xFFFFFFFF. Nearer the end than four bytes, this edit changes nothing.
            if (at + 4 <= body.size()) CPacker::Pack32LE(&body[at], unsigned(body.size() - at - 4 + random() % 3 - 1));
            break;
        default: {
            // A run of bytes repeated: records and lengths over and over.
            const size_t n = std::min<size_t>(body.size() - at, 1 + random() % 48);
            // The run is copied out first because a vector must not insert a range of its own
            // elements, and the insertion may move its storage. One to eight copies of up to 48
            // bytes go in before the original, so a single edit adds at most 384 bytes.
            const Bytes run(body.begin() + long(at), body.begin() + long(at + n));
            for (int times = 1 + int(random() % 8); times > 0; --times) body.insert(body.begin() + long(at), run.begin(), run.end());
        }
        }
    }
}

} // namespace MrimTest
