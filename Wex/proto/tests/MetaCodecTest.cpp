// The meta service's requests against golden bytes written from their field tables, and its replies
// read from records written by hand, whole, cut at every offset, and with lengths that lie.
#include "Wex/proto/MetaCommands.h"
#include "Wex/proto/MetaReplies.h"

#include "WexTestSupport.h"

#include "ZELCommon/tests/GuardedBytes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace WexTest;
using namespace Wex;

namespace {

// Pairs each meta request with its full frame in hex and reads replies built by small record
// writers. MetaFrame puts a record into TLV 1 with its UIN, type and sequence; MetaString,
// BasicRecord and SearchRecord write what goes inside. A reply's Unpack returns the bytes it read,
// or 0 when it rejects the frame, so many checks compare the count with the frame's size to show
// that nothing was left over. FLAP and SNAC headers are written high byte first, the meta record
// low byte first, and the goldens show both in one frame.
const unsigned short kSeq = 0x1234;
// Goes into the SNAC header high byte first, as 01 02 03 04. The request that deletes offline
// messages takes no such argument, and its golden frame has 00 00 00 02 there.
const unsigned kRid = 0x01020304;
const unsigned kOwn = 123456789;  // 0x075BCD15

// A 15/03 frame around a meta record: TLV 1 holding chunk size, UIN, reply type, sequence, rest.
Bytes MetaFrame(unsigned replyType, unsigned sequence, const Bytes& rest, unsigned flags = 0)
{
    Wire record;
    // The 8 is the UIN, type and sequence, 4 + 2 + 2 bytes; the size field does not count itself.
    // With an empty rest the record is 10 bytes and says 8.
    record.U16LE(unsigned(rest.size() + 8)).U32LE(kOwn).U16LE(replyType).U16LE(sequence).Raw(rest);
    return Snac(0x15, 0x03, Wire().Tlv(0x0001, record), flags);
}

// A meta string: u16 LE length counting the zero, the text and the zero.
Wire& MetaString(Wire& wire, const std::string& text)
{
    // "ab" becomes 03 00 61 62 00. The same wire is returned so that calls can be nested or
    // continued with further fields.
    return wire.U16LE(unsigned(text.size() + 1)).Text(text).U8(0);
}

Bytes BasicRecord(unsigned char result, bool trailingZip)
{
    Wire w;
    w.U16LE(MetaInfoBasic).U8(result);
    // The texts carry no tags, so the order is the format: the ninth is read as the home address,
    // the tenth as the cell phone and the eleventh as the zip.
    for (const char* text : {"nick", "First", "Last", "a@b.c", "City", "ST", "111", "222", "Street 1", "333", "10001"})
        MetaString(w, text);
    // After the country come single bytes, of which the tests check the first as GMT offset, the
    // second as authorization, the fourth as direct connection and the fifth as the e-mail
    // setting.
    w.U16LE(7).U8(3).U8(1).U8(0).U8(2).U8(1);
    // An optional second zip at the very end. A record that stops before it is complete.
    if (trailingZip) MetaString(w, "20002");
    return w;
}

Bytes SearchRecord(unsigned result, unsigned uin, const std::string& nick, unsigned status)
{
    Wire w;
    w.U8(result);
    // Just result 10 carries a person. Any other value ends the record after this one byte, so the
    // remaining arguments are ignored.
    if (result != 10) return w;
    Wire fields;
    fields.U32LE(uin);
    MetaString(fields, nick);
    MetaString(fields, "Ann");
    MetaString(fields, "Lee");
    MetaString(fields, "ann@x.y");
    fields.U8(1).U16LE(status).U8(2).U16LE(33);
    // The fields are gathered first because their total length stands before them.
    return w.U16LE(unsigned(fields.Get().size())).Raw(fields);
}

}  // namespace

TEST(MetaRequests, MatchTheirGoldenBytes)
{
    // Apart from onlineOnly the form keeps its defaults, and its golden frame holds that one
    // field: unset fields are not sent, while onlineOnly goes out even when it is 0, as the full
    // form shows.
    WhitePagesForm empty;
    empty.onlineOnly = 1;
    WhitePagesForm full;
    full.nickname = CZELString(L"ab");
    full.language = 5;
    full.gender = 2;
    full.ageFrom = 18;
    full.ageTo = 22;
    full.marital = 255;  // any: left out
    full.country = 7;
    full.city = CZELString(L"c");
    full.occupation = 0xFFFF;  // any: left out
    // Index 1 is the second category; the first stays unset and leaves no trace in the frame.
    // Category and keywords share one field: 02 01 for 0x0102, 02 00 for the length of "k" with
    // its zero, then 6B 00.
    full.categories[1] = 0x0102;
    full.keywords = CZELString(L"k");
    TlvChain saved;
    // Saved fields are TLVs, but inside the meta record their type and length go low byte first:
    // 54 01 02 00 78 79.
    saved.Add(Tlv(0x0154, (unsigned short)2, reinterpret_cast<const unsigned char*>("xy")));
    const struct {
        const char* name;
        std::function<Bytes()> build;
        // Three nested lengths must agree in each row. For the full form the fields take 57 bytes;
        // with UIN, type, sequence and subtype that is 67, hex 43, in the record. TLV 1 adds the
        // size word for 69, hex 45, and the FLAP length adds 10 of SNAC header and 4 of TLV header
        // for 83, hex 53. Adding a field to the form changes all three.
        const char* expected;
    } rows[] = {
        {"delete offline messages", [] { return MetaDeleteOfflineRequest(kSeq, kOwn, 0x0203); },
         "2A 02 12 34 00 18  00 15 00 02 00 00 00 02 00 02  00 01 00 0A  08 00 15 CD 5B 07 3E 00 03 02"},
        {"full information", [] { return MetaFullInfoRequest(kSeq, kRid, kOwn, 0x0203, 0x01020304); },
         "2A 02 12 34 00 1E  00 15 00 02 00 00 01 02 03 04  00 01 00 10"
         "  0E 00 15 CD 5B 07 D0 07 03 02 D0 04 04 03 02 01"},
        {"save information", [&] { return MetaSaveInfoRequest(kSeq, kRid, kOwn, 1, saved); },
         "2A 02 12 34 00 20  00 15 00 02 00 00 01 02 03 04  00 01 00 12"
         "  10 00 15 CD 5B 07 D0 07 01 00 3A 0C 54 01 02 00 78 79"},
        {"search by number", [] { return MetaSearchByUinRequest(kSeq, kRid, kOwn, 1, 42); },
         "2A 02 12 34 00 22  00 15 00 02 00 00 01 02 03 04  00 01 00 14"
         "  12 00 15 CD 5B 07 D0 07 01 00 69 05 36 01 04 00 2A 00 00 00"},
        {"search by e-mail", [] { return MetaSearchByEmailRequest(kSeq, kRid, kOwn, 1, CZELString(L"a@b")); },
         "2A 02 12 34 00 24  00 15 00 02 00 00 01 02 03 04  00 01 00 16"
         "  14 00 15 CD 5B 07 D0 07 01 00 73 05 5E 01 06 00 04 00 61 40 62 00"},
        {"white pages, online only", [&] { return MetaWhitePagesSearchRequest(kSeq, kRid, kOwn, 1, empty); },
         "2A 02 12 34 00 1F  00 15 00 02 00 00 01 02 03 04  00 01 00 11"
         "  0F 00 15 CD 5B 07 D0 07 01 00 5F 05 30 02 01 00 01"},
        {"white pages, the set fields", [&] { return MetaWhitePagesSearchRequest(kSeq, kRid, kOwn, 1, full); },
         "2A 02 12 34 00 53  00 15 00 02 00 00 01 02 03 04  00 01 00 45"
         "  43 00 15 CD 5B 07 D0 07 01 00 5F 05"
         "  54 01 05 00 03 00 61 62 00"   // nickname
         "  86 01 02 00 05 00"            // language
         "  7C 01 01 00 02"               // gender
         "  68 01 04 00 12 00 16 00"      // age from, to
         "  A4 01 02 00 07 00"            // country
         "  90 01 04 00 02 00 63 00"      // city
         "  D6 01 06 00 02 01 02 00 6B 00"  // second category with the keywords
         "  30 02 01 00 00"},             // online only
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The expected text goes through Hex and back, which evens out the spacing used to group
        // its bytes.
        EXPECT_EQ(ToHex(row.build()), ToHex(Hex(row.expected)));
    }
}

TEST(MetaReplies, ReadTheHeaderBoundedByItsTlv)
{
    // The flag for further packets is set in the SNAC header, not in the record, and it is what
    // makes IsLastPacket false below.
    Bytes frame = MetaFrame(MetaReplyOfflineDone, 0x0506, Bytes(), SnacFlagMoreFollow);
    MetaReply header;
    ASSERT_EQ(header.Unpack(frame.data(), frame.size()), int(frame.size()));
    EXPECT_EQ(header.uin, kOwn);
    EXPECT_EQ(header.replyType, MetaReplyOfflineDone);
    EXPECT_EQ(header.metaSequence, 0x0506);
    EXPECT_FALSE(header.IsLastPacket());

    // Another TLV type, and a TLV that claims more than the frame holds, are rejected.
    Bytes other = frame;
    // The body opens with the TLV's type, high byte first, so this low byte turns type 1 into 2.
    other[SnacBodyOffset + 1] = 2;
    EXPECT_EQ(header.Unpack(other.data(), other.size()), 0);
    Bytes lying = frame;
    // The low byte of the TLV's length. It was 10, the empty record, and now claims 11 with
    // nothing behind it.
    lying[SnacBodyOffset + 3] += 1;
    EXPECT_EQ(header.Unpack(lying.data(), lying.size()), 0);
}

TEST(MetaReplies, BasicInformationKeepsOrReplacesTheZip)
{
    for (bool trailing : {false, true}) {
        SCOPED_TRACE(trailing);
        Bytes frame = MetaFrame(MetaReplyInfo, 9, BasicRecord(0x0A, trailing));
        GuardedBytes bytes(frame);
        MetaBasicInfoReply reply;
        ASSERT_GT(reply.Unpack(bytes.data(), bytes.size()), 0);
        EXPECT_TRUE(reply.IsSuccess());
        EXPECT_EQ(reply.subtype, MetaInfoBasic);
        EXPECT_EQ(Text(reply.nick), L"nick");
        EXPECT_EQ(Text(reply.homeAddress), L"Street 1");
        EXPECT_EQ(Text(reply.cellPhone), L"333");
        // When the second zip is present it replaces the one among the texts; otherwise the first
        // stays.
        EXPECT_EQ(Text(reply.homeZip), trailing ? L"20002" : L"10001");
        EXPECT_EQ(reply.homeCountry, 7);
        EXPECT_EQ(reply.gmtOffset, 3);
        EXPECT_EQ(reply.authorization, 1);
        EXPECT_EQ(reply.directConnection, 2);
        EXPECT_EQ(reply.publishEmail, 1);
    }
}

TEST(MetaReplies, EachDetailKindReadsItsFields)
{
    Wire work;
    // Result 0x0A is success, and without it the fields after it would not be read.
    work.U16LE(MetaInfoWork).U8(0x0A);
    for (const char* text : {"WCity", "WState", "WPhone", "WFax", "WAddr", "WZip"}) MetaString(work, text);
    // Read from the inside out: country 44, "Co", "Dept", "Boss", then occupation 12. MetaString
    // takes its wire as the first argument, so the innermost call writes first.
    MetaString(MetaString(MetaString(work.U16LE(44), "Co"), "Dept"), "Boss").U16LE(12);
    MetaString(work, "http://w");
    MetaWorkInfoReply w;
    Bytes workFrame = MetaFrame(MetaReplyInfo, 1, work);
    ASSERT_GT(w.Unpack(workFrame.data(), workFrame.size()), 0);
    EXPECT_EQ(Text(w.zip), L"WZip");
    EXPECT_EQ(w.country, 44);
    EXPECT_EQ(Text(w.position), L"Boss");
    EXPECT_EQ(w.occupation, 12);
    EXPECT_EQ(Text(w.webpage), L"http://w");

    Wire more;
    // Age 30 and gender 2 come before the home page.
    more.U16LE(MetaInfoMore).U8(0x0A).U16LE(30).U8(2);
    // After the year the second of the single bytes is the birth day, 5, and the next three are
    // the languages. The two zeros hold places that no check looks at, but without them "Town"
    // would start too early.
    MetaString(more, "home.page").U16LE(1990).U8(4).U8(5).U8(10).U8(11).U8(12).Zeros(2);
    MetaString(MetaString(more, "Town"), "Land").U16LE(49).U8(3).Zeros(4);
    MetaString(more, "loc").Zeros(8);
    MetaString(more, "loc@mail");
    MetaMoreInfoReply m;
    Bytes moreFrame = MetaFrame(MetaReplyInfo, 1, more);
    ASSERT_GT(m.Unpack(moreFrame.data(), moreFrame.size()), 0);
    EXPECT_EQ(m.age, 30);
    EXPECT_EQ(m.gender, 2);
    EXPECT_EQ(Text(m.homepage), L"home.page");
    EXPECT_EQ(m.birthYear, 1990);
    EXPECT_EQ(m.birthDay, 5);
    EXPECT_EQ(m.languages[2], 12);
    EXPECT_EQ(Text(m.state), L"Land");
    EXPECT_EQ(m.country, 49);
    EXPECT_EQ(m.marital, 3);
    EXPECT_EQ(Text(m.localizationId), L"loc");
    EXPECT_EQ(Text(m.localizationEmail), L"loc@mail");

    // About: code page 1251 text ("Привет").
    Wire about;
    // The length 7 is six letters of one byte each and the zero.
    about.U16LE(MetaInfoAbout).U8(0x0A).U16LE(7).Raw(Hex("CF F0 E8 E2 E5 F2 00"));
    MetaAboutReply a;
    Bytes aboutFrame = MetaFrame(MetaReplyInfo, 1, about);
    ASSERT_GT(a.Unpack(aboutFrame.data(), aboutFrame.size()), 0);
    EXPECT_EQ(Text(a.about), L"\x041F\x0440\x0438\x0432\x0435\x0442");

    // Interests: the count says how many; more than four reads four.
    for (unsigned count : {0u, 2u, 6u}) {
        SCOPED_TRACE(count);
        Wire interests;
        interests.U16LE(MetaInfoInterests).U8(0x0A).U8(count);
        // Never more than four entries are written, so with a count of 6 a reader that believed
        // the count would run off the record. Category 100 + i and "kw" plus i make the entries
        // tell themselves apart.
        for (unsigned i = 0; i < std::min(count, 4u); ++i) MetaString(interests.U16LE(100 + i), "kw" + std::to_string(i));
        MetaInterestsReply r;
        Bytes frame = MetaFrame(MetaReplyInfo, 1, interests);
        // The full size shows that every entry written was consumed, also when the count claimed
        // more.
        ASSERT_EQ(r.Unpack(frame.data(), frame.size()), int(frame.size()));
        EXPECT_EQ(r.Entries(), int(std::min(count, 4u)));
        if (count >= 2) {
            EXPECT_EQ(r.categories[1], 101);
            EXPECT_EQ(Text(r.keywords[1]), L"kw1");
        }
    }
}

TEST(MetaReplies, StringLengthsZeroAndOneGiveEmptyTexts)
{
    Wire about;
    // Not even a closing zero follows this length, which sets it apart from length 1 below, where
    // the zero is the whole text.
    about.U16LE(MetaInfoAbout).U8(0x0A).U16LE(0);
    MetaAboutReply a;
    Bytes frame = MetaFrame(MetaReplyInfo, 1, about);
    // Length 0 takes just its two bytes.
    ASSERT_EQ(a.Unpack(frame.data(), frame.size()), int(frame.size()));
    EXPECT_EQ(Text(a.about), L"");
    Wire one;
    one.U16LE(MetaInfoAbout).U8(0x0A).U16LE(1).U8(0);
    frame = MetaFrame(MetaReplyInfo, 1, one);
    ASSERT_EQ(a.Unpack(frame.data(), frame.size()), int(frame.size()));
    EXPECT_EQ(Text(a.about), L"");
}

TEST(MetaReplies, AFailedResultReadsNothingFurther)
{
    Bytes frame = MetaFrame(MetaReplyInfo, 1, Wire().U16LE(MetaInfoBasic).U8(0x14));
    MetaBasicInfoReply reply;
    // A failed result is still a valid reply: Unpack accepts the frame without any fields behind
    // the result, and IsSuccess tells the caller not to use them.
    ASSERT_GT(reply.Unpack(frame.data(), frame.size()), 0);
    EXPECT_FALSE(reply.IsSuccess());
    EXPECT_EQ(Text(reply.nick), L"");

    // A subtype outside the list, or another kind's, is rejected.
    Bytes unknown = MetaFrame(MetaReplyInfo, 1, Wire().U16LE(0x0123).U8(0x0A));
    MetaInfoReply info;
    EXPECT_EQ(info.Unpack(unknown.data(), unknown.size()), 0);
    Bytes about = MetaFrame(MetaReplyInfo, 1, Wire().U16LE(MetaInfoAbout).U8(0x0A).U16LE(0));
    // The general reader takes any subtype on its list, the one for basic information just its
    // own, so the same frame passes here and fails on the next check.
    EXPECT_GT(info.Unpack(about.data(), about.size()), 0);
    EXPECT_EQ(reply.Unpack(about.data(), about.size()), 0);
}

TEST(MetaReplies, OfflineMessageAndSearchReplies)
{
    Wire offline;
    // Length 6 covers "hi", its zero and three more bytes. The text stops at the zero, yet the
    // reader must step over the whole six for the count below to match the frame.
    offline.U32LE(555).U16LE(2026).U8(12).U8(31).U8(23).U8(59).U8(1).U8(3).U16LE(6).Text("hi").U8(0).Text("xyz");
    OfflineMessage message;
    Bytes frame = MetaFrame(MetaReplyOfflineMessage, 1, offline);
    ASSERT_EQ(message.Unpack(frame.data(), frame.size()), int(frame.size()));
    EXPECT_EQ(Text(message.SenderText()), L"555");
    EXPECT_EQ(message.year, 2026);
    EXPECT_EQ(message.minute, 59);
    EXPECT_EQ(message.messageFlags, 3);
    EXPECT_EQ(Text(message.text), L"hi");

    Bytes hit = MetaFrame(MetaReplyInfo, 1, Wire().U16LE(MetaSearchHit).Raw(SearchRecord(10, 777, "Annie", 1)));
    // One object serves all the searches here, so the replies without a hit also show that HasHit
    // does not keep its value from "Annie".
    SearchReply search;
    ASSERT_EQ(search.Unpack(hit.data(), hit.size()), int(hit.size()));
    // The subtype alone sets this: MetaSearchHit means more may follow, MetaSearchLastHit ends the
    // search, whatever the result byte says.
    EXPECT_FALSE(search.lastResult);
    EXPECT_TRUE(search.record.HasHit());
    EXPECT_EQ(search.record.uin, 777u);
    EXPECT_EQ(Text(search.record.nick), L"Annie");
    EXPECT_EQ(Text(search.record.email), L"ann@x.y");
    EXPECT_EQ(search.record.status, 1);
    EXPECT_EQ(search.record.gender, 2);
    EXPECT_EQ(search.record.age, 33);

    // Both values are accepted as search replies that found nobody, unlike the 11 tried
    // afterwards, which rejects the frame.
    for (unsigned result : {20u, 50u}) {
        Bytes none = MetaFrame(MetaReplyInfo, 1, Wire().U16LE(MetaSearchLastHit).Raw(SearchRecord(result, 0, "", 0)));
        ASSERT_GT(search.Unpack(none.data(), none.size()), 0);
        EXPECT_TRUE(search.lastResult);
        EXPECT_FALSE(search.record.HasHit());
    }
    // Another result value, or an information subtype, is not a search reply.
    Bytes odd = MetaFrame(MetaReplyInfo, 1, Wire().U16LE(MetaSearchHit).U8(11));
    EXPECT_EQ(search.Unpack(odd.data(), odd.size()), 0);
    Bytes basic = MetaFrame(MetaReplyInfo, 1, BasicRecord(0x0A, false));
    EXPECT_EQ(search.Unpack(basic.data(), basic.size()), 0);
}

// The kind of an information reply is read whatever follows it, so a cut search hit still tells
// whether more follow; it needs the subtype whole, and an information reply.
TEST(MetaReplies, AnInformationReplysKindIsReadWithoutItsRecord)
{
    const Bytes hit = Wire().U16LE(MetaSearchHit).Raw(SearchRecord(10, 777, "Annie", 1));
    // Nine bytes are the subtype, the result, the fields' length and the UIN, 2 + 1 + 2 + 4, so
    // the cut falls just before the nick.
    const Bytes cutHit(hit.begin(), hit.begin() + 9);
    const struct {
        const char* name;
        Bytes frame;
        int subtype;  // -1: rejected
    } cases[] = {
        {"a cut search hit", MetaFrame(MetaReplyInfo, 7, cutHit), MetaSearchHit},
        {"a last hit with no record", MetaFrame(MetaReplyInfo, 7, Wire().U16LE(MetaSearchLastHit)), MetaSearchLastHit},
        {"a subtype no reply has", MetaFrame(MetaReplyInfo, 7, Wire().U16LE(0x0123).U8(1)), 0x0123},
        {"a subtype cut in half", MetaFrame(MetaReplyInfo, 7, Hex("A4")), -1},
        {"no subtype", MetaFrame(MetaReplyInfo, 7, Bytes()), -1},
        {"an offline message", MetaFrame(MetaReplyOfflineMessage, 7, Wire().U16LE(MetaSearchHit)), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBytes bytes(c.frame);
        MetaInfoKind kind;
        const int read = kind.Unpack(bytes.data(), bytes.size());
        if (c.subtype < 0) {
            EXPECT_EQ(read, 0);
            continue;
        }
        // Reading stops after the subtype: 4 bytes of TLV header, then 2 of size, 4 of UIN, 2 of
        // type, 2 of sequence and 2 of subtype make the 12. The count is therefore the same
        // however long the record is.
        EXPECT_EQ(read, int(SnacBodyOffset + 4 + 12));
        EXPECT_EQ(kind.subtype, c.subtype);
        EXPECT_EQ(kind.metaSequence, 7);
    }
}

// Cut anywhere inside the record (the header saying so), or with a text length that runs past
// the TLV while the frame goes on: rejected, never read past.
TEST(MetaReplies, RejectRecordsCutOrLyingAtEveryOffset)
{
    struct Case {
        const char* name;
        Bytes rest;
        // Each call makes a fresh reply object, so no field left from an earlier cut can influence
        // the next.
        std::function<int(const unsigned char*, size_t)> unpack;
    };
    // The basic record is the one without the second zip. With it, the cut just before that zip
    // would leave a complete record, which is accepted, and the loop below would fail there.
    const std::vector<Case> cases = {
        {"basic", BasicRecord(0x0A, false), [](const unsigned char* f, size_t s) { return MetaBasicInfoReply().Unpack(f, s); }},
        {"about", Wire().U16LE(MetaInfoAbout).U8(0x0A).U16LE(4).Text("abc").U8(0),
         [](const unsigned char* f, size_t s) { return MetaAboutReply().Unpack(f, s); }},
        {"interests", Wire().U16LE(MetaInfoInterests).U8(0x0A).U8(1).U16LE(5).U16LE(2).Text("k").U8(0),
         [](const unsigned char* f, size_t s) { return MetaInterestsReply().Unpack(f, s); }},
        {"offline", Wire().U32LE(1).U16LE(2).U8(3).U8(4).U8(5).U8(6).U8(1).U8(0).U16LE(3).Text("ab").U8(0),
         [](const unsigned char* f, size_t s) { return OfflineMessage().Unpack(f, s); }},
        {"search", Wire().U16LE(MetaSearchLastHit).Raw(SearchRecord(10, 1, "n", 0)),
         [](const unsigned char* f, size_t s) { return SearchReply().Unpack(f, s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Chosen by the row's name: an offline message has its own reply type, so renaming that
        // row would send it out under the wrong one.
        const unsigned type = std::string(c.name) == "offline" ? MetaReplyOfflineMessage : MetaReplyInfo;
        for (size_t keep = 0; keep < c.rest.size(); ++keep) {
            SCOPED_TRACE(keep);
            Bytes cut(c.rest.begin(), c.rest.begin() + long(keep));
            // MetaFrame computes the lengths from the cut record, so the headers are consistent
            // and the reader has to notice the missing bytes by itself.
            Bytes frame = MetaFrame(type, 1, cut);
            GuardedBytes bytes(frame);
            EXPECT_EQ(c.unpack(bytes.data(), bytes.size()), 0);
            // The same record with bytes after its TLV: still bounded by the TLV.
            Bytes padded = frame;
            // The filler is not zero, so a reader that strayed past the TLV would take it for text
            // or lengths and not for an ending.
            padded.insert(padded.end(), 64, 0x7F);
            // The FLAP length has to grow with the filler, otherwise the frame could be refused
            // for a wrong size and the bound of the TLV would go untested.
            padded[4] = (unsigned char)((padded.size() - 6) >> 8);
            padded[5] = (unsigned char)(padded.size() - 6);
            EXPECT_EQ(c.unpack(padded.data(), padded.size()), 0);
        }
        Bytes whole = MetaFrame(type, 1, c.rest);
        GuardedBytes bytes(whole);
        // The uncut record must pass in full. Without this a row with a mistake in it would be
        // rejected at each cut and seem to prove the point.
        EXPECT_EQ(c.unpack(bytes.data(), bytes.size()), int(whole.size()));
    }
}
