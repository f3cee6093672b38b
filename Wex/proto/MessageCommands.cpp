/*
 * Builds the messaging frames a client sends and reads the typing notices that arrive. A builder
 * narrows its texts to bytes, adds up the body size, opens a PacketWriter with that sum and writes
 * the fields in wire order, so a field added or widened must change the sum as well. Rendezvous
 * messages and x-status queries pass through RendezvousFrame, which writes the nested wrappers and
 * calls back for the part that differs; the two 04/0B answers share AnswerHead instead.
 */
#include "Wex/proto/MessageCommands.h"

#include "Wex/proto/Capabilities.h"
#include "Wex/proto/PacketWriter.h"
#include "Wex/proto/Rendezvous.h"
#include "Wex/proto/WireText.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace Wex {

namespace {

enum {
    ChannelPlain = 1,
    ChannelRendezvous = 2,
    // 45 = 2 + 2 + 16 + 2 + 4 + 1 + 2 + 2 + 2 + 12, the fields RendezvousHead writes.
    RendezvousHeadSize = 45,  // both headers of the rendezvous data, up to the message type
    // 40 = 2 (kind) + 8 (cookie) + 16 (capability) + 6 (TLV 0x000A with its two bytes) + 4 (empty
    // TLV 0x000F) + 4 (head of the data TLV). The closing TLV 0x0003 lies outside and is counted
    // apart.
    RendezvousFixedSize = 40, // TLV 0x0005 around the data: kind, cookie, capability, three TLVs' heads
    ReasonRendezvous = 3,
};

const char kPluginName[] = "Script Plug-in: Remote Notification Arrive";
const unsigned char kPluginTail[15] = {0x00, 0x00, 0x01};
const unsigned char kTextFragmentHead[6] = {0x05, 0x01, 0x00, 0x02, 0x01, 0x06};

// The inner markup is stored already escaped once, since it travels as the text of QUERY and
// NOTIFY; what SendXStatusQuery puts between the three pieces is not escaped.
const wchar_t kQueryHead[] =
    L"<N><QUERY>&lt;Q&gt;&lt;PluginID&gt;srvMng&lt;/PluginID&gt;&lt;/Q&gt;</QUERY><NOTIFY>&lt;srv&gt;&lt;id&gt;"
    L"cAwaySrv&lt;/id&gt;&lt;req&gt;&lt;id&gt;AwayStat&lt;/id&gt;&lt;trans&gt;";
const wchar_t kQueryMiddle[] = L"&lt;/trans&gt;&lt;senderId&gt;";
const wchar_t kQueryTail[] = L"&lt;/senderId&gt;&lt;/req&gt;&lt;/srv&gt;</NOTIFY></N>\r\n";

std::wstring Units(const CZELString& text)
{
    return text.IsEmpty() ? std::wstring() : std::wstring(text.GetBuffer(), size_t(text.GetLength()));
}

std::wstring Decimal(unsigned value)
{
    return std::to_wstring(value);
}

Bytes Utf8(const std::wstring& text)
{
    return NarrowBytes(CZELString(text.c_str(), int(text.size())), CodePageUtf8);
}

// UTF-16 units high byte first; the paragraph separator becomes a line feed.
Bytes Utf16BE(const CZELString& text)
{
    Bytes out;
    out.reserve(size_t(text.GetLength()) * 2);
    for (int i = 0; i < text.GetLength(); ++i) {
        wchar_t unit = text.GetBuffer()[i];
        if (unit == 0x2029) unit = 0x000A;
        // U+0416 goes out as 04 16. A surrogate pair needs no step of its own: its two units
        // follow each other in order.
        out.push_back((unsigned char)(unit >> 8));
        out.push_back((unsigned char)unit);
    }
    return out;
}

// The message's cookie, channel and the peer's name: the first 10 + Str8Size(name) bytes of the
// messaging commands.
void MessageHead(PacketWriter& writer, const MessageCookie& cookie, unsigned short channel, const Bytes& name)
{
    writer.U32(cookie.first);
    writer.U32(cookie.second);
    writer.U16(channel);
    writer.Str8(name);
}

// Both headers of the rendezvous data; s is the low half of the second cookie word.
void RendezvousHead(PacketWriter& writer, unsigned short s)
{
    // 27 counts the bytes from the next field through the first s: 2 + 16 + 2 + 4 + 1 + 2. The 14
    // further down counts the second s and the twelve zeros.
    writer.U16LE(27);
    writer.U16LE(10);
    writer.Raw(Bytes(16, 0));
    writer.U16LE(0);
    writer.U32LE(3);
    writer.U8(0);
    writer.U16LE(s);
    writer.U16LE(14);
    writer.U16LE(s);
    writer.Raw(Bytes(12, 0));
}

// The channel-2 frame around dataLength bytes of rendezvous data written by data.
template <typename WriteData>
Bytes RendezvousFrame(unsigned short sequence, unsigned requestId, const MessageCookie& cookie, const CZELString& uin,
                      size_t dataLength, WriteData data)
{
    const Bytes name = NarrowBytes(uin, CodePage1251);
    // All that TLV 0x0005 holds. A plain "Hi" in code page 1251 has a dataLength of 45 + 8 + 3 + 8
    // = 64, which makes 104 here.
    const size_t extension = dataLength + RendezvousFixedSize;
    PacketWriter writer(sequence, FamilyMessaging, 0x06, requestId,
                        10 + PacketWriter::Str8Size(name) + PacketWriter::TlvSize(extension) + PacketWriter::TlvSize(0));
    MessageHead(writer, cookie, ChannelRendezvous, name);
    // This one test covers both u16 lengths below, because dataLength is 40 less than extension.
    if (extension > Tlv::MaxLength) return Bytes();
    writer.U16(0x0005);
    writer.U16((unsigned short)extension);
    writer.U16(0);
    writer.U32(cookie.first);
    writer.U32(cookie.second);
    writer.Raw(caWEXRelay.data(), caWEXRelay.size());
    writer.TlvItem(0x000A, Bytes{0x00, 0x01});
    writer.TlvItem(0x000F, Bytes());
    writer.U16(RendezvousDataType);
    writer.U16((unsigned short)dataLength);
    RendezvousHead(writer, (unsigned short)cookie.second);
    // data must write exactly dataLength - RendezvousHeadSize bytes: the lengths that enclose them
    // are already in the frame.
    data(writer);
    writer.TlvItem(0x0003, Bytes());
    return writer.Finish();
}

// The x-status plug-in's notice: the plug-in header and name, then the notice counted twice.
size_t PluginNoticeSize(const Bytes& notice)
{
    return PluginHeaderSize + strlen(kPluginName) + sizeof kPluginTail + 8 + notice.size();
}

void PluginNotice(PacketWriter& writer, const Bytes& notice)
{
    writer.Raw(XStatusPluginHeader, PluginHeaderSize);
    writer.Raw(reinterpret_cast<const unsigned char*>(kPluginName), strlen(kPluginName));
    writer.Raw(kPluginTail, sizeof kPluginTail);
    // The outer length also covers the inner length field: a notice of 300 bytes is announced as
    // 304, then 300.
    writer.U32LE(unsigned(notice.size() + 4));
    writer.U32LE(unsigned(notice.size()));
    writer.Raw(notice);
}

// The 54 bytes after the reason of an acknowledgement and an x-status answer.
void AnswerHead(PacketWriter& writer, unsigned short messageSequence, unsigned char messageType)
{
    // The first 45 bytes have the layout of RendezvousHead, with 9 and 1 where that has 10 and 3.
    // The nine from the message type on complete the 54 that callers add to their sizes.
    writer.Raw(Bytes{0x1B, 0x00, 0x09, 0x00});
    writer.Raw(Bytes(16, 0));
    writer.Raw(Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
    writer.U16(messageSequence);
    writer.Raw(Bytes{0x0E, 0x00});
    writer.U16(messageSequence);
    writer.Raw(Bytes(12, 0));
    writer.Raw(Bytes{messageType, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00});
}

} // namespace

Bytes SendPlainMessage(unsigned short sequence, unsigned requestId, const MessageCookie& cookie, const CZELString& uin,
                       const CZELString& text, bool unicode)
{
    const Bytes name = NarrowBytes(uin, CodePage1251);
    // Measured on the bytes sent: a surrogate pair may become one byte in code page 1251.
    const Bytes body = unicode ? Utf16BE(text) : NarrowBytes(text, CodePage1251);
    // The 8 are the text fragment's id and version, its length, the character set and the sub-set.
    // A Unicode "Hi" has a body of 4 bytes, so the fragment's length is 8 and the TLV holds 6 + 8
    // + 4 = 18.
    const size_t fragments = sizeof kTextFragmentHead + 8 + body.size();
    PacketWriter writer(sequence, FamilyMessaging, 0x06, requestId,
                        10 + PacketWriter::Str8Size(name) + PacketWriter::TlvSize(fragments) + 2 * Tlv::HeaderSize);
    MessageHead(writer, cookie, ChannelPlain, name);
    if (fragments > Tlv::MaxLength) return Bytes();
    writer.U16(0x0002);
    writer.U16((unsigned short)fragments);
    writer.Raw(kTextFragmentHead, sizeof kTextFragmentHead);
    writer.Raw(Bytes{0x01, 0x01});
    writer.U16((unsigned short)(body.size() + 4));
    writer.U16(unicode ? 2 : 0);
    writer.U16(0);
    writer.Raw(body);
    writer.TlvItem(0x0003, Bytes());
    writer.TlvItem(0x0006, Bytes());
    return writer.Finish();
}

Bytes SendRendezvousMessage(unsigned short sequence, unsigned requestId, const MessageCookie& cookie,
                            const CZELString& uin, const CZELString& text, bool utf8)
{
    Bytes body = NarrowBytes(text, utf8 ? CodePageUtf8 : CodePage1251);
    // The zero counts in the text length sent; RendezvousPlainText leaves it out again when it
    // reads such a text.
    body.push_back(0);
    const size_t capability = utf8 ? 4 + strlen(Utf8CapabilityText) : 0;
    // The first 8 are the type, a zero byte, two u16 and the text length; the second 8 are the two
    // u32 after the text. The capability adds its u32 length and its characters.
    const size_t dataLength = RendezvousHeadSize + 8 + body.size() + 8 + capability;
    if (body.size() > 0xFFFF) return Bytes();
    return RendezvousFrame(sequence, requestId, cookie, uin, dataLength, [&](PacketWriter& writer) {
        writer.U8(MessageTypePlainText);
        writer.U8(0);
        writer.U16LE(0);
        writer.U16LE(4);
        writer.U16LE((unsigned short)body.size());
        writer.Raw(body);
        writer.U32LE(0);
        writer.U32LE(0xFFFFFF);
        if (utf8) {
            writer.U32LE(unsigned(strlen(Utf8CapabilityText)));
            writer.Raw(reinterpret_cast<const unsigned char*>(Utf8CapabilityText), strlen(Utf8CapabilityText));
        }
    });
}

Bytes SendXStatusQuery(unsigned short sequence, unsigned requestId, const MessageCookie& cookie, const CZELString& uin,
                       int query, const CZELString& ownUin)
{
    const Bytes notice =
        Utf8(kQueryHead + Decimal(unsigned(query)) + kQueryMiddle + Units(ownUin) + kQueryTail);
    // 9 = 1 + 1 + 2 + 2 + 2 + 1: the fields of a plain text, whose text here is a lone zero byte
    // and so has length 1.
    const size_t dataLength = RendezvousHeadSize + 9 + PluginNoticeSize(notice);
    return RendezvousFrame(sequence, requestId, cookie, uin, dataLength, [&](PacketWriter& writer) {
        writer.U8(MessageTypePlugin);
        writer.U8(0);
        writer.U16LE(0);
        writer.U16LE(1);
        writer.U16LE(1);
        writer.U8(0);
        PluginNotice(writer, notice);
    });
}

Bytes RendezvousMessageAck(unsigned short sequence, unsigned requestId, const MessageCookie& cookie,
                           const CZELString& uin, unsigned short messageSequence)
{
    const Bytes name = NarrowBytes(uin, CodePage1251);
    // After the name: 2 for the reason, 54 for AnswerHead, 8 for the two closing u32.
    PacketWriter writer(sequence, FamilyMessaging, 0x0B, requestId, 10 + PacketWriter::Str8Size(name) + 2 + 54 + 8);
    MessageHead(writer, cookie, ChannelRendezvous, name);
    writer.U16(ReasonRendezvous);
    AnswerHead(writer, messageSequence, MessageTypePlainText);
    writer.U32(0);
    writer.U32(0xFFFFFF);
    return writer.Finish();
}

// Reads the source once and does not scan its own output, so the & of an entity just written
// stays. A second call does escape it: < becomes &lt; and then &amp;lt;.
CZELString EscapeXml(const CZELString& text)
{
    std::wstring out;
    for (wchar_t unit : Units(text)) {
        switch (unit) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&apos;"; break;
        default: out += unit; break;
        }
    }
    return CZELString(out.c_str(), int(out.size()));
}

CZELString UnescapeXml(const CZELString& text)
{
    static const struct {
        const wchar_t* entity;
        wchar_t unit;
    } kEntities[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};
    const std::wstring in = Units(text);
    std::wstring out;
    out.reserve(in.size());
    for (size_t at = 0; at < in.size();) {
        bool replaced = false;
        if (in[at] == L'&') {
            for (const auto& entity : kEntities) {
                const size_t length = wcslen(entity.entity);
                if (in.compare(at, length, entity.entity) == 0) {
                    out += entity.unit;
                    // Stepping over the whole entity keeps the & it produced from joining what
                    // follows: &amp;lt; gives &lt;, not <.
                    at += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += in[at++];
    }
    return CZELString(out.c_str(), int(out.size()));
}

CZELString XStatusNoticeText(const CZELString& carried)
{
    return UnescapeXml(UnescapeXml(carried));
}

// Only the title and the description are escaped here; the UIN and the index go in as they are. A
// title A<B is carried as A&amp;lt;B, which XStatusNoticeText turns back.
CZELString XStatusResponseText(const CZELString& ownUin, int index, const CZELString& title,
                               const CZELString& description)
{
    // The answer is itself escaped once inside the notification: the user's own texts are escaped
    // for the inner XML first, then like the markup around them.
    const std::wstring text =
        std::wstring(L"<NR><RES>&lt;ret event='OnRemoteNotification'&gt;&lt;srv&gt;&lt;id&gt;") +
        L"cAwaySrv&lt;/id&gt;&lt;val srv_id='cAwaySrv'&gt;&lt;Root&gt;&lt;" +
        L"CASXtraSetAwayMessage&gt;&lt;/CASXtraSetAwayMessage&gt;&lt;uin&gt;" + Units(ownUin) +
        L"&lt;/uin&gt;&lt;index&gt;" + Decimal(unsigned(index)) + L"&lt;/index&gt;&lt;title&gt;" +
        Units(EscapeXml(EscapeXml(title))) + L"&lt;/title&gt;&lt;desc&gt;" + Units(EscapeXml(EscapeXml(description))) +
        L"&lt;/desc&gt;&lt;/Root&gt;" + L"\r\n&lt;/val&gt;&lt;/srv&gt;&lt;srv&gt;&lt;id&gt;" +
        L"cRandomizerSrv&lt;/id&gt;&lt;val srv_id='cRandomizerSrv'&gt;undefined&lt;/val&gt;&lt;/" +
        L"srv&gt;&lt;/ret&gt;</RES></NR>\r\n";
    return CZELString(text.c_str(), int(text.size()));
}

Bytes XStatusResponse(unsigned short sequence, unsigned requestId, const MessageCookie& cookie, const CZELString& ownUin,
                      const CZELString& contactUin, int index, const CZELString& title,
                      const CZELString& description, unsigned short messageSequence)
{
    const Bytes name = NarrowBytes(contactUin, CodePage1251);
    const Bytes notice = Utf8(Units(XStatusResponseText(ownUin, index, title, description)));
    // No TLV encloses the answer: the reason, the 54 bytes and the notice directly follow the
    // name.
    PacketWriter writer(sequence, FamilyMessaging, 0x0B, requestId,
                        10 + PacketWriter::Str8Size(name) + 2 + 54 + PluginNoticeSize(notice));
    MessageHead(writer, cookie, ChannelRendezvous, name);
    writer.U16(ReasonRendezvous);
    AnswerHead(writer, messageSequence, MessageTypePlugin);
    PluginNotice(writer, notice);
    return writer.Finish();
}

Bytes TypingNotification(unsigned short sequence, unsigned requestId, const CZELString& uin, TypingState state)
{
    const Bytes name = NarrowBytes(uin, CodePageUtf8);
    PacketWriter writer(sequence, FamilyMessaging, 0x14, requestId, 10 + PacketWriter::Str8Size(name) + 2);
    MessageHead(writer, MessageCookie(), ChannelPlain, name);
    writer.U16((unsigned short)(2 - int(state)));
    return writer.Finish();
}

int TypingNotice::Unpack(const unsigned char* frame, size_t size)
{
    SnacPacket snac;
    ByteReader reader = OpenSnac(frame, size, snac);
    reader.Skip(10);
    uin = NormaliseName(ReadStr8(reader, CodePageUtf8));
    wireState = reader.U16();
    // One test serves all the reads above. When it fails, uin and wireState are already
    // overwritten, while known and state keep what they held.
    if (reader.Failed()) return Reject(reader);
    known = wireState <= 2;
    // An unknown wire value still leaves the frame accepted, so a caller has to look at known
    // before using state.
    if (known) state = TypingState(2 - wireState);
    return Accept(reader);
}

} // namespace Wex
