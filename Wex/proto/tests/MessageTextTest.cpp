// The texts of incoming messages on each channel, their HTML treatment, and lengths that lie.
#include "Wex/proto/IncomingMessage.h"
#include "Wex/proto/MessageText.h"

#include "WexTestSupport.h"

#include "ZELCommon/tests/GuardedBytes.h"

#include <gtest/gtest.h>

using namespace WexTest;
using namespace Wex;

namespace {

// Feeds hand-built message TLVs to IncomingMessage and compares the text it reports. Most tests
// are tables of TextCase rows run by CheckTexts, which calls Message to wrap the TLVs in a frame,
// unpack it and hand back the result. The channel decides which TLV is read and how: TLV 2 on
// channel 1, TLV 5 on channels 2 and 4. A wrong length inside a TLV does not reject the frame in
// these rows; Unpack still succeeds and the text is empty or cut back. The last two tests look at
// x-status notices and queries, which share the channel-2 layout but yield no text.
const char kUtf8Capability[] = "{0946134E-4C7F-11D1-8222-444553540000}";
// A well-formed capability that is not the UTF-8 one, used to show that the mere presence of one
// does not switch the decoding.
const char kRtfCapability[] = "{97B12751-243C-4334-AD22-D6ABF73F1492}";

// The frame's buffer ends with this function while the callers go on reading the message, so
// IncomingMessage has to own what it unpacked.
IncomingMessage Message(unsigned channel, const std::string& sender, const Bytes& tlvs)
{
    GuardedBytes frame(IncomingMessageFrame(channel, sender, tlvs));
    IncomingMessage message;
    // EXPECT rather than ASSERT, because a fatal assertion of googletest cannot be used in a
    // function that returns a value. After a failure the message is still returned and the
    // caller's comparison runs too.
    EXPECT_GT(message.Unpack(frame.data(), frame.size()), 0);
    return message;
}

struct TextCase {
    const char* name;
    unsigned channel;
    std::string sender;
    Bytes tlvs;
    std::wstring text;
};

// A mismatch does not stop the loop, so one run reports every wrong row, each under its name.
void CheckTexts(const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, Text(Message(c.channel, c.sender, c.tlvs).GetText()));
    }
}

Bytes Ascii(const std::string& text)
{
    return Wire().Text(text);
}

// Character set 0 is code page 1251, where ASCII markup keeps its byte values, so these rows test
// the HTML treatment alone.
Bytes Html(const std::string& text)
{
    return PlainMessageTlv(0, Ascii(text));
}

} // namespace

TEST(MessageText, ChannelOneDecodesByCharacterSet)
{
    // Sets 0 and 3 take one byte a letter, the others two bytes, high byte first: CF F0 under set
    // 3 and 04 1F 04 40 under set 2 give the same two letters. With three bytes, 04 1F 04, the
    // third has no partner and one letter remains. A missing TLV 2 reads like an empty text.
    CheckTexts({
        {"code page 1251", 1, "1", PlainMessageTlv(0, Hex("CF F0 E8 E2 E5 F2")), L"\x041F\x0440\x0438\x0432\x0435\x0442"},
        {"set 3 is code page 1251 too", 1, "1", PlainMessageTlv(3, Hex("CF F0")), L"\x041F\x0440"},
        {"UTF-16 big-endian", 1, "1", PlainMessageTlv(2, Hex("04 1F 04 40")), L"\x041F\x0440"},
        {"any other set is UTF-16", 1, "1", PlainMessageTlv(0xFFFF, Hex("00 68 00 69")), L"hi"},
        {"an odd last byte is left out", 1, "1", PlainMessageTlv(2, Hex("04 1F 04")), L"\x041F"},
        {"an empty text", 1, "1", PlainMessageTlv(0, Bytes()), L""},
        {"no TLV 2", 1, "1", Wire().Tlv(6, Bytes()), L""},
    });
}

TEST(MessageText, ChannelOneLengthsThatLieGiveNoText)
{
    // Builds TLV 2 from raw fragments, since the lengths inside must be wrong while the TLV's own
    // length stays right.
    auto fragments = [](const Bytes& bytes) { return Wire().Tlv(0x0002, bytes).Get(); };
    // The text fragment's length covers four bytes of character set before the letters, so 3
    // cannot hold even those. A length of 9 promises five letters where two follow, and the result
    // is no text rather than the two.
    CheckTexts({
        {"text length below 4", 1, "1", fragments(Hex("05 01 00 01 01  01 01 00 03 00 00 00")), L""},
        {"text longer than the TLV", 1, "1", fragments(Hex("05 01 00 01 01  01 01 00 09 00 00 00 00 41 42")), L""},
        {"capabilities longer than the TLV", 1, "1", fragments(Hex("05 01 FF FF 01")), L""},
        {"text fragment cut in its header", 1, "1", fragments(Hex("05 01 00 01 01  01 01 00 08 00")), L""},
    });
}

TEST(MessageText, ChannelOneHtmlBecomesPlainText)
{
    // A sender with letters has tags and entities treated in any case, a numeric one just when the
    // text opens with the HTML and BODY wrapper. A tag runs from < to the next >, so in "a < b
    // <i>" everything from the first < is removed and "a " is left. The names br and hr count in
    // any case but must stand alone: <br/> and <BR class=x> vanish without a line end.
    CheckTexts({
        // Each entity is replaced once: a sender's literal "&lt;" (written &amp;lt;) stays "&lt;".
        {"wrapped, numeric sender", 1, "100200300", Html("<HTML><BODY dir=\"ltr\">a&amp;lt;b<br>c</BODY></HTML>"), L"a&lt;b\r\nc"},
        {"the wrapper in any case", 1, "100200300", Html("<html><body>x&lt;y</body></html>"), L"x<y"},
        {"numeric sender, not wrapped: no HTML", 1, "100200300", Html("5 > 3 &amp; <b>"), L"5 > 3 &amp; <b>"},
        {"letter sender, nothing to treat", 1, "Some Body", Html("5 > 3"), L"5 > 3"},
        {"letter sender, tags and entities", 1, "nick", Html("<b>bold</b> &quot;x&quot; &gt;"), L"bold \"x\" >"},
        {"letter sender, not wrapped, nothing cut", 1, "nick", Html("a longer line > here"), L"a longer line > here"},
        {"letter sender, wrapped", 1, "nick", Html("<HTML><BODY><FONT>Hi</FONT><BR>there</BODY></HTML>"), L"Hi\r\nthere"},
        {"only br and hr as they are become line ends", 1, "nick", Html("a<hr>b<br/>c<BR class=x>d<Hr>e"), L"a\r\nbcd\r\ne"},
        {"a < with no > after it stays", 1, "nick", Html("a < b <i>"), L"a "},
        {"a lone <", 1, "nick", Html("a < b"), L"a < b"},
        {"opening with no > after it: unchanged", 1, "nick", Html("<HTML><BODY"), L"<HTML><BODY"},
        {"opening without the closing", 1, "nick", Html("<HTML><BODY>text &amp; more"), L"text & more"},
        {"entities are case-sensitive", 1, "nick", Html("&AMP; &amp;quot;"), L"&AMP; &quot;"},
        {"an unknown entity stays", 1, "nick", Html("&nbsp;&"), L"&nbsp;&"},
    });
}

TEST(MessageText, ChannelTwoDecodesPlainTexts)
{
    // Written by hand to have a text length of 0, which leaves out even the closing zero. An
    // ordinary empty text has length 1. The capability after it is valid, so the empty result
    // comes from the length.
    Bytes longForm = Wire().U8(1).U8(0).U16LE(0).U16LE(4).U16LE(0).U32LE(0).U32LE(0xFFFFFF).U32LE(38).Text(kUtf8Capability);
    // The length m counts the closing zero, hence 6 for "hello". UTF-8 is chosen by its own
    // capability; with none, or with another, the bytes are read as code page 1251.
    CheckTexts({
        {"UTF-8 by its capability", 2, "1", RendezvousTlv(RendezvousPlainText(Hex("D0 9F D1 80 D0 B8"), kUtf8Capability)),
         L"\x041F\x0440\x0438"},
        {"m = 6: the first five bytes", 2, "1", RendezvousTlv(RendezvousPlainText(Ascii("hello"), kUtf8Capability)), L"hello"},
        {"no capability: code page 1251 to the zero", 2, "1", RendezvousTlv(RendezvousPlainText(Hex("CF F0"), "")), L"\x041F\x0440"},
        {"another capability: code page 1251", 2, "1", RendezvousTlv(RendezvousPlainText(Hex("CF F0"), kRtfCapability)), L"\x041F\x0440"},
        {"m = 0", 2, "1", RendezvousTlv(longForm), L""},
        // Its texts are the notice's own, never the message's.
        {"an x-status notification is no text", 2, "1",
         RendezvousTlv(RendezvousXStatus("&lt;title&gt;Coffee&lt;/title&gt;&lt;desc&gt; break&lt;/desc&gt;")), L""},
        {"nor one with a title alone", 2, "1", RendezvousTlv(RendezvousXStatus("&lt;title&gt;Coffee&lt;/title&gt;")), L""},
        {"another message type", 2, "1", RendezvousTlv(Wire().U8(2).U8(0).U16LE(0).U16LE(0).U16LE(1).U8(0)), L""},
    });
}

TEST(MessageText, ChannelTwoLengthsThatLieGiveNoText)
{
    // The row without a relay capability differs from these bytes in one place, 4E for 49 in the
    // fourth byte, so the comparison has to cover the value and not just its presence.
    Bytes relay = Hex("09 46 13 49 4C 7F 11 D1 82 22 44 45 53 54 00 00");
    // Lets a row choose the capability and the data separately. The zero word marks a request and
    // the two numbers after it are the cookie.
    auto extension = [&](const Bytes& capability, const Bytes& data) {
        return Wire().Tlv(0x0005, Wire().U16(0).U32(1).U32(2).Raw(capability).Tlv(0x2711, data)).Get();
    };
    Bytes text = RendezvousPlainText(Ascii("hello"), kUtf8Capability);
    // Two heads whose lengths are right, 27 and 14, taking 45 bytes with the length words. Rows
    // that use them get past the heads and fail further on.
    Bytes headers = Wire().U16LE(27).Zeros(27).U16LE(14).Zeros(14);
    // The rows go inwards: first head, second head, text length, capability length. The last of
    // these is the exception to the empty result, since by then the text is already delimited:
    // "hi" is kept and the capability ignored.
    CheckTexts({
        {"h1 past the data", 2, "1", extension(relay, Wire().U16LE(0xFFFF).Zeros(60)), L""},
        {"h2 past the data", 2, "1", extension(relay, Wire().U16LE(27).Zeros(27).U16LE(0xFFFF).Zeros(30)), L""},
        {"m past the data", 2, "1", extension(relay, Wire().Raw(headers).U8(1).U8(0).U16LE(0).U16LE(0).U16LE(900).Text("hello")), L""},
        {"capability length past the data", 2, "1",
         extension(relay, Wire().Raw(headers).U8(1).U8(0).U16LE(0).U16LE(0).U16LE(3).Text("hi").U8(0).U32LE(0).U32LE(0).U32LE(0xFFFFFFFF).Text(kUtf8Capability)),
         L"hi"},
        {"no relay capability", 2, "1", extension(Hex("09 46 13 4E 4C 7F 11 D1 82 22 44 45 53 54 00 00"), Wire().Raw(headers).Raw(text)), L""},
        {"extension too short for its capability", 2, "1", Wire().Tlv(0x0005, Wire().U16(0).U32(1).U32(2).Raw(Hex("09 46 13 49"))), L""},
        {"no message data", 2, "1", Wire().Tlv(0x0005, Wire().U16(0).U32(1).U32(2).Raw(relay).Tlv(0x000A, Wire().U16(1))), L""},
        {"x-status without its plug-in header", 2, "1", RendezvousTlv(Wire().U8(0x1A).U8(0).U16LE(0).U16LE(1).U16LE(1).U8(0).Zeros(24).Text("title&gt;x&lt;/title")), L""},
        {"x-status cut inside its plug-in header", 2, "1",
         RendezvousTlv(Wire().U8(0x1A).U8(0).U16LE(0).U16LE(1).U16LE(1).U8(0).Raw(Hex("4F 00 3B 60 B3 EF"))), L""},
    });
}

TEST(MessageText, ChannelFourReadsTheServersText)
{
    // The value starts with four bytes and two single bytes; the 16-bit text length comes after
    // those, at offset 6.
    auto server = [](const Bytes& value) { return Wire().Tlv(0x0005, value).Get(); };
    // The text ends at its zero or at its length, whichever comes first: "Hello" has length 6 with
    // the zero, "Hi" length 2 without. A length past the TLV gives nothing instead of what is
    // there.
    CheckTexts({
        {"a text to its zero", 4, "1", server(Wire().U32LE(1).U8(1).U8(0).U16LE(6).Text("Hello").U8(0)), L"Hello"},
        {"a text without its zero", 4, "1", server(Wire().U32LE(1).U8(1).U8(0).U16LE(2).Text("Hi")), L"Hi"},
        {"code page 1251", 4, "1", server(Wire().U32LE(1).U8(1).U8(0).U16LE(2).Raw(Hex("CF F0"))), L"\x041F\x0440"},
        {"length past the TLV", 4, "1", server(Wire().U32LE(1).U8(1).U8(0).U16LE(0xFFFF).Text("Hello")), L""},
        {"TLV too short for the length", 4, "1", server(Wire().U32LE(1).U8(1).U8(0)), L""},
        {"no TLV 5", 4, "1", Wire().Tlv(6, Bytes()), L""},
        {"another channel", 3, "1", server(Wire().U32LE(1).U8(1).U8(0).U16LE(2).Text("Hi")), L""},
    });
}

// The one reading of an x-status notice: its title and description, apart from any text.
TEST(MessageText, XStatusNoticeGivesItsTitleAndDescription)
{
    // The row with a plain text contains the same title markup, yet is no notice: the message type
    // decides, not the words in it.
    const struct {
        const char* name;
        unsigned channel;
        Bytes tlvs;
        bool notice;
        std::wstring title, description;
    } cases[] = {
        {"both", 2, RendezvousTlv(RendezvousXStatus("&lt;title&gt;Coffee&lt;/title&gt;&lt;desc&gt; break&lt;/desc&gt;")),
         true, L"Coffee", L" break"},
        {"a title alone", 2, RendezvousTlv(RendezvousXStatus("&lt;title&gt;Coffee&lt;/title&gt;")), true, L"Coffee", L""},
        {"code page 1251", 2, RendezvousTlv(RendezvousXStatus("&lt;desc&gt;\xCF\xF0&lt;/desc&gt;")), true, L"",
         L"\x041F\x0440"},
        {"a question has neither", 2, RendezvousTlv(RendezvousXStatus("<N><QUERY>&lt;Q&gt;</QUERY></N>")), false, L"", L""},
        {"a plain text", 2, RendezvousTlv(RendezvousPlainText(Ascii("&lt;title&gt;x&lt;/title&gt;"), "")), false, L"", L""},
        {"on channel 1", 1, RendezvousTlv(RendezvousXStatus("&lt;title&gt;Coffee&lt;/title&gt;")), false, L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IncomingMessage message = Message(c.channel, "1", c.tlvs);
        // Filled beforehand to show that both are overwritten. Rows that are no notice still
        // expect empty texts, so the function must clear its outputs even when it returns false.
        CZELString title(L"left"), description(L"left");
        EXPECT_EQ(c.notice, DecodeXStatusNotice(message.channel, message.messageTlvs, title, description));
        EXPECT_EQ(c.title, Text(title));
        EXPECT_EQ(c.description, Text(description));
    }
}

TEST(MessageText, XStatusQueryIsRecognisedAndItsSequenceKept)
{
    // The markup with QUERY is what makes this a question; the notices of the test above have the
    // same message type and channel-2 data.
    IncomingMessage query = Message(2, "1", RendezvousTlv(RendezvousXStatus("<N><QUERY>&lt;Q&gt;</QUERY></N>"), 0x0102));
    EXPECT_TRUE(query.IsXStatusQuery());
    // The sequence is written low byte first and read back as it lies: the acknowledgement writes it
    // the same way round, so the peer gets its own bytes back.
    EXPECT_EQ(0x0201, query.messageSequence);

    IncomingMessage text = Message(2, "1", RendezvousTlv(RendezvousPlainText(Ascii("hi"), kUtf8Capability), 0x0304));
    EXPECT_FALSE(text.IsXStatusQuery());
    EXPECT_EQ(0x0403, text.messageSequence) << "kept for the acknowledgement of a text";

    IncomingMessage plain = Message(1, "1", PlainMessageTlv(0, Ascii("hi")));
    EXPECT_FALSE(plain.IsXStatusQuery());
    // Channel 1 has no rendezvous data, so the sequence stays at 0.
    EXPECT_EQ(0, plain.messageSequence);

    IncomingMessage onChannel1 = Message(1, "1", RendezvousTlv(RendezvousXStatus("x")));
    EXPECT_FALSE(onChannel1.IsXStatusQuery()) << "only on channel 2";

    // The final argument sets the word that opens the extension, 0 for a request. With 1 the same
    // query is not recognised, so nothing should answer it.
    IncomingMessage cancel = Message(2, "1", RendezvousTlv(RendezvousXStatus("<N><QUERY>&lt;Q&gt;</QUERY></N>"), 0x0102, 1));
    EXPECT_FALSE(cancel.IsXStatusQuery()) << "only in a request block";
}
