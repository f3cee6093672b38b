// The one entry point through which hostile bytes reach every parser of the codec.
#include "WexTestSupport.h"

#include "Wex/proto/CapabilityTable.h"
#include "Wex/proto/FlapFramer.h"
#include "Wex/proto/IncomingMessage.h"
#include "Wex/proto/ListReplies.h"
#include "Wex/proto/MessageCommands.h"
#include "Wex/proto/MessageText.h"
#include "Wex/proto/MetaReplies.h"
#include "Wex/proto/OfflineText.h"
#include "Wex/proto/ServerList.h"
#include "Wex/proto/ServiceReplies.h"
#include "Wex/proto/SignOnReplies.h"
#include "Wex/proto/UserInfo.h"
#include "Wex/proto/XStatusReply.h"
#include "Wex/proto/XStatusTable.h"

#include <algorithm>

namespace WexTest {

namespace {

// Keeps results alive so that the reads are not optimised away.
volatile size_t sink;

// False when a parser says it read past the frame's extent (its header's length, or the bytes
// given when that is less).
bool ParseFrame(const unsigned char* frame, size_t size)
{
    using namespace Wex;
    // The bound starts as the buffer size and shrinks only when the header unpacks and tells of a
    // smaller frame. With 40 bytes given and a header that claims 10 data bytes, the six header
    // bytes and those 10 make the extent 16, and a parser that reports 17 fails the check.
    size_t extent = size;
    FlapPacket flap;
    if (UnpackFlap(frame, size, flap)) extent = std::min(extent, flap.FrameSize());
    bool inside = true;
    // Checks one parser's count against the extent and hands it on for the sum. Zero, a rejected
    // frame, passes. A negative count clears the flag before its cast turns it into a huge number.
    // Once cleared, the flag stays cleared whatever later parsers report.
    auto read = [&](int count) {
        inside = inside && count >= 0 && size_t(count) <= extent;
        return size_t(count);
    };
    // The sum has no meaning of its own. It only ties each result to the final store, and as an
    // unsigned number it may wrap.
    size_t seen = 0;
    SnacPacket snac;
    seen += read(UnpackSnac(frame, size, snac));
    TlvChain chain;
    // The chain takes the bytes from the very first one, header included, and knows nothing of
    // frames. Its count is therefore held to the buffer size and not to the extent.
    size_t chained = chain.Parse(frame, size);
    inside = inside && chained <= size;
    seen += chained;

    ServerHello hello;
    seen += read(hello.Unpack(frame, size));
    CloseFrame close;
    // The getters are called whether or not Unpack accepted the frame, here and below, so a reply
    // must stay readable after it stopped halfway.
    seen += read(close.Unpack(frame, size)) + close.ErrorCode() + close.Reason() + size_t(close.CloseTextId());
    AuthKeyReply key;
    seen += read(key.Unpack(frame, size)) + key.key.size();
    LoginReply login;
    seen += read(login.Unpack(frame, size)) + size_t(login.port) + size_t(login.ErrorTextId());

    ServerFamiliesReply families;
    seen += read(families.Unpack(frame, size));
    FamilyVersionsReply versions;
    seen += read(versions.Unpack(frame, size));
    RateInfoReply rates;
    seen += read(rates.Unpack(frame, size)) + rates.GroupClassIds().size();

    unsigned short status = 0;
    SelfInfoReply self;
    seen += read(self.Unpack(frame, size)) + self.TryGetStatus(status);
    UserOnlineInfo user;
    seen += read(user.Unpack(frame, size)) + user.GetStatus() + user.TryGetStatus(status);
    // What the account keeps of it for a contact, and reads of that again.
    ServerListItem contact;
    contact.UserInfo = KeptUserInfo(user.items);
    seen += size_t(contact.UserInfo.GetCount()) + GetDcProtocolVersion(contact);
    // What a contact's icons read of the user information.
    static const CapabilityTable capabilities;
    // The capability table is static, so it is built on the first call and shared by later ones.
    seen += size_t(FindXStatus(user.items)) + ParseCapabilities(capabilities, user.items).size() +
            size_t(DetectClient(capabilities, user.items));

    IncomingMessage message;
    seen += read(message.Unpack(frame, size));
    seen += message.IsXStatusQuery() + size_t(message.GetText().GetLength()) + message.GetTime() + message.HasTlv6();
    // The time is what the frame carried, so the formatting must cope with any number found there.
    seen += size_t(OfflineMessageText(CZELString(L"Offline"), time_t(message.GetTime()), message.GetText()).GetLength());
    // The channel is forced instead of taken from the message, so that the decoding for 1, 2 and 4
    // runs over the same TLVs whatever the frame says.
    for (unsigned short channel : {1, 2, 4})
        seen += size_t(DecodeMessageText(channel, message.messageTlvs, message.sender).GetLength());
    CZELString title, description;
    seen += DecodeXStatusNotice(2, message.messageTlvs, title, description) + size_t(title.GetLength()) +
            size_t(description.GetLength());
    TypingNotice typing;
    seen += read(typing.Unpack(frame, size)) + size_t(typing.uin.GetLength());
    XStatusReply xstatus;
    seen += read(xstatus.Unpack(frame, size)) + size_t(xstatus.title.GetLength());

    ListRoster roster;
    seen += read(roster.Unpack(frame, size)) + roster.items.size();
    // The roster's own parser leaves the attributes undecoded as far as this test sees. Turning
    // each item into a list item and asking for its alias makes something read them.
    for (const ListItem& item : roster.items) seen += size_t(ServerListItem(item).Alias().GetLength());
    ListAck ack;
    seen += read(ack.Unpack(frame, size));
    AuthRequestNotice request;
    seen += read(request.Unpack(frame, size));
    AuthReplyNotice reply;
    seen += read(reply.Unpack(frame, size));

    MetaInfoReply info;
    seen += read(info.Unpack(frame, size));
    MetaBasicInfoReply basic;
    seen += read(basic.Unpack(frame, size)) + size_t(basic.homeZip.GetLength());
    MetaWorkInfoReply work;
    seen += read(work.Unpack(frame, size)) + size_t(work.zip.GetLength());
    MetaMoreInfoReply more;
    seen += read(more.Unpack(frame, size));
    MetaAboutReply about;
    seen += read(about.Unpack(frame, size)) + size_t(about.about.GetLength());
    MetaInterestsReply interests;
    seen += read(interests.Unpack(frame, size)) + size_t(interests.Entries());
    OfflineMessage offline;
    seen += read(offline.Unpack(frame, size)) + size_t(offline.text.GetLength());
    // The date fields go to the conversion as the reply holds them, with no range check in
    // between.
    seen += size_t(offline.SenderText().GetLength()) +
            size_t(OfflineMessageText(CZELString(L"Offline"), UniversalTimeOf(offline.year, offline.month, offline.day,
                                                                               offline.hour, offline.minute),
                                      offline.text)
                       .GetLength());
    MetaReply meta;
    seen += read(meta.Unpack(frame, size));
    MetaInfoKind kind;
    seen += read(kind.Unpack(frame, size));
    SearchReply search;
    seen += read(search.Unpack(frame, size)) + size_t(search.record.nick.GetLength());
    sink = seen;
    return inside;
}

} // namespace

// Runs the bytes twice, first as a single frame and then as a stream that the framer cuts up. The
// result is false if a parser or the framer reported more bytes than it had.
bool ParseEveryWay(const unsigned char* bytes, size_t size)
{
    // This pass does not depend on the framer, so the parsers also see bytes from which it would
    // never make a frame. It runs for empty input too, where the loop below does not.
    bool inside = ParseFrame(bytes, size);
    Wex::FlapFramer framer;
    // Each round feeds what is left, so the loop ends only if Feed takes at least one byte or the
    // framer breaks. A frame still incomplete when the bytes run out is not parsed here.
    while (size > 0) {
        size_t used = framer.Feed(bytes, size);
        inside = inside && used <= size;
        // This must come before the two updates: with more used than given, the size would wrap
        // round and the pointer would leave the buffer.
        if (used > size) break;
        bytes += used;
        size -= used;
        if (framer.IsBroken()) break;
        // The parse stands on the left of the && so that it still runs after an earlier failure.
        // The other way round, a false flag would skip the remaining frames.
        if (framer.HasFrame()) inside = ParseFrame(framer.Frame(), framer.FrameSize()) && inside;
    }
    return inside;
}

} // namespace WexTest
