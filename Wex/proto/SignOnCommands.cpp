/*
 * Builds the frames that open, keep up and close a session. The builders hold no state: the caller
 * supplies the sequence and request numbers and gets finished bytes back. PacketWriter is told the
 * data size before any data is written, so each size must match the writes that follow it. For the
 * login, the key that answers AuthKeyRequest goes through Md5LoginDigest into the chain of
 * Md5LoginRequest.
 */
#include "Wex/proto/SignOnCommands.h"

#include "Wex/proto/PacketWriter.h"
#include "Wex/proto/WireText.h"

#include "ZELCommon/MD5.h"

#include <cstring>

namespace Wex {

namespace {

const unsigned kSignOnVersion = 1;
const char kLoginSalt[] = "Generic Messenger Salt 01x";
const char kClientName[] = "WEX Client";
const char kClientCountry[] = "ru";

} // namespace

Bytes LoginHello(unsigned short sequence)
{
    // Four bytes of version and a TLV of 4 + 4 bytes make 12 bytes of data, 18 with the 6-byte
    // frame header.
    PacketWriter writer(ChannelSignOn, sequence, 4 + PacketWriter::TlvSize(4));
    writer.U32(kSignOnVersion);
    // The TLV is written by hand as type, length and value, so the length 4 must agree with the
    // U32 after it.
    writer.U16(0x8003);
    writer.U16(4);
    writer.U32(0x100000);
    return writer.Finish();
}

Bytes CookieHello(unsigned short sequence, const Bytes& cookie)
{
    PacketWriter writer(ChannelSignOn, sequence, 4 + PacketWriter::TlvSize(cookie.size()));
    writer.U32(kSignOnVersion);
    writer.TlvItem(0x0006, cookie);
    return writer.Finish();
}

Bytes KeepAliveFrame(unsigned short sequence)
{
    PacketWriter writer(ChannelKeepAlive, sequence, 0);
    return writer.Finish();
}

Bytes SignOffFrame(unsigned short sequence)
{
    PacketWriter writer(ChannelSignOff, sequence, 0);
    return writer.Finish();
}

Bytes AuthKeyRequest(unsigned short sequence, unsigned requestId, const CZELString& uin)
{
    return TlvSnac(sequence, FamilyAuth, 0x06, requestId, 0x0001, NarrowBytes(uin, CodePageUtf8));
}

Md5Digest Md5LoginDigest(const Bytes& authKey, const Md5Digest& passwordDigest)
{
    // The order key, password digest, salt is part of the protocol: any other order gives a
    // different digest. The input is a copy, so the caller's key is not changed.
    Bytes input(authKey);
    input.insert(input.end(), passwordDigest.begin(), passwordDigest.end());
    // strlen leaves out the terminating zero, which would otherwise be hashed too and change the
    // result.
    input.insert(input.end(), kLoginSalt, kLoginSalt + strlen(kLoginSalt));
    Md5Digest digest;
    CMD5::Hash(input.data(), unsigned(input.size()), digest.data());
    return digest;
}

Bytes Md5LoginRequest(unsigned short sequence, unsigned requestId, const CZELString& uin, const Bytes& authKey,
                      const Md5Digest& passwordDigest)
{
    // Converted before the length test, because the limit counts UTF-8 bytes and not characters.
    Bytes number = NarrowBytes(uin, CodePageUtf8);
    // A UIN too long for its TLV would be cut by the item: refuse it instead.
    if (number.size() > Tlv::MaxLength) return Bytes();
    Md5Digest digest = Md5LoginDigest(authKey, passwordDigest);
    TlvChain items;
    // The cast loses nothing after the test above; without that test 65537 bytes would be
    // announced as 1.
    items.Add(Tlv(0x0001, (unsigned short)number.size(), number.data()));
    items.Add(Tlv(0x0025, (unsigned short)digest.size(), digest.data()));
    items.Add(Tlv(0x004C, 0, nullptr));
    items.Add(Tlv(0x0003, (unsigned short)strlen(kClientName), reinterpret_cast<const unsigned char*>(kClientName)));
    // The casts pick the Tlv constructor and with it the width on the wire: unsigned short gives 2
    // value bytes, 30007u gives 4 and unsigned char gives 1. A plain int would be ambiguous
    // between them.
    items.Add(Tlv(0x0017, (unsigned short)6));
    items.Add(Tlv(0x0018, (unsigned short)5));
    items.Add(Tlv(0x0019, (unsigned short)0));
    items.Add(Tlv(0x001A, (unsigned short)1005));
    items.Add(Tlv(0x0016, (unsigned short)266));
    items.Add(Tlv(0x0014, 30007u));
    items.Add(Tlv(0x000F, (unsigned short)2, reinterpret_cast<const unsigned char*>(kClientCountry)));
    items.Add(Tlv(0x000E, (unsigned short)2, reinterpret_cast<const unsigned char*>(kClientCountry)));
    items.Add(Tlv(0x0094, (unsigned char)0));
    // Serialised first, so that the writer can be given the exact data size.
    Bytes chain = items.Serialize();
    PacketWriter writer(sequence, FamilyAuth, 0x02, requestId, chain.size());
    writer.Raw(chain);
    return writer.Finish();
}

} // namespace Wex
