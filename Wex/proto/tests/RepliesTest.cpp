// Every reply parser: a good frame, every truncation of it, frames whose lengths lie, and the values
// each reply reports.
#include "Wex/proto/ErrorTexts.h"
#include "Wex/proto/IncomingMessage.h"
#include "Wex/proto/ListCommands.h"
#include "Wex/proto/ListReplies.h"
#include "Wex/proto/ServiceCommands.h"
#include "Wex/proto/ServiceReplies.h"
#include "Wex/proto/SignOnReplies.h"
#include "Wex/proto/UserInfo.h"
#include "Wex/proto/XStatusReply.h"

#include "WexTestSupport.h"

#include "ZELCommon/tests/GuardedBytes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace WexTest;
using namespace Wex;

namespace {

// Hides the reply type behind one function signature, so that parsers of different types fit in
// one table. A new reply is made for each call, so nothing left by one frame can help the next.
// The failure offset is checked here, on accepted and rejected frames alike, which spares each
// test from doing it.
template <typename Reply> std::function<int(const unsigned char*, size_t)> Parser()
{
    return [](const unsigned char* frame, size_t size) {
        Reply reply;
        int read = reply.Unpack(frame, size);
        EXPECT_LE(reply.failedAt, size);
        return read;
    };
}

// No frame is this long, so one value serves both fields below: as the required length it is
// swapped for the real data size, and as the optional offset it never equals a cut that is tried.
const size_t kWhole = SIZE_MAX;

// One row of the tables that the first three tests walk through. Rows are filled by position, so a
// new field belongs at the end with a default, as the last one has.
struct ParserCase {
    const char* name;
    std::function<int(const unsigned char*, size_t)> parse;
    Bytes frame;
    // Data bytes (after the FLAP header) that must all be there for the frame to be read; a frame
    // cut shorter is rejected, one cut longer is read. kWhole: every byte is required.
    size_t required;
    // A shorter cut that is read all the same: where an optional part begins.
    size_t optionalFrom = kWhole;
};

// Makes a roster frame with the same item twice. The flags reach the SNAC header and also decide
// whether the closing time is written, so header and body agree.
Bytes Roster(unsigned flags)
{
    // The 9 is the length in bytes of the attributes that follow: four for the TLV's type and
    // length and five for "bobby". It has to change with the text.
    Bytes item = Wire().Str16("Bob").U16(1).U16(2).U16(0).U16(9).Tlv(0x0131, Wire().Text("bobby"));
    Wire body;
    body.U8(0).U16(2).Raw(item).Raw(item);
    // Bit 0 of the flags means that more frames follow, and only the last frame carries the time.
    if (!(flags & 1)) body.U32(1700000000);
    return Snac(0x13, 0x06, body, flags);
}

// Makes a rate frame of the given number of classes, with their records first and the groups after
// them. A class record takes 35 bytes (a two-byte id, eight four-byte numbers and one byte) and a
// group 12 (id, pair count and two pairs). Three classes thus make 2 + 105 + 36 = 143 body bytes.
Bytes RateInfo(unsigned classes)
{
    Wire body;
    body.U16(classes);
    for (unsigned id = 1; id <= classes; ++id)
        body.U16(id).U32(80).U32(2500).U32(2000).U32(1500).U32(800).U32(6000).U32(6000).U32(0).U8(0);
    // Each group has the id of its class and announces two pairs, each written as one 32-bit
    // number.
    for (unsigned id = 1; id <= classes; ++id) body.U16(id).U16(2).U32(0x00010002).U32(0x00040006);
    return Snac(0x01, 0x07, body);
}

// The layout shared by the own and the contact's user information: name, warning level, item
// count, items. With a name of nine digits the part before the items is 1 + 9 + 2 + 2 = 14 bytes,
// which is where the 10 + 4 in the table comes from.
Bytes UserInfoBody(const std::string& name)
{
    return Wire().Str8(name).U16(7).U16(2).Tlv(0x0001, Wire().U16(0x0050)).Tlv(0x0006, Wire().U16(0x1000).U16(0x0100));
}

// The markers are in their escaped form, as the parser looks for them. The text is 65 bytes long.
const std::string kNotice = "&lt;title&gt;Coffee&lt;/title&gt;&lt;desc&gt;a break&lt;/desc&gt;";

// Builds the rows anew at each call, so a test may take them without regard to what another did. A
// new reply parser gets the truncation and false length tests by adding a row here.
std::vector<ParserCase> ParserCases()
{
    Bytes message = IncomingMessageFrame(1, "200300400", PlainMessageTlv(0, Wire().Text("hi")), 1, Wire().Tlv(0x0001, Wire().U16(0x50)));
    Bytes xstatus = XStatusReplyFrame("200300400", kNotice);
    // Required lengths count from the end of the FLAP header, so the ten bytes of the SNAC header
    // are part of them. A plain 10 means that the items after it may be missing altogether, and 0
    // that even an empty frame is read. For the incoming message it is 10 for the SNAC header, 10
    // for cookies and channel, 10 for the sender with its length byte and 4 for warning level and
    // item count, 34 in total.
    return {
        {"ServerHello", Parser<ServerHello>(), Flap(1, Wire().U32(1)), kWhole},
        {"CloseFrame", Parser<CloseFrame>(), Flap(4, Wire().Tlv(0x0008, Wire().U16(24)).Tlv(0x0009, Wire().U16(1))), 0},
        {"AuthKeyReply", Parser<AuthKeyReply>(), Snac(0x17, 0x07, Wire().Str16("3219787463")), kWhole},
        {"LoginReply", Parser<LoginReply>(),
         Snac(0x17, 0x03, Wire().Tlv(1, Wire().Text("1")).Tlv(5, Wire().Text("h:1")).Tlv(6, Wire().Text("c"))), 10},
        {"ServerFamiliesReply", Parser<ServerFamiliesReply>(), Snac(0x01, 0x03, Wire().U16(1).U16(2).U16(0x13)), 10},
        {"FamilyVersionsReply", Parser<FamilyVersionsReply>(), Snac(0x01, 0x18, Wire().U16(1).U16(4).U16(2).U16(1)), 10},
        {"RateInfoReply", Parser<RateInfoReply>(), RateInfo(3), kWhole},
        {"SelfInfoReply", Parser<SelfInfoReply>(), Snac(0x01, 0x0F, UserInfoBody("100200300")), 10 + 10 + 4},
        {"UserOnlineInfo", Parser<UserOnlineInfo>(), Snac(0x03, 0x0B, UserInfoBody("200300400")), 10 + 10 + 4},
        {"IncomingMessage", Parser<IncomingMessage>(), message, 10 + 10 + 10 + 4},
        // The plug-in part after the message text is there only if the frame goes on; the
        // notification is read as far as the frame holds it.
        {"XStatusReply", Parser<XStatusReply>(), xstatus, xstatus.size() - 6 - kNotice.size(),
         /* SNAC header, cookies, channel, sender, reason */ 10 + 8 + 2 + 10 + 2 +
             /* the two headers, type to m, the text */ 2 + 27 + 2 + 14 + 8 + 1},
        {"ListRoster, last frame", Parser<ListRoster>(), Roster(0), kWhole},
        {"ListRoster, more to follow", Parser<ListRoster>(), Roster(1), kWhole},
        {"ListAck", Parser<ListAck>(), Snac(0x13, 0x0E, Wire().U16(0x000E)), kWhole},
        {"AuthRequestNotice", Parser<AuthRequestNotice>(), Snac(0x13, 0x19, Wire().Str8("123").Str16("let me")), kWhole},
        {"AuthReplyNotice", Parser<AuthReplyNotice>(), Snac(0x13, 0x1B, Wire().Str8("123").U8(1).Str16("ok")), kWhole},
    };
}

// The frame with its data cut to length bytes, the header saying so.
Bytes Cut(const Bytes& frame, size_t length)
{
    // Start byte, channel and sequence stay, and the new length is written high byte first.
    // Lengths inside the data are not adjusted, so a cut field still announces its old size. The
    // length must not exceed the frame's own data, or the copy would run past its end.
    return Wire().U8(0x2A).U8(frame[1]).U8(frame[2]).U8(frame[3]).U16(unsigned(length))
        .Raw(Bytes(frame.begin() + 6, frame.begin() + 6 + long(length)));
}

// The frame whose header claims length data bytes, with its bytes as they are.
Bytes Claim(const Bytes& frame, unsigned length)
{
    // Only the two length bytes change, high byte first: a claim of 258 is stored as 01 02. A
    // claim above 0xFFFF would lose its upper bits.
    Bytes lying = frame;
    lying[4] = (unsigned char)(length >> 8);
    lying[5] = (unsigned char)length;
    return lying;
}

// Parses a frame from a guarded buffer and returns the reply. The buffer is gone by then, so what
// the tests read from a reply must not point into it. Rejection is not reported here: a caller who
// cares passes the pointer and compares the count.
template <typename Reply> Reply Parsed(const Bytes& frame, int* read = nullptr)
{
    GuardedBytes bytes(frame);
    Reply reply;
    int result = reply.Unpack(bytes.data(), bytes.size());
    if (read) *read = result;
    return reply;
}

} // namespace

TEST(ReplyParsers, ReadTheirGoodFrameWhole)
{
    for (const ParserCase& c : ParserCases()) {
        SCOPED_TRACE(c.name);
        GuardedBytes bytes(c.frame);
        // The count takes in the six header bytes, so it equals the size of the whole frame and
        // not of its data.
        EXPECT_EQ(int(c.frame.size()), c.parse(bytes.data(), bytes.size()));
    }
}

// Takes each row's frame at each shorter length and parses it three ways: cut with an honest
// header, whole with a header that claims less, and cut with the old header. The first two must
// agree and the third must fail.
TEST(ReplyParsers, RejectEveryTruncationThatCutsARequiredField)
{
    for (const ParserCase& c : ParserCases()) {
        size_t data = c.frame.size() - 6;
        // For a row without an optional part the full data size is the limit, so each of its cuts
        // must be rejected.
        size_t required = c.required == kWhole ? data : c.required;
        // The full length is left out, as the test of the good frames covers it. Length 0 leaves
        // the bare header.
        for (size_t length = 0; length < data; ++length) {
            SCOPED_TRACE(std::string(c.name) + ", data cut to " + std::to_string(length));
            GuardedBytes cut(Cut(c.frame, length));
            int read = c.parse(cut.data(), cut.size());
            // Rejected means below the required length and not at the one optional offset. The
            // contact's user information needs 24 bytes: cut to 23 it gives 0, cut to 24 it is
            // read with no items. The x-status reply is read at 32 + 54 = 86 bytes, where its text
            // ends, but not at 85 or 87.
            if (length < required && length != c.optionalFrom)
                EXPECT_EQ(0, read);
            else
                EXPECT_GT(read, 0);
            EXPECT_LE(read, int(cut.size()));

            // The same frame inside a buffer that goes on: nothing past the frame is read.
            Bytes longer = Claim(c.frame, unsigned(length));
            // An equal count shows that the header's length decides and not the size of the
            // buffer. The full data is still there to be read, so a parser that went by the buffer
            // would return more.
            EXPECT_EQ(read, c.parse(longer.data(), longer.size()));

            // A buffer cut short of what the header claims.
            GuardedBytes shorter(Bytes(c.frame.begin(), c.frame.begin() + 6 + long(length)));
            // An incomplete frame is rejected whatever it holds. The close frame shows it best: it
            // requires no data at all, yet gives 0 here.
            EXPECT_EQ(0, c.parse(shorter.data(), shorter.size()));
        }
    }
}

TEST(ReplyParsers, RejectFramesThatClaimMoreThanTheBuffer)
{
    for (const ParserCase& c : ParserCases()) {
        size_t data = c.frame.size() - 6;
        // One byte too many tests the boundary itself, and 0xFFFF is the most the two length bytes
        // can say.
        for (unsigned claim : {unsigned(data) + 1, unsigned(data) + 100, 0xFFFFu}) {
            SCOPED_TRACE(std::string(c.name) + ", claiming " + std::to_string(claim));
            GuardedBytes lying(Claim(c.frame, claim));
            EXPECT_EQ(0, c.parse(lying.data(), lying.size()));
        }
    }
}

// The outer header is honest in these frames, so the rejection has to come from the check on the
// length inside.
TEST(ReplyParsers, RejectInnerLengthsThatRunPastTheFrame)
{
    struct Case {
        const char* name;
        std::function<int(const unsigned char*, size_t)> parse;
        Bytes frame;
    };
    // Some rows miss by little and some by far. The key announces 11 bytes where 10 follow, and
    // the first rate frame announces 65535 classes where one record of 35 bytes follows. The
    // second has a complete class, so that only the pair count of its group can fail. In the last
    // row flag 0x8000 says that a block with its own length stands before the data, and that
    // length is 65535.
    const Case cases[] = {
        {"auth key longer than the frame", Parser<AuthKeyReply>(), Snac(0x17, 0x07, Wire().U16(11).Text("3219787463"))},
        {"rate classes beyond the frame", Parser<RateInfoReply>(), Snac(0x01, 0x07, Wire().U16(0xFFFF).Zeros(35))},
        {"rate pairs beyond the frame", Parser<RateInfoReply>(),
         Snac(0x01, 0x07, Wire().U16(1).U16(1).Zeros(33).U16(1).U16(0xFFFF).U32(0x00010002))},
        {"own UIN longer than the frame", Parser<SelfInfoReply>(), Snac(0x01, 0x0F, Wire().U8(200).Text("100200300"))},
        {"contact name longer than the frame", Parser<UserOnlineInfo>(), Snac(0x03, 0x0B, Wire().U8(200).Text("200300400"))},
        {"sender longer than the frame", Parser<IncomingMessage>(),
         Snac(0x04, 0x07, Wire().U32(1).U32(2).U16(1).U8(255).Text("200300400").U16(0).U16(0))},
        {"x-status sender longer than the frame", Parser<XStatusReply>(),
         Snac(0x04, 0x0B, Wire().U32(1).U32(2).U16(2).U8(255).Text("2003").U16(3))},
        {"x-status headers longer than the frame", Parser<XStatusReply>(),
         Snac(0x04, 0x0B, Wire().U32(1).U32(2).U16(2).Str8("2003").U16(3).U16LE(0xFFFF).Zeros(20))},
        {"x-status text longer than the frame", Parser<XStatusReply>(),
         Snac(0x04, 0x0B, Wire().U32(1).U32(2).U16(2).Str8("2003").U16(3).U16LE(0).U16LE(0).U8(0x1A).Zeros(5).U16LE(900).Text("x"))},
        {"roster item name longer than the frame", Parser<ListRoster>(), Snac(0x13, 0x06, Wire().U8(0).U16(1).U16(500).Text("Bob"))},
        {"roster attributes longer than the frame", Parser<ListRoster>(),
         Snac(0x13, 0x06, Wire().U8(0).U16(1).Str16("Bob").U16(1).U16(2).U16(0).U16(900).Zeros(4).U32(0))},
        {"roster count beyond the frame", Parser<ListRoster>(), Snac(0x13, 0x06, Wire().U8(0).U16(0xFFFF).U32(0))},
        {"request text longer than the frame", Parser<AuthRequestNotice>(), Snac(0x13, 0x19, Wire().Str8("123").U16(40).Text("hi"))},
        {"reply reason longer than the frame", Parser<AuthReplyNotice>(), Snac(0x13, 0x1B, Wire().Str8("123").U8(1).U16(40).Text("no"))},
        {"SNAC block longer than the frame", Parser<ListAck>(), Snac(0x13, 0x0E, Wire().U16(0xFFFF).U16(0), 0x8000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBytes bytes(c.frame);
        EXPECT_EQ(0, c.parse(bytes.data(), bytes.size()));
    }
}

// Each frame here is well formed, so that what it names itself as is the reason to reject it, be
// it the command, the channel or the version. The replies that accept frames of other commands are
// not listed.
TEST(ReplyParsers, RejectFramesOfAnotherCommandWhereTheyNameTheirs)
{
    struct Case {
        const char* name;
        std::function<int(const unsigned char*, size_t)> parse;
        Bytes frame;
    };
    // The body would do as a list of the families 1 and 2, or as one entry of family 1 with
    // version 2. Only the command in the header tells that it is neither.
    Bytes other = Snac(0x01, 0x05, Wire().U16(1).U16(2));
    // The empty frame on channel 2 would be accepted as a close frame on channel 4, since that one
    // needs no data. The last hello has the right version and one byte too many.
    const Case cases[] = {
        {"AuthKeyReply", Parser<AuthKeyReply>(), Snac(0x17, 0x03, Wire().U16(0))},
        {"ServerFamiliesReply", Parser<ServerFamiliesReply>(), other},
        {"FamilyVersionsReply", Parser<FamilyVersionsReply>(), other},
        {"RateInfoReply", Parser<RateInfoReply>(), other},
        {"SelfInfoReply", Parser<SelfInfoReply>(), other},
        {"a close frame travels on channel 4", Parser<CloseFrame>(), Flap(2, Bytes())},
        {"a hello holds version 1", Parser<ServerHello>(), Flap(1, Wire().U32(2))},
        {"a hello is exactly four bytes", Parser<ServerHello>(), Flap(1, Wire().U32(1).U8(0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedBytes bytes(c.frame);
        EXPECT_EQ(0, c.parse(bytes.data(), bytes.size()));
    }
}

TEST(ServerHello, ReadsTenBytes)
{
    int read = 0;
    Parsed<ServerHello>(Flap(1, Wire().U32(1)), &read);
    // Six bytes of header and four of version.
    EXPECT_EQ(10, read);
}

TEST(CloseFrame, ReportsErrorAndReasonTexts)
{
    struct Case {
        const char* name;
        Bytes data;
        unsigned error, reason;
        int errorText, closeText;
    };
    // Reason 1 gives text 157, and anything else, a missing reason included, gives 158. The error
    // code is separate: 29 gives text 153, and 0 gives no text. In the last row both values have
    // one byte where two are needed, and they count as absent rather than as 5 and 1.
    const Case cases[] = {
        {"account used elsewhere", Wire().Tlv(0x0009, Wire().U16(1)), 0, 1, 0, 157},
        {"another reason", Wire().Tlv(0x0009, Wire().U16(2)), 0, 2, 0, 158},
        {"no reason", Wire().Tlv(0x0001, Wire().Text("1")), 0, 0, 0, 158},
        {"rate limit", Wire().Tlv(0x0008, Wire().U16(29)), 29, 0, 153, 158},
        {"a code too short to read", Wire().Tlv(0x0008, Wire().U8(5)).Tlv(0x0009, Wire().U8(1)), 0, 0, 0, 158},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int read = 0;
        Bytes frame = Flap(4, c.data);
        CloseFrame close = Parsed<CloseFrame>(frame, &read);
        // An item that is too short or unknown does not make the frame fail: it is read to its end
        // and the getters report 0.
        EXPECT_EQ(int(frame.size()), read);
        EXPECT_EQ(c.error, close.ErrorCode());
        EXPECT_EQ(c.reason, close.Reason());
        EXPECT_EQ(c.errorText, close.ErrorTextId());
        EXPECT_EQ(c.closeText, close.CloseTextId());
    }
    // The ids above mean something only together with the table of texts, so the two close texts
    // are pinned here as well.
    EXPECT_EQ(std::wstring(L"Your account used on another computer"), ErrorText(157));
    EXPECT_EQ(std::wstring(L"Server error"), ErrorText(158));
}

// A sign-on needs the items 1, 5 and 6. The error code counts only when one of them is missing.
TEST(LoginReply, TakesUinAddressAndCookie)
{
    struct Case {
        const char* name;
        Bytes body;
        std::wstring uin, host;
        int port;
        std::string cookie;
        unsigned error;
    };
    // The large port is 4294967296 + 5190, which would come out as a plausible 5190 if the digits
    // were gathered in 32 bits without a check, so 0 is expected. In the last row three items came
    // before the error, but two of them are the same one. A parser that counted items would take
    // the sign-on for complete and drop error 1.
    const Case cases[] = {
        {"a sign-on", Wire().Tlv(1, Wire().Text("100200300")).Tlv(5, Wire().Text("127.0.0.1:5190")).Tlv(6, Hex("01 02")),
         L"100200300", L"127.0.0.1", 5190, "01 02", 0},
        {"digits end at the first other character", Wire().Tlv(1, Wire().Text("1")).Tlv(5, Wire().Text("bos.example:5190x")).Tlv(6, Hex("01")),
         L"1", L"bos.example", 5190, "01", 0},
        {"no colon", Wire().Tlv(1, Wire().Text("1")).Tlv(5, Wire().Text("bos.example")).Tlv(6, Hex("01")), L"1", L"bos.example", 0, "01", 0},
        {"no digits", Wire().Tlv(1, Wire().Text("1")).Tlv(5, Wire().Text("h:x")).Tlv(6, Hex("01")), L"1", L"h", 0, "01", 0},
        {"a number too large for a port", Wire().Tlv(1, Wire().Text("1")).Tlv(5, Wire().Text("h:4294972486")).Tlv(6, Hex("01")),
         L"1", L"h", 0, "01", 0},
        {"a later item replaces an earlier one",
         Wire().Tlv(5, Wire().Text("a:1")).Tlv(1, Wire().Text("1")).Tlv(6, Hex("01")).Tlv(5, Wire().Text("b:2")).Tlv(6, Hex("02")),
         L"1", L"b", 2, "02", 0},
        {"only an error code", Wire().Tlv(8, Wire().U16(0x0018)), L"", L"", 0, "", 24},
        {"an error code with the items", Wire().Tlv(1, Wire().Text("1")).Tlv(5, Wire().Text("h:1")).Tlv(6, Hex("01")).Tlv(8, Wire().U16(5)),
         L"1", L"h", 1, "01", 0},
        {"an item missing, no error code", Wire().Tlv(1, Wire().Text("1")).Tlv(5, Wire().Text("h:1")), L"1", L"h", 1, "", 0},
        {"an item given twice is still one", Wire().Tlv(1, Wire().Text("1")).Tlv(1, Wire().Text("2")).Tlv(5, Wire().Text("h:1")).Tlv(8, Wire().U16(1)),
         L"2", L"h", 1, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int read = 0;
        Bytes frame = Snac(0x17, 0x03, c.body);
        LoginReply reply = Parsed<LoginReply>(frame, &read);
        // The count is the same for a sign-on and for a refusal, so success has to be read from
        // the fields and not from it.
        EXPECT_EQ(int(frame.size()), read);
        EXPECT_EQ(c.uin, Text(reply.uin));
        EXPECT_EQ(c.host, Text(reply.host));
        EXPECT_EQ(c.port, reply.port);
        EXPECT_EQ(Hex(c.cookie), reply.cookie);
        EXPECT_EQ(c.error, reply.errorCode);
    }
}

TEST(LoginReply, NamesTheTextOfItsErrorCode)
{
    LoginReply reply = Parsed<LoginReply>(Snac(0x17, 0x03, Wire().Tlv(8, Wire().U16(0x0018))));
    EXPECT_EQ(24, reply.errorCode);
    // Code 24 plus 124 is text 148.
    EXPECT_EQ(148, reply.ErrorTextId());
    EXPECT_EQ(std::wstring(L"Rate limit exceeded (reservation). Please try to reconnect in a few minutes"), ErrorText(148));

    struct Case {
        unsigned code;
        int text;
    };
    // Up to 30 the tested codes are 124 below their text, as with 16 and 140. Codes 31 and 33 have
    // no text and take no number, so 32 continues at 155 and 34 at 156. Codes beyond that, and 0,
    // give no text.
    const Case cases[] = {{0, 0}, {1, 125}, {16, 140}, {29, 153}, {30, 154}, {31, 0}, {32, 155}, {33, 0}, {34, 156}, {35, 0}, {0xFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.text, LoginErrorTextId((unsigned short)c.code));
    }
    EXPECT_EQ(std::wstring(L"Invalid UIN or password"), ErrorText(125));
    EXPECT_EQ(std::wstring(L"Account suspended because of your age (age < 13)"), ErrorText(156));
    // The ids 124 and 159 lie just outside the numbers used here, 125 to 158, and an unknown id
    // gives an empty text instead of failing.
    EXPECT_EQ(std::wstring(L""), ErrorText(124));
    EXPECT_EQ(std::wstring(L""), ErrorText(159));
}

TEST(AuthKeyReply, KeepsTheKey)
{
    AuthKeyReply reply = Parsed<AuthKeyReply>(Snac(0x17, 0x07, Wire().Str16("3219787463")));
    // The key is kept as bytes without its length prefix.
    EXPECT_EQ(Wire().Text("3219787463").Get(), reply.key);
    EXPECT_TRUE(Parsed<AuthKeyReply>(Snac(0x17, 0x07, Wire().U16(0))).key.empty());
}

TEST(ServiceReplies, ReadFamiliesAndVersionsWhileWholeEntriesRemain)
{
    // Two families of two bytes and one byte left over, which is dropped without rejecting the
    // frame.
    ServerFamiliesReply families = Parsed<ServerFamiliesReply>(Snac(0x01, 0x03, Wire().U16(1).U16(0x13).U8(4)));
    EXPECT_EQ((std::vector<unsigned short>{1, 0x13}), families.families);

    // An entry takes four bytes, so the lone 3 at the end is half an entry and must not become a
    // third one.
    FamilyVersionsReply versions = Parsed<FamilyVersionsReply>(Snac(0x01, 0x18, Wire().U16(1).U16(4).U16(2).U16(1).U16(3)));
    // The assertion ends the test on a wrong count, as the next lines index into the list.
    ASSERT_EQ(2u, versions.entries.size());
    EXPECT_EQ(2, versions.entries[1].family);
    EXPECT_EQ(1, versions.entries[1].version);
}

TEST(RateInfoReply, StoresEachClassWithItsGroup)
{
    // Five classes, so that ids, order and groups can be told apart. The table above parses three.
    RateInfoReply rates = Parsed<RateInfoReply>(RateInfo(5));
    ASSERT_EQ(5u, rates.classes.size());
    // The eight numbers of a record are nearly all different, so that two swapped fields show.
    // Current and highest level are both 6000 and would not.
    const RateClass& first = rates.classes[0];
    EXPECT_EQ(1, first.id);
    EXPECT_EQ(80u, first.window);
    EXPECT_EQ(2500u, first.clearLevel);
    EXPECT_EQ(2000u, first.alertLevel);
    EXPECT_EQ(1500u, first.limitLevel);
    EXPECT_EQ(800u, first.disconnectLevel);
    EXPECT_EQ(6000u, first.currentLevel);
    EXPECT_EQ(6000u, first.maxLevel);
    // A pair stays one 32-bit number as it came, and the order within the group is kept.
    EXPECT_EQ((std::vector<unsigned>{0x00010002, 0x00040006}), first.pairs);
    EXPECT_EQ((std::vector<unsigned short>{1, 2, 3, 4, 5}), rates.GroupClassIds());

    // The acknowledgement answers with those ids: classes 1 to 5 make a FLAP length of 20.
    Bytes ack = RateClassesAck(1, rates.GroupClassIds());
    // Ten bytes of SNAC header and five ids of two bytes make 20, or 0x14. The ids themselves
    // start at offset 16, after both headers.
    EXPECT_EQ(Hex("00 14"), Bytes(ack.begin() + 4, ack.begin() + 6));
    EXPECT_EQ(Hex("00 01 00 02 00 03 00 04 00 05"), Bytes(ack.begin() + 16, ack.end()));
}

TEST(RateInfoReply, RejectsAGroupRecordThatRunsPastTheFrame)
{
    Bytes whole = RateInfo(2);
    // Three bytes less leave the last pair of the second group with one of its four bytes. The
    // header is adjusted, so the frame as such is complete.
    Bytes cut = Cut(whole, whole.size() - 6 - 3);
    int read = -1;
    RateInfoReply rates = Parsed<RateInfoReply>(cut, &read);
    EXPECT_EQ(0, read);
    // The sum is the offset where the two class records end: 16 for the headers, 2 for the class
    // count, 70 for the records. A failure beyond it shows that the classes were accepted and a
    // group was not.
    EXPECT_GT(rates.failedAt, size_t(16 + 2 + 70));
}

TEST(UserInfo, ReadsNameWarningAndItems)
{
    int read = 0;
    // The count says 2 but three items follow, and the name has a capital and a blank so that its
    // normal form differs.
    Bytes frame = Snac(0x03, 0x0B, Wire().Str8("Some Body").U16(7).U16(2).Tlv(1, Wire().U16(0x50)).Tlv(6, Wire().U16(0x1000).U16(0x0100))
                                       .Tlv(0x0D, Bytes(16, 1)));
    UserOnlineInfo user = Parsed<UserOnlineInfo>(frame, &read);
    EXPECT_EQ(L"somebody", Text(user.name));
    EXPECT_EQ(7, user.warningLevel);
    EXPECT_EQ(2, user.items.GetCount()) << "only the counted items";
    // The uncounted third item is 4 + 16 = 20 bytes, and the count returned stops before it.
    EXPECT_EQ(int(frame.size()) - 20, read);
    unsigned short status = 0;
    EXPECT_TRUE(user.TryGetStatus(status));
    EXPECT_EQ(0x0001, status) << "bytes 2 and 3 of TLV 6, low byte first";
}

// The two getters differ on purpose in this table. TryGetStatus succeeds only with a TLV 6 of at
// least four bytes, while GetStatus falls back on the user class and then on 0.
TEST(UserInfo, TakesTheStatusFromTlv6OrTheUserClass)
{
    struct Case {
        const char* name;
        Bytes items;
        unsigned count;
        bool hasStatus;
        unsigned status;
    };
    // A class with bit 0x0020 set gives status 0x0100. The class is read high byte first, unlike
    // the status: the row with 0x2000 holds the same bytes swapped and must give 0. A TLV 6 that
    // is too short counts as missing, so the class decides there too.
    const Case cases[] = {
        {"TLV 6", Wire().Tlv(6, Wire().U16(0x1000).U16(0x0020)), 1, true, 0x2000},
        {"TLV 6 with more bytes", Wire().Tlv(6, Wire().U16(0).U16(0x0100).U16(9)), 1, true, 0x0001},
        {"TLV 6 too short, class bit set", Wire().Tlv(6, Wire().U16(0x1000).U8(1)).Tlv(1, Wire().U16(0x0020)), 2, false, 0x0100},
        {"no TLV 6, class bit set", Wire().Tlv(1, Wire().U16(0x0020)), 1, false, 0x0100},
        {"no TLV 6, class bit clear", Wire().Tlv(1, Wire().U16(0x2000)), 1, false, 0},
        {"no TLV 6, class too short", Wire().Tlv(1, Wire().U8(0x20)), 1, false, 0},
        {"nothing", Bytes(), 0, false, 0},
        {"a trailing empty item is kept", Wire().Tlv(1, Wire().U16(0x0020)).Tlv(0x1D, Bytes()), 2, false, 0x0100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is written from the table, so it has to match the items of its row, or the
        // reader would stop early or run on.
        UserOnlineInfo user = Parsed<UserOnlineInfo>(Snac(0x03, 0x0B, Wire().Str8("1").U16(0).U16(c.count).Raw(c.items)));
        EXPECT_EQ(int(c.count), user.items.GetCount());
        unsigned short status = 0xEEEE;
        EXPECT_EQ(c.hasStatus, user.TryGetStatus(status));
        EXPECT_EQ(c.status, user.GetStatus());
    }
}

// What is kept of a contact comes from the network, so it is bounded and reduced to three kinds of
// items: 0xC, 0xD and 0x19.
TEST(UserInfo, AContactsItemKeepsTheItemsReadAgainCutToWhatAClientSends)
{
    // Each of the three is too long by a known amount: the block by the 11 bytes in front of its
    // zeros, the long capabilities by one of 16 bytes and the short ones by one of 2.
    const Bytes dc = Wire().Zeros(9).U16(8).Zeros(MaxKeptDcBlock);
    const Bytes caps(16 * (MaxKeptCapabilities + 1), 0x42);
    const Bytes shortCaps(2 * (MaxKeptCapabilities + 1), 0x13);
    struct Case {
        const char* name;
        Bytes items;
        Bytes kept;
    };
    // The result has a fixed order whatever the order received. Of two equal types the first wins,
    // and an empty item is kept as such, which is not the same as its being absent. Cutting
    // happens at the end and, for capabilities, between whole entries, so no half entry is left.
    const Case cases[] = {
        {"status, class and others go", Wire().Tlv(1, Wire().U16(0x50)).Tlv(6, Wire().U32(0)).Tlv(0xFF, Bytes()),
         Bytes()},
        {"the block and the capabilities stay, in that order",
         Wire().Tlv(0x19, Wire().U16(0x1349)).Tlv(0xD, Bytes(16, 1)).Tlv(0xC, Wire().Zeros(9).U16(8).Zeros(24)),
         Wire().Tlv(0xC, Wire().Zeros(9).U16(8).Zeros(24)).Tlv(0xD, Bytes(16, 1)).Tlv(0x19, Wire().U16(0x1349))},
        {"the first of each", Wire().Tlv(0xD, Bytes(16, 1)).Tlv(0xD, Bytes(16, 2)), Wire().Tlv(0xD, Bytes(16, 1))},
        {"an empty one stays empty", Wire().Tlv(0xD, Bytes()), Wire().Tlv(0xD, Bytes())},
        {"each cut to its bound", Wire().Tlv(0xC, dc).Tlv(0xD, caps).Tlv(0x19, shortCaps),
         Wire().Tlv(0xC, Bytes(dc.begin(), dc.begin() + MaxKeptDcBlock))
             .Tlv(0xD, Bytes(caps.begin(), caps.end() - 16))
             .Tlv(0x19, Bytes(shortCaps.begin(), shortCaps.end() - 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TlvChain items;
        items.Parse(c.items.data(), c.items.size());
        // The comparison is made on hexadecimal text so that a failure prints the bytes.
        EXPECT_EQ(ToHex(c.kept), ToHex(KeptUserInfo(items).Serialize()));
    }
}

TEST(UserInfo, SelfInfoReadsEveryItemAfterTheCount)
{
    // The count says 1 and two items follow. A reader that stopped at the count, as the one for
    // contacts does, would miss TLV 6 and find no status.
    SelfInfoReply self = Parsed<SelfInfoReply>(Snac(0x01, 0x0F, Wire().Str8("100200300").U16(0).U16(1)
                                                                    .Tlv(1, Wire().U16(0x50)).Tlv(6, Wire().U16(0x1000).U16(0x0100))));
    EXPECT_EQ(L"100200300", Text(self.uin));
    EXPECT_EQ(2, self.items.GetCount()) << "the count is not used";
    unsigned short status = 0;
    EXPECT_TRUE(self.TryGetStatus(status));
    EXPECT_EQ(0x0001, status);
}

TEST(IncomingMessage, ReadsItsHeaderAndSplitsTheTlvs)
{
    // The count of 2 is what separates the sender's items from the message's own. Both parts have
    // a TLV 6, one with data and one empty, so a split in the wrong place would show in the counts
    // below.
    Bytes frame = IncomingMessageFrame(1, "Some Body", Wire().Raw(PlainMessageTlv(0, Wire().Text("hi"))).Tlv(0x16, Wire().U32(1700000000)).Tlv(6, Bytes()),
                                       2, Wire().Tlv(1, Wire().U16(0x50)).Tlv(6, Wire().U32(0)));
    int read = 0;
    IncomingMessage message = Parsed<IncomingMessage>(frame, &read);
    EXPECT_EQ(int(frame.size()), read);
    EXPECT_EQ(0x11111111u, message.cookie1);
    EXPECT_EQ(0x22222222u, message.cookie2);
    EXPECT_EQ(1, message.channel);
    // The sender is stored in its normal form, lower case without blanks, so that it can be
    // compared with the names in the contact list.
    EXPECT_EQ(L"somebody", Text(message.sender));
    EXPECT_EQ(2, message.userInfo.GetCount());
    EXPECT_EQ(3, message.messageTlvs.GetCount());
    EXPECT_TRUE(message.HasTlv6());
    EXPECT_EQ(1700000000u, message.GetTime());
    EXPECT_EQ(L"hi", Text(message.GetText()));
    EXPECT_FALSE(message.IsXStatusQuery());
    EXPECT_EQ(0, message.messageSequence);
}

// Normalising removes blanks, so these senders have no name left. A message without a sender is
// rejected although its layout is right.
TEST(IncomingMessage, RejectsASenderThatNormalisesToNothing)
{
    for (const char* sender : {" ", "", "   "}) {
        SCOPED_TRACE(std::string("\"") + sender + "\"");
        int read = -1;
        IncomingMessage message = Parsed<IncomingMessage>(IncomingMessageFrame(1, sender, PlainMessageTlv(0, Wire().Text("hi"))), &read);
        EXPECT_EQ(0, read);
        // The headers take 16 bytes, the two cookies 8 and the channel 2, so the sender's length
        // byte is at 26.
        EXPECT_EQ(26u, message.failedAt) << "at the name";
    }
}

TEST(IncomingMessage, HasNoTimeWithoutAWholeTlv16)
{
    // Two bytes where four are needed give the same 0 as no item at all. A caller has to take 0 as
    // "no time" and not as a moment.
    EXPECT_EQ(0u, Parsed<IncomingMessage>(IncomingMessageFrame(1, "1", Wire().Tlv(0x16, Wire().U16(5)))).GetTime());
    EXPECT_EQ(0u, Parsed<IncomingMessage>(IncomingMessageFrame(1, "1", Bytes())).GetTime());
}

TEST(IncomingMessage, WithUserInfoThatRunsPastHasNoMessageTlvs)
{
    // Three items are promised and the frame has two, so the message's own TLV 6 is used up as
    // user information.
    IncomingMessage message = Parsed<IncomingMessage>(IncomingMessageFrame(1, "1", Wire().Tlv(6, Bytes()), 3, Wire().Tlv(1, Wire().U16(0x50))));
    EXPECT_EQ(2, message.userInfo.GetCount()) << "two of the three counted: the item after them is taken as the second";
    EXPECT_EQ(0, message.messageTlvs.GetCount());
}

TEST(XStatusReply, ReadsTitleAndDescriptionOfTheNotification)
{
    struct Case {
        const char* name;
        std::string notification;
        unsigned cookie2;
        int kind;
        std::wstring title, description;
    };
    // A title needs both its markers and something between them. If neither title nor description
    // is found, the reply is of no kind, though the frame is still read whole. The cookie is 0 in
    // some rows, which makes no difference once there is a notification. In the last row the bytes
    // D0 9F and D1 80 are the two characters 041F and 0440.
    const Case cases[] = {
        {"both", kNotice, 0x2222, XStatusReply::KindNotice, L"Coffee", L"a break"},
        {"title only", "&lt;title&gt;Coffee&lt;/title&gt;", 0x2222, XStatusReply::KindNotice, L"Coffee", L""},
        {"description only", "&lt;desc&gt;x&lt;/desc&gt;", 0, XStatusReply::KindNotice, L"", L"x"},
        {"nothing between the title markers", "&lt;title&gt;&lt;/title&gt;", 0x2222, XStatusReply::KindNone, L"", L""},
        {"no closing marker", "&lt;title&gt;Coffee", 0x2222, XStatusReply::KindNone, L"", L""},
        {"UTF-8", "&lt;title&gt;\xD0\x9F\xD1\x80&lt;/title&gt;", 0, XStatusReply::KindNotice, L"\x041F\x0440", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int read = 0;
        Bytes frame = XStatusReplyFrame("Some Body", c.notification, c.cookie2);
        XStatusReply reply = Parsed<XStatusReply>(frame, &read);
        EXPECT_EQ(int(frame.size()), read);
        EXPECT_EQ(L"somebody", Text(reply.sender));
        EXPECT_EQ(2, reply.channel);
        EXPECT_EQ(c.cookie2, reply.cookie2);
        EXPECT_EQ(c.kind, reply.kind);
        EXPECT_EQ(c.title, Text(reply.title));
        EXPECT_EQ(c.description, Text(reply.description));
    }
}

TEST(XStatusReply, TakesAsMuchNotificationAsTheFrameHolds)
{
    Bytes frame = XStatusReplyFrame("1", kNotice);
    // The notification's length says more than follows: what is there is read.
    size_t lengthAt = frame.size() - kNotice.size() - 4;
    // The byte belongs to the four-byte length in front of the text. With 0xFF in it the length is
    // at least 255, while 65 bytes follow.
    frame[lengthAt] = 0xFF;
    XStatusReply reply = Parsed<XStatusReply>(frame);
    EXPECT_EQ(L"Coffee", Text(reply.title));
    EXPECT_EQ(L"a break", Text(reply.description));
}

TEST(XStatusReply, ATextsAcknowledgementWithTheCookieMarksItDelivered)
{
    // A contact's client acknowledges a text with the text's own type (1) and the sender's cookie;
    // an answer of the plug-in type (0x1A) that ends with its text has no plug-in header, so no
    // notification function, and acknowledges the same way.
    auto acknowledging = [](unsigned type, unsigned cookie2) {
        // Builds an answer that ends right after its one-byte text. Only the type and the second
        // cookie vary, as they are what the cases below compare.
        Wire body;
        body.U32(7).U32(cookie2).U16(2).Str8("1").U16(3);
        // Two header blocks, each led by its length, low byte first. 1B 00 announces 27 bytes: 2 +
        // 16 + 9. The 0E 00 that follows announces 14: 2 + 12. The zero runs have to keep these
        // sums.
        body.Raw(Hex("1B 00 09 00")).Zeros(16).Raw(Hex("00 00 03 00 00 00 00 01 00 0E 00 01 00")).Zeros(12);
        // Eight bytes from the type to the text's length, and then the text, a single zero byte.
        body.U8(type).U8(0).U16LE(0).U16LE(1).U16LE(1).U8(0);
        return Snac(0x04, 0x0B, body);
    };
    struct Case {
        const char* name;
        Bytes frame;
        int kind;
    };
    // Here the cookie alone decides: 5 marks the text as delivered and 0 gives no kind, for either
    // type.
    const Case cases[] = {
        {"a text, with the cookie", acknowledging(0x01, 5), XStatusReply::KindPlugin4},
        {"a text, without it", acknowledging(0x01, 0), XStatusReply::KindNone},
        {"the plug-in type ending with its text, with the cookie", acknowledging(0x1A, 5), XStatusReply::KindPlugin4},
        {"the plug-in type ending with its text, without it", acknowledging(0x1A, 0), XStatusReply::KindNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XStatusReply reply = Parsed<XStatusReply>(c.frame);
        EXPECT_EQ(7u, reply.cookie1);
        EXPECT_EQ(c.kind, reply.kind);
        EXPECT_TRUE(reply.title.IsEmpty());
    }
}

TEST(XStatusReply, NamesThePluginOfOtherReplies)
{
    auto withPlugin = [](const std::string& plugin, unsigned function, unsigned cookie2) {
        Wire body;
        // The same start as an acknowledgement, but the frame goes on after the text with a header
        // that names a plug-in by 16 bytes and a function by number.
        body.U32(1).U32(cookie2).U16(2).Str8("1").U16(3);
        body.Raw(Hex("1B 00 09 00")).Zeros(16).Raw(Hex("00 00 01 00 00 00 00 01 02 0E 00 01 02")).Zeros(12);
        body.Raw(Hex("1A 00 00 00 00 00 01 00 00"));
        // The 79 counts what belongs to this header: 16 bytes of identifier, 2 of function, 4 for
        // the number 42, then 42 and 15 zeros. An identifier of another length would make the sum
        // wrong.
        body.U16LE(79).Raw(Hex(plugin)).U16LE(function).U32LE(42).Zeros(42 + 15).U32LE(4).U32LE(0);
        return Snac(0x04, 0x0B, body);
    };
    struct Case {
        const char* name;
        Bytes frame;
        int kind;
    };
    // The first plug-in gives 4 even without a cookie. The second gives 2, but a cookie takes
    // precedence and makes it 4. For an identifier and function the parser does not know, the
    // cookie is the only thing to go by: 4 with it, 0 without.
    const Case cases[] = {
        {"first plug-in", withPlugin("BE 6B 73 05 0F C2 10 4F A6 DE 4D B1 E3 56 4B 0E", 8, 0), 4},
        {"second plug-in, no cookie", withPlugin("81 1A 18 BC 0E 6C 18 47 A5 91 6F 18 DC C7 6F 1A", 8, 0), 2},
        {"second plug-in with a cookie", withPlugin("81 1A 18 BC 0E 6C 18 47 A5 91 6F 18 DC C7 6F 1A", 8, 5), 4},
        {"another function with a cookie", withPlugin("3B 60 B3 EF D8 2A 6C 45 A4 E0 9C 5A 5E 67 E8 65", 9, 5), 4},
        {"another function without a cookie", withPlugin("3B 60 B3 EF D8 2A 6C 45 A4 E0 9C 5A 5E 67 E8 65", 9, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int read = 0;
        XStatusReply reply = Parsed<XStatusReply>(c.frame, &read);
        // A reply of kind 0 is read whole too, so the caller tells an unknown plug-in from a
        // malformed frame by the count.
        EXPECT_EQ(int(c.frame.size()), read);
        EXPECT_EQ(c.kind, reply.kind);
    }
}

TEST(XStatusReply, StopsAtHeadersThatAreNotOurs)
{
    Wire body;
    // The lengths start like those of the other frames, but one of the sixteen bytes that are zero
    // there is 1 here. Only 18 of the 27 announced bytes follow, so going on would run past the
    // frame. The parser stops instead, keeps what it has and returns a positive count.
    body.U32(1).U32(2).U16(2).Str8("1").U16(3).U16LE(27).U16LE(9).Zeros(3).U8(1).Zeros(12);
    int read = 0;
    XStatusReply reply = Parsed<XStatusReply>(Snac(0x04, 0x0B, body), &read);
    EXPECT_GT(read, 0);
    EXPECT_EQ(0, reply.kind);
    EXPECT_EQ(L"1", Text(reply.sender));

    // On another channel nothing follows the reason.
    Bytes other = Snac(0x04, 0x0B, Wire().U32(1).U32(2).U16(1).Str8("1").U16(3));
    // The count comes back through a pointer, so a lambda turns the call into a value. On channel
    // 1 the frame ends with the reason and is read whole.
    EXPECT_EQ(int(other.size()), [&] { int r = 0; Parsed<XStatusReply>(other, &r); return r; }());
}

TEST(ListRoster, ReadsItemsAndTheTimeOfTheLastFrame)
{
    // Without flags the frame is the last one, and the time is read from its final four bytes.
    ListRoster last = Parsed<ListRoster>(Roster(0));
    ASSERT_EQ(2u, last.items.size());
    EXPECT_EQ(L"Bob", Text(last.items[0].name));
    EXPECT_EQ(1, last.items[0].groupId);
    EXPECT_EQ(2, last.items[0].itemId);
    EXPECT_EQ(0, last.items[0].itemType);
    // The assertion guards the index in the next line. The attribute is the single one of nine
    // bytes that the roster builder writes.
    ASSERT_EQ(1, last.items[0].attributes.GetCount());
    EXPECT_EQ(0x0131, last.items[0].attributes[0].GetType());
    EXPECT_TRUE(last.last);
    EXPECT_EQ(1700000000u, last.lastChange);

    ListRoster more = Parsed<ListRoster>(Roster(1));
    EXPECT_EQ(2u, more.items.size());
    EXPECT_FALSE(more.last);
    EXPECT_EQ(0u, more.lastChange) << "with flags bit 0 no time is read";
}

TEST(ListReplies, ReadAcknowledgementAndAuthorisationNotices)
{
    // Two results are sent and the first is the one reported. The second does not make the frame
    // fail.
    EXPECT_EQ(0x000E, Parsed<ListAck>(Snac(0x13, 0x0E, Wire().U16(0x000E).U16(0))).result);

    AuthRequestNotice request = Parsed<AuthRequestNotice>(Snac(0x13, 0x19, Wire().Str8("123").Str16("\xD0\x9F\xD1\x80")));
    EXPECT_EQ(L"123", Text(request.uin));
    EXPECT_EQ(L"\x041F\x0440", Text(request.text));

    AuthReplyNotice granted = Parsed<AuthReplyNotice>(Snac(0x13, 0x1B, Wire().Str8("123").U8(1).Str16("ok")));
    EXPECT_TRUE(granted.granted);
    EXPECT_EQ(L"ok", Text(granted.reason));
    // The answer is one byte: 1 grants and 0 refuses. An empty reason is accepted.
    EXPECT_FALSE(Parsed<AuthReplyNotice>(Snac(0x13, 0x1B, Wire().Str8("123").U8(0).Str16(""))).granted);

    // A screen name comes as its owner spells it; the list holds it normalised, as messages do.
    EXPECT_EQ(L"alicesmith", Text(Parsed<AuthRequestNotice>(Snac(0x13, 0x19, Wire().Str8("Alice Smith").Str16(""))).uin));
    EXPECT_EQ(L"alicesmith",
              Text(Parsed<AuthReplyNotice>(Snac(0x13, 0x1B, Wire().Str8("Alice Smith").U8(1).Str16(""))).uin));
}

// Feeds frames made by the command writers to the readers, so that a change of layout on one side
// alone is noticed.
TEST(CommandsReadBack, ThroughTheRepliesOfTheSameLayout)
{
    AuthRequestNotice request = Parsed<AuthRequestNotice>(AuthRequest(1, 2, CZELString(L"200300400"), CZELString(L"\x041F\x0440 please")));
    EXPECT_EQ(L"200300400", Text(request.uin));
    EXPECT_EQ(L"\x041F\x0440 please", Text(request.text));

    // Both answers are tried, since a writer that ignored its argument would pass with one. The
    // command takes no reason, so the reader must find an empty one.
    for (bool accept : {true, false}) {
        AuthReplyNotice reply = Parsed<AuthReplyNotice>(AuthReply(1, 2, CZELString(L"200300400"), accept));
        EXPECT_EQ(L"200300400", Text(reply.uin));
        EXPECT_EQ(accept, reply.granted);
        EXPECT_TRUE(reply.reason.IsEmpty());
    }

    // The status change's TLV 6 carries the code the user-information reader finds.
    Bytes status = SetStatusRequest(1, 2, 0x1000, 0x0100);
    TlvChain items;
    // The items start after the 16 bytes of the two headers. The chain reader knows no frames and
    // would otherwise take the header bytes for items.
    items.Parse(status.data() + 16, status.size() - 16);
    unsigned short code = 0;
    EXPECT_TRUE(StatusCodeOf(items, code));
    // The code is written low byte first, as 00 01, and read the same way. With the orders mixed
    // up the result would be 0x0001.
    EXPECT_EQ(0x0100, code);

    // A list edit's item, wrapped in a list frame, reads back as the same item.
    ListItem item;
    item.name = CZELString(L"\x041F\x0440");
    item.groupId = 3;
    item.itemId = 0x44;
    item.itemType = 0x0E;
    // An attribute without data, made from a null pointer and length 0. It must come back as an
    // item of its own and not vanish.
    item.attributes.Add(Tlv(0x0066, (unsigned short)0, nullptr));
    item.attributes.Add(Tlv(0x0131, (unsigned short)2, reinterpret_cast<const unsigned char*>("Pr")));
    Bytes edit = ListAddItem(1, 2, item);
    // The edit's body after its 16 header bytes is one bare item. Around it go what a roster frame
    // needs: the leading byte, a count of 1 and, as no flag says that more follows, a closing
    // time.
    ListRoster roster = Parsed<ListRoster>(Snac(0x13, 0x06, Wire().U8(0).U16(1).Raw(Bytes(edit.begin() + 16, edit.end())).U32(7)));
    ASSERT_EQ(1u, roster.items.size());
    const ListItem& back = roster.items[0];
    EXPECT_EQ(L"\x041F\x0440", Text(back.name));
    EXPECT_EQ(3, back.groupId);
    EXPECT_EQ(0x44, back.itemId);
    EXPECT_EQ(0x0E, back.itemType);
    // Comparing the serialised attributes covers types, lengths, data and order at once, the empty
    // one included.
    EXPECT_EQ(item.attributes.Serialize(), back.attributes.Serialize());
}
