/*
 * Composes protocol bytes from the inside out: Wire chains append fields to one buffer, the TLV
 * builders wrap a payload, and the frame builders put the result into a SNAC inside a FLAP. Each
 * layer takes its length from the finished buffer it wraps, so the inner part has to be complete
 * first. The other helpers turn hex and strings into comparable forms, join the sign-on frames,
 * and damage a buffer with edits drawn from the caller's generator, so an equal generator state
 * repeats them.
 */
#include "WexTestSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace WexTest {

Bytes Hex(const std::string& text)
{
    Bytes out;
    // The first digit of a pair waits here, -1 meaning none: "4F" gives 4 << 4 | 15 = 0x4F. A last
    // digit without a partner is dropped.
    int high = -1;
    for (char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) continue;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back((unsigned char)(high << 4 | digit));
            high = -1;
        }
    }
    return out;
}

std::string ToHex(const Bytes& bytes)
{
    std::string out;
    // Room for the blank, two digits and the closing zero.
    char pair[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02x" : "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

std::wstring Text(const CZELString& text)
{
    // The explicit length keeps zeros inside the text; a null buffer must not reach the wstring
    // constructor.
    return text.GetBuffer() ? std::wstring(text.GetBuffer(), size_t(text.GetLength())) : std::wstring();
}

Wire& Wire::U8(unsigned value)
{
    // The cast keeps the low 8 bits, which the wider writers rely on: U16(0x0102) passes 0x01,
    // then 0x0102, stored as 02.
    bytes.push_back((unsigned char)value);
    return *this;
}

Wire& Wire::U16(unsigned value)
{
    return U8(value >> 8).U8(value);
}

Wire& Wire::U32(unsigned value)
{
    return U16(value >> 16).U16(value);
}

Wire& Wire::U16LE(unsigned value)
{
    return U8(value).U8(value >> 8);
}

Wire& Wire::U32LE(unsigned value)
{
    return U16LE(value).U16LE(value >> 16);
}

Wire& Wire::Raw(const Bytes& more)
{
    // The source has to be another buffer, as a vector cannot insert a range of itself.
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
}

Wire& Wire::Text(const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

Wire& Wire::Zeros(size_t count)
{
    bytes.insert(bytes.end(), count, 0);
    return *this;
}

Wire& Wire::Str8(const std::string& text)
{
    // The length field wraps above 255 while the whole text is still written: 256 characters get
    // length 0.
    return U8(unsigned(text.size())).Text(text);
}

Wire& Wire::Str16(const std::string& text)
{
    return U16(unsigned(text.size())).Text(text);
}

Wire& Wire::Tlv(unsigned type, const Bytes& value)
{
    return U16(type).U16(unsigned(value.size())).Raw(value);
}

Bytes Flap(unsigned channel, const Bytes& data, unsigned sequence)
{
    return Wire().U8(0x2A).U8(channel).U16(sequence).U16(unsigned(data.size())).Raw(data);
}

Bytes Snac(unsigned family, unsigned subtype, const Bytes& body, unsigned flags, unsigned requestId, unsigned sequence)
{
    return Flap(2, Wire().U16(family).U16(subtype).U16(flags).U32(requestId).Raw(body), sequence);
}

Bytes PlainMessageTlv(unsigned characterSet, const Bytes& text)
{
    // The second length also covers the two 16-bit fields before the text, so 3 bytes of text give
    // 7.
    Bytes fragments = Wire()
                          .U8(5).U8(1).U16(1).U8(1)  // capabilities: one byte
                          .U8(1).U8(1).U16(unsigned(text.size()) + 4).U16(characterSet).U16(0).Raw(text);
    return Wire().Tlv(0x0002, fragments);
}

Bytes RendezvousTlv(const Bytes& dataAfterHeaders, unsigned sequence, unsigned kind)
{
    // The first block is 2 + 27 bytes and the second 2 + 14, 45 in all; each length leaves out its
    // own field. The sequence stands at offsets 27 and 31.
    Bytes data = Wire()
                     .U16LE(27).U16LE(10).Zeros(16).U16LE(0).U32LE(3).U8(0).U16LE(sequence)
                     .U16LE(14).U16LE(sequence).Zeros(12)
                     .Raw(dataAfterHeaders);
    Bytes relay = Hex("09 46 13 49 4C 7F 11 D1 82 22 44 45 53 54 00 00");
    // These two numbers repeat the ones IncomingMessageFrame puts at the head of its body, so
    // change them together.
    Bytes extension = Wire()
                          .U16(kind).U32(0x11111111).U32(0x22222222).Raw(relay)
                          .Tlv(0x000A, Wire().U16(1)).Tlv(0x000F, Bytes()).Tlv(0x2711, data);
    return Wire().Tlv(0x0005, extension).Tlv(0x0003, Bytes());
}

Bytes RendezvousPlainText(const Bytes& text, const std::string& capability)
{
    Wire data;
    // The length counts the closing zero: "Hi" gives 3.
    data.U8(1).U8(0).U16LE(0).U16LE(4).U16LE(unsigned(text.size()) + 1).Raw(text).U8(0);
    data.U32LE(0).U32LE(0xFFFFFF);
    // Without a capability its length field is left out too, so the data ends after the colours.
    if (!capability.empty()) data.U32LE(unsigned(capability.size())).Text(capability);
    return data;
}

Bytes RendezvousXStatus(const std::string& notification)
{
    // Of the two lengths before the notification, the first includes the 4 bytes of the second: 10
    // characters give 14, then 10.
    return Wire()
        .U8(0x1A).U8(0).U16LE(0).U16LE(1).U16LE(1).U8(0)
        .Raw(Hex("4F 00 3B 60 B3 EF D8 2A 6C 45 A4 E0 9C 5A 5E 67 E8 65 08 00 2A 00 00 00"))
        .Text("Script Plug-in: Remote Notification Arrive")
        .Raw(Hex("00 00 01 00 00 00 00 00 00 00 00 00 00 00 00"))
        .U32LE(unsigned(notification.size()) + 4).U32LE(unsigned(notification.size())).Text(notification);
}

Bytes IncomingMessageFrame(unsigned channel, const std::string& sender, const Bytes& messageTlvs,
                           unsigned userInfoCount, const Bytes& userInfo)
{
    // The count is written as given, not derived from userInfo, so the caller keeps the two in
    // step.
    return Snac(0x04, 0x07,
                Wire().U32(0x11111111).U32(0x22222222).U16(channel).Str8(sender).U16(0).U16(userInfoCount)
                    .Raw(userInfo).Raw(messageTlvs));
}

Bytes XStatusReplyFrame(const std::string& sender, const std::string& notification, unsigned cookie2)
{
    Wire body;
    body.U32(0x11111111).U32(cookie2).U16(2).Str8(sender).U16(3);
    // The same 45-byte header layout as in RendezvousTlv, but placed directly in the body with no
    // TLV around it.
    body.Raw(Hex("1B 00 09 00")).Zeros(16).Raw(Hex("00 00 01 00 00 00 00")).U16(0x0102);
    body.Raw(Hex("0E 00")).U16(0x0102).Zeros(12).Raw(Hex("1A 00 00 00 00 00 01 00 00"));
    body.Raw(Hex("4F 00 3B 60 B3 EF D8 2A 6C 45 A4 E0 9C 5A 5E 67 E8 65 08 00 2A 00 00 00"));
    body.Text("Script Plug-in: Remote Notification Arrive").Raw(Hex("00 00 01 00 00 00 00 00 00 00 00 00 00 00 00"));
    body.U32LE(unsigned(notification.size()) + 4).U32LE(unsigned(notification.size())).Text(notification);
    return Snac(0x04, 0x0B, body);
}

Bytes SignOnServerStream()
{
    SignOnFrames frames = ServerSignOn();
    Bytes stream;
    for (const std::vector<Bytes>* side : {&frames.login, &frames.main})
        for (const Bytes& frame : *side) stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

void MutateBytes(Bytes& bytes, size_t from, std::mt19937& random)
{
    // One to eight edits. The size is tested again before each, since an edit can shrink the
    // buffer to from, and the modulo below needs at least one byte past it.
    for (int e = 1 + int(random() % 8); e > 0 && bytes.size() > from; --e) {
        const size_t at = from + random() % (bytes.size() - from);
        switch (random() % 7) {
        case 0: bytes[at] = (unsigned char)random(); break;
        case 1: bytes[at] ^= (unsigned char)(1u << (random() % 8)); break;
        case 2: bytes[at] = (random() & 1) ? 0xFF : 0x00; break;
        case 3: bytes.insert(bytes.begin() + long(at), (unsigned char)random()); break;
        // Takes out 1 to 16 bytes, clipped at the end: with 10 bytes and at 8, at most two go.
        case 4: bytes.erase(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + 1 + random() % 16))); break;
        case 5: bytes.resize(at); break;
        default: {
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % 32);
            // Copied first, because inserting moves or reallocates the bytes the run came from.
            const Bytes run(bytes.begin() + long(at), bytes.begin() + long(at + n));
            for (int times = 1 + int(random() % 4); times > 0; --times) bytes.insert(bytes.begin() + long(at), run.begin(), run.end());
        }
        }
    }
}

} // namespace WexTest
