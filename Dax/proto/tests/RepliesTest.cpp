// The reply readers on good packets, on every truncation of them, and on hostile bodies.
#include "Dax/proto/MrimReplies.h"
#include "Dax/proto/MrimRequests.h"
#include "Dax/proto/tests/MrimTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace MrimTest;

TEST(MrimReplies, LeadingNumberNeedsFourBytes)
{
    // The 99 stands for a value the caller already had, which a failed read must leave alone. In
    // the second read 3C is 60 and the extra FF is ignored.
    unsigned value = 99;
    EXPECT_FALSE(Mrim::ReadLeadingU32(Hex("01 02 03").data(), 3, value));
    EXPECT_EQ(99u, value);
    Bytes four = Hex("3C 00 00 00 FF");
    EXPECT_TRUE(Mrim::ReadLeadingU32(four.data(), four.size(), value));
    EXPECT_EQ(60u, value);
}

TEST(MrimReplies, LoginRejectedReason)
{
    Bytes body = Wire().Lps("Invalid login");
    CZELString reason;
    ASSERT_TRUE(Mrim::ParseLoginRejected(body.data(), body.size(), reason));
    EXPECT_EQ(L"Invalid login", Text(reason));
    // The body is a length of 4 bytes and 13 of text, so the cuts run from 0 to 16, and even the
    // one that lacks a single byte must fail.
    for (size_t cut = 0; cut < body.size(); ++cut) EXPECT_FALSE(Mrim::ParseLoginRejected(body.data(), cut, reason));
}

TEST(MrimReplies, UserInfoPairsUpToTheFirstBrokenOne)
{
    // The last key has no value behind it, so that pair is dropped and the two whole ones before
    // it are kept. Keys are 8-bit text, values UTF-16LE.
    Bytes body = Wire().Lps("MESSAGES.TOTAL").Lps16(L"12").Lps("MESSAGES.UNREAD").Lps16(L"3").Lps("MRIM.NICKNAME");
    auto pairs = Mrim::ParseUserInfo(body.data(), body.size());
    ASSERT_EQ(2u, pairs.size());
    EXPECT_EQ(L"MESSAGES.UNREAD", Text(pairs[1].first));
    EXPECT_EQ(L"3", Text(pairs[1].second));
    EXPECT_TRUE(Mrim::ParseUserInfo(nullptr, 0).empty());
}

// Megabytes of the shortest pairs: the pairs after the limit are not read (four megabytes of empty
// pairs once made half a million, kept for the session).
TEST(MrimReplies, UserInfoReadsAtMostItsLimitOfPairs)
{
    auto pairs = [](size_t count) {
        Wire wire;
        for (size_t i = 0; i < count; ++i) wire.Lps("K" + std::to_string(i)).Lps16(L"v");
        return wire.Get();
    };
    const struct {
        const char* name;
        // In the body of zeros, 8 bytes read as one pair of two zero lengths, so it offers
        // MaxBodyLength / 8 pairs without a byte of text.
        Bytes body;
        std::wstring firstKey;
    } cases[] = {
        {"as many as may be", pairs(Mrim::MaxUserInfoPairs), L"K0"},
        {"one more", pairs(Mrim::MaxUserInfoPairs + 1), L"K0"},
        {"a body of empty pairs", Bytes(Mrim::MaxBodyLength, 0), L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = Mrim::ParseUserInfo(c.body.data(), c.body.size());
        // Stops the case on a wrong count, because read[0] below needs at least one pair.
        ASSERT_EQ(size_t(Mrim::MaxUserInfoPairs), read.size());
        EXPECT_EQ(c.firstKey, Text(read[0].first));
    }
}

TEST(MrimReplies, NewMailAndWebSessionKey)
{
    Bytes mail = Wire().U32(5).Lps("\xC8\xE2\xE0\xED <i@example.org>").Lps("Re: \xEF\xF0\xE8\xE2\xE5\xF2");
    Mrim::NewMail parsed;
    ASSERT_TRUE(Mrim::ParseNewMail(mail.data(), mail.size(), parsed));
    EXPECT_EQ(L"\u0418\u0432\u0430\u043D <i@example.org>", Text(parsed.sender));
    EXPECT_EQ(L"Re: \u043F\u0440\u0438\u0432\u0435\u0442", Text(parsed.subject));
    // Eight bytes hold the leading number and the sender's length, but nothing of the sender.
    EXPECT_FALSE(Mrim::ParseNewMail(mail.data(), 8, parsed));

    Bytes key = Wire().U32(1).Lps("0123abcd");
    Mrim::WebSessionKey session;
    ASSERT_TRUE(Mrim::ParseWebSessionKey(key.data(), key.size(), session));
    EXPECT_EQ(L"0123abcd", Text(session.key));
    // With status 0 the key may be absent and the parse still succeeds, so a caller has to look at
    // the status before using the key. With status 1 the key is needed: 10 bytes hold two of its
    // eight characters and fail.
    Bytes refused = Wire().U32(0);
    ASSERT_TRUE(Mrim::ParseWebSessionKey(refused.data(), refused.size(), session));
    EXPECT_EQ(0u, session.status);
    EXPECT_FALSE(Mrim::ParseWebSessionKey(key.data(), 10, session));
}

TEST(MrimReplies, IncomingMessageEveryTruncationFails)
{
    Bytes body = Wire().U32(77).U32(0x00100000).Lps("bob@example.org").Lps16(L"Hello").U32(0);
    Mrim::IncomingMessage message;
    ASSERT_TRUE(Mrim::ParseIncomingMessage(body.data(), body.size(), message));
    EXPECT_EQ(77u, message.id);
    EXPECT_EQ(L"bob@example.org", Text(message.sender));
    // The parser leaves the text as raw bytes with a length; the flags it read choose the
    // encoding, here 0x00100000 for UTF-16LE.
    EXPECT_EQ(L"Hello", Text(Mrim::Decode(message.text, message.textLength, Mrim::TextEncoding(message.flags))));
    // The RTF part is not needed; anything before the text's end is.
    for (size_t cut = 0; cut < body.size() - 4; ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(Mrim::ParseIncomingMessage(body.data(), cut, message));
    }
}

TEST(MrimReplies, TextEncodingByFlags)
{
    EXPECT_EQ(Mrim::Encoding::Cp1251, Mrim::TextEncoding(0));
    EXPECT_EQ(Mrim::Encoding::Utf16LE, Mrim::TextEncoding(0x00100000));
    // Bit 0x00200000 overrides 0x00100000: with both set the text is read as code page 1251, so
    // testing the UTF-16 bit alone would give the wrong encoding.
    EXPECT_EQ(Mrim::Encoding::Cp1251, Mrim::TextEncoding(0x00300000));
    EXPECT_EQ(Mrim::Encoding::Cp1251, Mrim::TextEncoding(0x00200000));
}

TEST(MrimReplies, AuthBlockIsBoundedByItsBytes)
{
    CZELString text;
    // The block is the number 2, an address and the text, and the text is what comes back. The
    // flags set the encoding of both fields, which is why the UTF-16 block below has "bob" in
    // UTF-16 too.
    Bytes good = Wire().U32(2).Lps("bob@example.org").Lps("\xCF\xF0\xE8");
    ASSERT_TRUE(Mrim::ParseAuthBlock(good, 0, text));
    EXPECT_EQ(L"\u041F\u0440\u0438", Text(text));
    Bytes utf16 = Wire().U32(2).Lps16(L"bob").Lps16(L"Me");
    ASSERT_TRUE(Mrim::ParseAuthBlock(utf16, 0x00100000, text));
    EXPECT_EQ(L"Me", Text(text));
    // Two blocks too short for their number, a number of 1 although two fields follow, a second
    // length of 1000 with one byte left, and a huge number with no fields behind it.
    for (const Bytes& bad : {Hex("02"), Hex("02 00 00"), Wire().U32(1).Lps("a").Lps("b").Get(),
                             Wire().U32(2).Lps("a").U32(1000).Text("b").Get(), Wire().U32(0xFFFFFFFF).Get()})
        EXPECT_FALSE(Mrim::ParseAuthBlock(bad, 0, text));
}

// A request's text is the sender's own reason, kept by the anti-spam filter until a stranger answers
// its question: at most the bound of it is kept, in either encoding.
TEST(MrimReplies, AuthTextIsCut)
{
    const size_t limit = Mrim::MaxAuthTextUnits;
    const struct {
        const char* name;
        std::wstring sent;
        // Counted in UTF-16 units. After limit - 1 letters the emoji's first half would be the
        // last unit allowed; keeping it would leave half a surrogate pair, so the whole emoji goes
        // and limit - 1 units stay.
        size_t kept;
    } cases[] = {
        {"short", L"Me", 2},
        {"at the bound, kept whole", std::wstring(limit, L'r'), limit},
        {"an emoji across the bound", std::wstring(limit - 1, L'r') + L"\xD83D\xDE00", limit - 1},
        {"far past the bound", std::wstring(300000, L'r'), limit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CZELString text;
        ASSERT_TRUE(Mrim::ParseAuthBlock(Wire().U32(2).Lps16(L"bob").Lps16(c.sent), 0x00100000, text));
        EXPECT_EQ(c.kept, size_t(text.GetLength()));
        EXPECT_TRUE(Text(text) == c.sent.substr(0, c.kept));
    }
    CZELString text;
    ASSERT_TRUE(Mrim::ParseAuthBlock(Wire().U32(2).Lps("bob").Lps(std::string(300000, '\xF0')), 0, text));
    EXPECT_EQ(limit, size_t(text.GetLength())) << "in code page 1251";
}

TEST(MrimReplies, OfflinePacketNeedsItsKey)
{
    Mrim::OfflineMessagePacket packet;
    EXPECT_FALSE(Mrim::ParseOfflineMessagePacket(Hex("01 02 03 04 05 06 07").data(), 7, packet));
    // The two bytes after the key are too few for a length, so the text is empty, yet the packet
    // is accepted for its key.
    Bytes eight = Hex("01 02 03 04 05 06 07 08 09 00");
    ASSERT_TRUE(Mrim::ParseOfflineMessagePacket(eight.data(), eight.size(), packet));
    EXPECT_EQ(0x08, packet.key[7]);
    EXPECT_TRUE(packet.text.IsEmpty());
    // The length says 3, but four bytes follow it and all four are expected in the text, which
    // therefore runs to the packet's end.
    Bytes whole = Wire().Raw(Hex("0102030405060708")).U32(3).Text("F: \xE0");
    ASSERT_TRUE(Mrim::ParseOfflineMessagePacket(whole.data(), whole.size(), packet));
    EXPECT_EQ(L"F: \u0430", Text(packet.text));
}

TEST(MrimReplies, UserStatusWithAndWithoutItsTail)
{
    Bytes body = Wire().U32(4).Lps("status_chat").Lps16(L"Title").Lps16(L"Text").Lps("bob@example.org").U32(0x3FF)
                     .Lps("client=x");
    Mrim::UserStatus status;
    ASSERT_TRUE(Mrim::ParseUserStatus(body.data(), body.size(), status));
    EXPECT_EQ(L"Title", Text(status.title));
    EXPECT_EQ(L"client=x", Text(status.userAgent));
    // Leaves out the tail: 4 bytes for 0x3FF and 12 for "client=x" with its length.
    size_t throughEmail = body.size() - 4 - 12;
    ASSERT_TRUE(Mrim::ParseUserStatus(body.data(), throughEmail, status));
    // The first parse left "client=x" in the same object, so the parser has to clear the field
    // when the tail is missing.
    EXPECT_TRUE(status.userAgent.IsEmpty());
    for (size_t cut = 0; cut < throughEmail; ++cut) EXPECT_FALSE(Mrim::ParseUserStatus(body.data(), cut, status));
}

TEST(MrimReplies, ContactAckIdMayBeMissing)
{
    Mrim::ContactAck ack;
    EXPECT_FALSE(Mrim::ParseContactAck(Hex("05 00 00").data(), 3, ack));
    // Two bytes after the status cannot make an id, so it must be 0 and not a 7 put together from
    // what is there.
    Bytes four = Hex("05 00 00 00 07 00");
    ASSERT_TRUE(Mrim::ParseContactAck(four.data(), four.size(), ack));
    EXPECT_EQ(5u, ack.status);
    EXPECT_EQ(0u, ack.id);
    Bytes eight = Hex("00 00 00 00 2A 00 00 00");
    ASSERT_TRUE(Mrim::ParseContactAck(eight.data(), eight.size(), ack));
    EXPECT_EQ(42u, ack.id);
}
