// Each network end to end in the real program, as a user meets it: the program starts with an account
// stored by an earlier run and signs on by itself; a contact comes online and shows so in the list (on
// Dax his details, chosen from his menu there, show at once and take the directory's answer); a
// message with Cyrillic and non-BMP text arrives (on Dax a long one, more than its bubble can show),
// its bubble's "Open" opens the chat, and the text is in the contact's history file; the user's
// answer, typed into the chat, reaches the server; the user quits. Started again, the program signs
// on again; the server then goes away, and at the next start the account still has the status the
// user chose, not the one the network forced.
//
// A long conversation on each network (texts of every kind both ways, more than a screen holds)
// is read back in the chat with the user's keys, and the history then holds each message once, in
// order, with its direction. The three networks at once in one program keep their conversations
// apart: each answer reaches its own network alone, each history holds its own contact's messages.
//
// Each side is the real one where one exists: the program and its plug-ins, ejabberd with a slixmpp
// client as the other user; the Wex and Dax servers are the project's fakes, as no server of those
// networks runs here. Nothing stands in between that could fill in what the real modules leave out.

// Winsock's header, which the Dax host's brings, must come before windows.h.
#include <winsock2.h>

#include "EndToEnd/tests/ZelProcess.h"

#include "Dax/DaxGuids.h"
#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/MrimRequests.h"
#include "Dax/proto/MrimPacket.h"
#include "Dax/tests/DaxHost.h"
#include "Jabber/account/AccountKinds.h"
#include "Wex/proto/Flap.h"
#include "Wex/proto/tests/WexContactsFixture.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/contactlist/AntiSpam.h"
#include "Zel/net/tests/LinuxPeer.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "ZELCommon/ZELCommonResources.h"
#include "ZELCommon/tests/UnixHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace EndToEnd;

namespace {

// Cyrillic, and two characters beyond the basic plane (a face and a musical clef).
const std::wstring kIncoming = L"\x041f\x0440\x0438\x0432\x0435\x0442,\x043c\x0438\x0440!\xD83D\xDE00\xD834\xDD1E";
// More lines than a bubble on the screen holds: the bubble shows what fits, its keys in reach.
std::wstring LongIncoming()
{
    std::wstring text = kIncoming;
    for (int i = 0; i < 600; ++i) text += L" \x0441\x043b\x043e\x0432\x043e";
    return text;
}
const std::wstring kOutgoing = L"\x0417\x0434\x0440\x0430\x0432\x0441\x0442\x0432\x0443\x0439\xD83C\xDF89";

// The default colour scheme's name colours of contacts online and offline, as pixels.
uint32_t OnlineNameColour()
{
    return TestSupport::Rgb(ColorScheme::Defaults[6]);
}
uint32_t OfflineNameColour()
{
    return TestSupport::Rgb(ColorScheme::Defaults[7]);
}

std::string Utf16Be(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out += {char(unsigned(c) >> 8), char(c & 0xFF)};
    return out;
}
std::string Utf16Le(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out += {char(c & 0xFF), char(unsigned(c) >> 8)};
    return out;
}
bool Holds(const std::vector<unsigned char>& bytes, const std::string& part)
{
    return std::string(bytes.begin(), bytes.end()).find(part) != std::string::npos;
}

// What the three networks' runs share: the program, its windows and its files.
class EndToEndRun {
public:
    explicit EndToEndRun(const std::wstring& name) : program(name) {}

    // Lays the program out with its account stored as an earlier run left it, online.
    void Prepare(StoredAccount account) { Prepare(std::vector<StoredAccount>{std::move(account)}); }
    // The same with several accounts; the first one's status is the one QuitKeepingTheChosenStatus reads.
    void Prepare(std::vector<StoredAccount> accounts)
    {
        ASSERT_TRUE(program.LayOut()) << program.Failure();
        const unsigned char online = 2;
        for (StoredAccount& account : accounts) Put(account.values, L"Status").WriteByte(online);
        protocol = accounts.front().protocol;
        ASSERT_TRUE(program.StoreSettings(accounts)) << program.Failure();
    }

    void Start() { ASSERT_TRUE(program.Start()) << program.Failure(); }

    // The list as the user sees it, saved: no other program's window over any part of it (on a
    // display without a tray, Wine's stand-in for one lies over the account's row).
    void ListSeenWhole(const wchar_t* label)
    {
        program.Screenshot(program.MainWindow(), label);
        EXPECT_EQ(program.OtherProgramsWindowsOver(program.MainWindow()), L"") << "windows over the list";
    }

    // The contact's name is drawn in the colour of its status. offlinePixels and onlinePixels are the
    // counts of the two colours while the contact was offline: his name then gives about offlinePixels
    // of the offline colour, and the same of the online colour once he is online. Each state is told
    // by more than half of the name having changed colour, not by a pixel more or less: a window over
    // the list when the counts were taken (Wine's own tray, for one) hides a few pixels of other rows,
    // and a half-drawn list (a start, a reload) has neither colour.
    bool WaitShownOnline(int offlinePixels, int onlinePixels)
    {
        return WaitUntil([&] {
            return program.CountMainPixels(OnlineNameColour()) > onlinePixels + offlinePixels / 2 &&
                   program.CountMainPixels(OfflineNameColour()) < offlinePixels / 2;
        });
    }

    // The message's bubble opens the chat; the history file holds the text.
    void ReceivedAndOpened(const std::wstring& text)
    {
        ASSERT_TRUE(WaitUntil([&] { return program.HistoryHolds(text); })) << "the message is not in the history";
        // The list while it is still in front: once the chat opens over it, a capture shows nothing.
        Sleep(300);
        program.Screenshot(program.MainWindow(), L"list-message");
        ASSERT_TRUE(WaitUntil([&] { return program.PressBubbleKey(0); })) << "no bubble with an \"Open\" key";
        ASSERT_TRUE(WaitUntil([&] { return program.ChatWindow() != nullptr; })) << "\"Open\" opened no chat";
        Sleep(300);
        program.Screenshot(program.ChatWindow(), L"chat-received");
    }

    void Send(const std::wstring& text)
    {
        ASSERT_TRUE(program.SendFromChat(text)) << "no chat composer";
        Sleep(300);
        program.Screenshot(program.ChatWindow(), L"chat-sent");
    }

    // Every contact is drawn offline again (see WaitShownOnline).
    bool WaitShownOffline(int offlinePixels, int onlinePixels)
    {
        return WaitUntil([&] {
            return program.CountMainPixels(OnlineNameColour()) < onlinePixels + offlinePixels / 2 &&
                   program.CountMainPixels(OfflineNameColour()) > offlinePixels / 2;
        });
    }

    // Quits and tells whether the program ended within a short wait, having signed off meanwhile.
    bool QuitsPromptly()
    {
        const ULONGLONG start = GetTickCount64();
        if (!program.Quit()) return false;
        return GetTickCount64() - start < 4000;
    }

    void QuitKeepingTheChosenStatus()
    {
        ASSERT_TRUE(program.Quit()) << "the program did not end";
        EXPECT_EQ(program.StoredAccountByte(protocol, L"Status"), 2) << "the stored status is not the one chosen";
    }

    ZelProcess program;
    ZEL_GUID protocol = ZEL_GUID_NULL;
};

// ---- Wex ----

const char kWexBuddy[] = "200300400";

// The server's list: group "Friends" holding the buddy, then the privacy item.
WexTest::FakeWexServer::Answer WexList()
{
    WexTest::Wire body;
    body.U8(0).U16(3).Raw(WexTest::ListItemBytes("Friends", 1, 0, 1));
    body.Raw(WexTest::ListItemBytes(kWexBuddy, 1, 0x10, 0));
    body.Raw(WexTest::ListItemBytes("", 0, 0x21, 4, WexTest::Wire().Tlv(0x00CA, WexTest::Wire().U8(1)))).U32(1700000000);
    WexTest::FakeWexServer::Answer list;
    list.family = 0x13;
    list.subtype = 0x06;
    list.body = body;
    return list;
}

// The buddy's message on channel with tlvs, under a cookie of its own, as a client gives them.
WexTest::Bytes WexMessage(unsigned channel, const WexTest::Bytes& tlvs, unsigned cookie)
{
    WexTest::Bytes frame = WexTest::IncomingMessageFrame(channel, kWexBuddy, tlvs);
    for (int i = 0; i < 4; ++i) frame[Wex::SnacBodyOffset + 4 + i] = (cookie >> (24 - 8 * i)) & 0xFF;
    return frame;
}

StoredAccount WexStoredAccount(int loginPort)
{
    StoredAccount account{GUID_WEX_PROTOCOL, ValueRecordList()};
    Put(account.values, L"Account name").WriteString(CZELString(L"100200300"), false);
    const Wex::Md5Digest digest = WexTest::PasswordDigest();
    Put(account.values, L"Account password").WriteBlob(digest.data(), unsigned(digest.size()));
    Put(account.values, L"Server name").WriteString(CZELString(L"127.0.0.1"), false);
    Put(account.values, L"Server port").WriteShort(short(loginPort));
    return account;
}

// The program started against the fake Wex server with the buddy in the user's list, signed on.
void StartSignedOnToWex(WexTest::FakeWexServer& server, EndToEndRun& run)
{
    server.SetRoster({WexList()});
    ASSERT_NO_FATAL_FAILURE(run.Prepare(WexStoredAccount(server.LoginPort())));
    ASSERT_NO_FATAL_FAILURE(run.Start());
    ASSERT_TRUE(server.WaitUntil([&] { return server.ClientReadies() >= 1; }, 30000)) << "no sign-on";
}

// ---- Dax ----

const char kDaxBuddy[] = "bob@example.org";

StoredAccount DaxStoredAccount(int redirectorPort)
{
    StoredAccount account{GUID_DAX_PROTOCOL, ValueRecordList()};
    Put(account.values, L"Account name").WriteString(CZELString(L"me@example.org"), false);
    Put(account.values, L"Account password").WriteString(CZELString(L"secret"), true);
    Put(account.values, L"Server host").WriteString(CZELString(L"127.0.0.1"), false);
    Put(account.values, L"Server port").WriteInt(redirectorPort);
    return account;
}

// The messages the user sent Bob, in order.
std::vector<Mrim::Bytes> DaxMessagesToBob(MrimTest::FakeSessionServer& server)
{
    std::vector<Mrim::Bytes> bodies;
    for (const MrimTest::ReceivedPacket& packet : server.Received())
        if (packet.header.command == Mrim::CmdMessage && Holds(packet.body, kDaxBuddy)) bodies.push_back(packet.body);
    return bodies;
}

// The server's list: group "Friends" holding Bob.
Mrim::Bytes DaxList()
{
    return MrimTest::Packet(Mrim::CmdContactList, 0, MrimTest::ContactListBody({L"Friends"}, {{kDaxBuddy, L"Bob", 0, 0}}));
}

// The program started against the fake Dax servers with Bob in the user's list, signed on, and its
// list given time to show.
void StartSignedOnToDax(MrimTest::FakeSessionServer& server, MrimTest::FakeRedirector& redirector, EndToEndRun& run)
{
    server.afterLogin = {DaxList()};
    ASSERT_NO_FATAL_FAILURE(run.Prepare(DaxStoredAccount(redirector.Port())));
    ASSERT_NO_FATAL_FAILURE(run.Start());
    MrimTest::ReceivedPacket login;
    ASSERT_TRUE(server.WaitFor(Mrim::CmdLogin, login, 1, 30000)) << "no sign-on";
    Sleep(1500);
}

// ---- Jabber ----

// ejabberd with the user alice and her contact bob, each in the other's roster.
bool StartEjabberd(PeerTest::LinuxPeer& server)
{
    return server.Start("ejabberd", {"admin-extra", "user=alice:alicepw", "user=bob:bobpw",
                                     "ctl=add_rosteritem alice localhost bob localhost Bob Friends both",
                                     "ctl=add_rosteritem bob localhost alice localhost Alice Friends both"});
}

// Whether alice is signed on to that ejabberd.
bool AliceSignedOn(PeerTest::LinuxPeer& server)
{
    std::string users;
    return server.Control("connected_users", &users) && users.find("alice@localhost/") != std::string::npos;
}

StoredAccount JabberStoredAccount(int port)
{
    StoredAccount account{GUID_XMPP_PROTOCOL, ValueRecordList()};
    Put(account.values, L"Account name").WriteString(CZELString(L"alice"), false);
    Put(account.values, L"Account password").WriteString(CZELString(L"alicepw"), true);
    Put(account.values, L"Account server").WriteString(CZELString(L"localhost"), false);
    Put(account.values, L"Manual connection server").WriteString(CZELString(L"127.0.0.1"), false);
    Put(account.values, L"Manual connection port").WriteInt(port);
    return account;
}

// ---- A long conversation ----

// What a long conversation says both ways, as typed: each network's decoding must hand the chat
// every text as it is (no markup read, no entity decoded, no line joined or blank dropped).
std::vector<std::wstring> ConversationTexts()
{
    std::wstring unbroken, words;
    for (int i = 0; i < 40; ++i) unbroken += L"abcdefghij";
    for (int i = 0; i < 60; ++i) words += L"word" + std::to_wstring(i) + L" ";
    return {
        L"Hello, this is a plain line",
        unbroken,
        L"first line\r\nsecond line\r\n\r\nfourth line after a blank one",
        L"see http://127.0.0.1:8080/" + std::wstring(120, L'p') + L"?a=1&b=2 for the details",
        L"smiles :-) ;-) :-( and a code at the end :-D",
        L"\x041f\x0440\x0438\x0432\x0435\x0442, \x043a\x0430\x043a \x0434\x0435\x043b\x0430? \x0401\x0436\x0438\x043a",
        L"\x4f60\x597d\x4e16\x754c\xff0c\x8fd9\x662f\x4e00\x6761\x6d88\x606f \x6771\x4eac",
        L"party \xD83C\xDF89 face \xD83D\xDE00 clef \xD834\xDD1E",
        L"<b>not bold</b> & &amp; &lt;tag&gt; \"quoted\" 'single' <br> <html>",
        L"   ",
        words,
        L"end of a round",
    };
}

// One message of the conversation as the history must keep it.
struct Said {
    bool outgoing;
    std::wstring text;
};

std::wstring WithoutCarriageReturns(std::wstring text)
{
    for (size_t at = text.find(L"\r\n"); at != std::wstring::npos; at = text.find(L"\r\n", at)) text.erase(at, 1);
    return text;
}

// The contact's history holds every message once, in order, each with its direction.
void ExpectHistory(const ZelProcess& zel, const std::wstring& contact, const std::vector<Said>& said)
{
    const std::vector<HistoryRecord> records = zel.HistoryRecords(contact);
    EXPECT_EQ(records.size(), said.size()) << "records in the history";
    for (size_t i = 0; i < std::min(records.size(), said.size()); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(records[i].direction, said[i].outgoing ? 1 : 0);
        // A line break is stored as the network gave it: CR LF or LF alone.
        EXPECT_EQ(WithoutCarriageReturns(records[i].text.GetBuffer() ? records[i].text.GetBuffer() : L""),
                  WithoutCarriageReturns(said[i].text));
    }
}

// Follows a contact's history as the program writes it, and reads it only once the records waited
// for can all be there: a reading that met one of the program's appends would lose its message.
class HistoryWatch {
public:
    HistoryWatch(const ZelProcess& zel, const std::wstring& contact) : zel(zel), contact(contact) {}

    // Waits until the history holds every message said so far.
    bool WaitFor(const std::vector<Said>& said)
    {
        // Each new record takes at least its head, its fixed items and its text without CRs.
        unsigned long long least = counted ? bytes : (unsigned long long)HistoryHeader::FixedBytes;
        for (size_t i = counted; i < said.size(); ++i)
            least += HistoryFormat::RecordHeadBytes + HistoryFormat::WrittenBodyFixedBytes +
                     Utf8(WithoutCarriageReturns(said[i].text)).size();
        if (!WaitUntil([&] { return zel.HistoryBytes(contact) >= least; }) ||
            !WaitUntil([&] { return zel.HistoryRecords(contact).size() >= said.size(); }))
            return false;
        bytes = zel.HistoryBytes(contact);
        counted = said.size();
        return true;
    }

private:
    const ZelProcess& zel;
    std::wstring contact;
    size_t counted = 0;
    unsigned long long bytes = 0;
};

// Bubbles of the messages that came while the chat was open stand over it: "Hide" takes each away.
void HideBubbles(ZelProcess& zel)
{
    for (int i = 0; i < 100 && zel.Bubble(); ++i) {
        zel.PressBubbleKey(1);
        Sleep(100);
    }
}

bool SameImage(const TestSupport::Image& a, const TestSupport::Image& b)
{
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// The user reads the conversation back: from the composer into the log, a message up at a time to
// the first, down again to the last, then the same with the device's volume keys. Each way the view
// must move, and come back to where it was.
void WalkTheLog(ZelProcess& zel, size_t messages)
{
    HideBubbles(zel);
    HWND chat = zel.ChatWindow();
    ASSERT_TRUE(chat) << "no chat";
    SetForegroundWindow(chat);
    Sleep(300);
    TestSupport::Image last, first, back, volumeUp, volumeBack;
    ASSERT_TRUE(zel.Screenshot(chat, L"long-last", &last));

    // Up from the start of an empty composer leaves it for the log.
    HWND composer = zel.ChatFocus();
    ASSERT_TRUE(composer) << "nothing of the chat has the keyboard";
    ZelProcess::PressKey(composer, VK_UP);
    HWND log = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (log = zel.ChatFocus()) != nullptr && log != composer; }, 3000))
        << "Up in the empty composer did not reach the log";
    for (size_t i = 0; i < messages + 5; ++i) ZelProcess::PressKey(log, VK_UP);
    Sleep(800);
    ASSERT_TRUE(zel.Screenshot(chat, L"long-first", &first));
    EXPECT_FALSE(SameImage(first, last)) << "Up in the log did not move it";
    for (size_t i = 0; i < messages + 5; ++i) ZelProcess::PressKey(log, VK_DOWN);
    Sleep(800);
    ASSERT_TRUE(zel.Screenshot(chat, L"long-back", &back));
    EXPECT_FALSE(SameImage(back, first)) << "Down in the log did not move it";

    // The volume keys scroll the log a line at a time wherever the keyboard is.
    auto volume = [](WORD key, int times) {
        for (int i = 0; i < times; ++i) {
            INPUT press[2] = {};
            press[0].type = press[1].type = INPUT_KEYBOARD;
            press[0].ki.wVk = press[1].ki.wVk = key;
            press[1].ki.dwFlags = KEYEVENTF_KEYUP;
            SendInput(2, press, sizeof(INPUT));
            Sleep(20);
        }
    };
    volume(VK_F6, 15);
    Sleep(500);
    ASSERT_TRUE(zel.Screenshot(chat, L"long-volume-up", &volumeUp));
    EXPECT_FALSE(SameImage(volumeUp, back)) << "the volume key up did not scroll the log";
    volume(VK_F7, 15);
    Sleep(500);
    ASSERT_TRUE(zel.Screenshot(chat, L"long-volume-back", &volumeBack));
    EXPECT_FALSE(SameImage(volumeBack, volumeUp)) << "the volume key down did not scroll the log";
}

// Thirty-two rounds: the contact says a text (says adds it to said), and the user answers it from the
// chat that the first message's bubble opened.
void Converse(ZelProcess& zel, HistoryWatch& history, std::vector<Said>& said, std::vector<std::wstring>& answers,
              const std::function<void(const std::wstring&)>& says)
{
    const std::vector<std::wstring> texts = ConversationTexts();
    for (size_t round = 0; round < 32; ++round) {
        ASSERT_NO_FATAL_FAILURE(says(texts[round % texts.size()]));
        ASSERT_TRUE(history.WaitFor(said)) << "message " << said.size() << " did not come";
        if (round == 0) {
            ASSERT_TRUE(WaitUntil([&] { return zel.PressBubbleKey(0); })) << "no bubble with an \"Open\" key";
            ASSERT_TRUE(WaitUntil([&] { return zel.ChatWindow() != nullptr; })) << "\"Open\" opened no chat";
        }
        const std::wstring& answer = texts[(round + 5) % texts.size()];
        ASSERT_TRUE(zel.SendFromChat(answer)) << "no chat composer";
        said.push_back({true, answer});
        answers.push_back(answer);
        ASSERT_TRUE(history.WaitFor(said)) << "answer " << said.size() << " was not sent";
    }
}

// Each answer is in what the server got at its place, in order: holds tells whether one message the
// server got carries a text, whose line breaks may have gone as line feeds alone.
template <typename Holds>
void ExpectAnswersInOrder(const std::vector<std::vector<unsigned char>>& sent, const std::vector<std::wstring>& answers,
                          Holds holds)
{
    for (size_t i = 0; i < std::min(sent.size(), answers.size()); ++i) {
        SCOPED_TRACE("answer " + std::to_string(i));
        EXPECT_TRUE(holds(sent[i], answers[i]) || holds(sent[i], WithoutCarriageReturns(answers[i])));
    }
}

// The user reads the conversation back (WalkTheLog), then quits.
void ReadBackAndQuit(ZelProcess& zel, size_t messages)
{
    ASSERT_NO_FATAL_FAILURE(WalkTheLog(zel, messages));
    EXPECT_TRUE(zel.Quit()) << "the program did not end";
}

// The longest message a network carries, in one word: letters of two and three bytes in UTF-8 and
// pairs beyond the basic plane, with no blank or line break where a line could wrap.
std::wstring LongestWord(size_t units)
{
    const std::wstring pattern = L"\x0416\x4e2d\xD83D\xDE00";
    std::wstring text;
    while (text.size() + pattern.size() <= units) text += pattern;
    return text;
}

// The message as the program keeps it: as many units as a text holds, a pair never parted.
std::wstring AsKept(const std::wstring& text)
{
    const CZELString kept(text.c_str(), int(text.size()));
    return std::wstring(kept.GetBuffer(), size_t(kept.GetLength()));
}

// A contact's longest message: its history holds every character of it, though a record's text
// holds fewer bytes than it takes; its bubble opens the chat, which shows it and still takes the
// user's answer; and the program quits promptly.
void ExpectLongestMessageKept(EndToEndRun& run, const std::wstring& contact, const std::wstring& text)
{
    ZelProcess& zel = run.program;
    const std::wstring kept = AsKept(text);
    std::wstring joined;
    const bool whole = WaitUntil(
        [&] {
            // A record of the reply would come after his: the message is read once it has all come.
            joined.clear();
            for (const HistoryRecord& record : zel.HistoryRecords(contact))
                if (record.text.GetBuffer()) joined.append(record.text.GetBuffer(), size_t(record.text.GetLength()));
            return joined.size() >= kept.size();
        },
        60000);
    EXPECT_TRUE(whole && joined == kept) << "the history keeps " << joined.size() << " of the " << kept.size()
                                          << " units shown";
    Sleep(300);
    zel.Screenshot(zel.MainWindow(), L"longest-list");
    ASSERT_TRUE(WaitUntil([&] { return zel.Bubble() != nullptr; })) << "no bubble for the message";
    Sleep(300);
    zel.Screenshot(zel.Bubble(), L"longest-bubble");
    ASSERT_TRUE(WaitUntil([&] { return zel.PressBubbleKey(0); })) << "no bubble with an \"Open\" key";
    ASSERT_TRUE(WaitUntil([&] { return zel.ChatWindow() != nullptr; })) << "\"Open\" opened no chat";
    Sleep(500);
    zel.Screenshot(zel.ChatWindow(), L"longest-chat");
    ASSERT_TRUE(zel.SendFromChat(kOutgoing)) << "no chat composer";
    EXPECT_TRUE(WaitUntil([&] { return zel.HistoryHolds(kOutgoing); })) << "the answer was not sent";
    EXPECT_TRUE(run.QuitsPromptly()) << "quitting took long";
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace

TEST(EndToEnd, Wex)
{
    WexTest::FakeWexServer server("100200300", WexTest::PasswordDigest());
    EndToEndRun run(L"wex");
    ASSERT_NO_FATAL_FAILURE(StartSignedOnToWex(server, run));
    ZelProcess& zel = run.program;
    Sleep(500);
    run.ListSeenWhole(L"signed-on");
    const int offline = zel.CountMainPixels(OfflineNameColour()), online = zel.CountMainPixels(OnlineNameColour());
    server.Push(WexTest::ArrivalFrame(kWexBuddy, WexTest::Presence{}));
    EXPECT_TRUE(run.WaitShownOnline(offline, online)) << "the contact is not shown online";
    zel.Screenshot(zel.MainWindow(), L"contact-online");

    const std::string text = Utf16Be(kIncoming);
    server.Push(WexTest::IncomingMessageFrame(1, kWexBuddy, WexTest::PlainMessageTlv(2, WexTest::Bytes(text.begin(), text.end()))));
    ASSERT_NO_FATAL_FAILURE(run.ReceivedAndOpened(kIncoming));

    ASSERT_NO_FATAL_FAILURE(run.Send(kOutgoing));
    EXPECT_TRUE(server.WaitUntil([&] {
        for (const WexTest::Bytes& frame : server.ClientSnacs(0x04, 0x06))
            if (Holds(frame, Utf16Be(kOutgoing)) || Holds(frame, Utf8(kOutgoing))) return true;
        return false;
    })) << "the server never got the message";
    EXPECT_TRUE(run.QuitsPromptly()) << "quitting took long";
    bool signedOff = false;
    for (const WexTest::FakeWexServer::Frame& frame : server.Frames())
        if (frame.main && frame.fromClient && frame.bytes.size() > 1 && frame.bytes[1] == 4) signedOff = true;
    EXPECT_TRUE(signedOff) << "no closing frame reached the server";
    EXPECT_EQ(zel.StoredAccountByte(GUID_WEX_PROTOCOL, L"Status"), 2);

    // Again: it signs on by itself; then the server drops it, and the choice outlives that.
    const int readies = server.ClientReadies();
    ASSERT_NO_FATAL_FAILURE(run.Start());
    ASSERT_TRUE(server.WaitUntil([&] { return server.ClientReadies() > readies; }, 30000)) << "no sign-on at the second start";
    server.Push(WexTest::ArrivalFrame(kWexBuddy, WexTest::Presence{}));
    EXPECT_TRUE(run.WaitShownOnline(offline, online)) << "the contact is not shown online";
    server.DropMainConnections();
    EXPECT_TRUE(run.WaitShownOffline(offline, online)) << "a contact still shows online after the server dropped the account";
    zel.Screenshot(zel.MainWindow(), L"server-dropped");
    ASSERT_NO_FATAL_FAILURE(run.QuitKeepingTheChosenStatus());
}

TEST(EndToEnd, Jabber)
{
    PeerTest::LinuxPeer server;
    ASSERT_TRUE(StartEjabberd(server)) << server.Failure();
    PeerTest::LinuxPeer party;
    auto partyEvents = [&] { return TestSupport::ReadTextFile(party.RunDir() + "/events.log"); };
    auto signedOn = [&] { return AliceSignedOn(server); };

    EndToEndRun run(L"jabber");
    ASSERT_NO_FATAL_FAILURE(run.Prepare(JabberStoredAccount(server.Port())));
    ZelProcess& zel = run.program;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    ASSERT_TRUE(WaitUntil(signedOn, 30000)) << "no sign-on";
    Sleep(1500);
    run.ListSeenWhole(L"signed-on");
    const int offline = zel.CountMainPixels(OfflineNameColour()), online = zel.CountMainPixels(OnlineNameColour());
    // The other user signs in: its presence shows.
    ASSERT_TRUE(party.Start("xmpp-party", {std::to_string(server.Port()), "bob@localhost/party", "bobpw"}))
        << party.Failure();
    EXPECT_TRUE(run.WaitShownOnline(offline, online)) << "the contact is not shown online";
    zel.Screenshot(zel.MainWindow(), L"contact-online");

    ASSERT_TRUE(server.Control("send_message chat bob@localhost/party alice@localhost e2e " + Utf8(kIncoming)));
    ASSERT_NO_FATAL_FAILURE(run.ReceivedAndOpened(kIncoming));

    ASSERT_NO_FATAL_FAILURE(run.Send(kOutgoing));
    EXPECT_TRUE(WaitUntil([&] { return partyEvents().find(" " + Utf8(kOutgoing) + "\n") != std::string::npos; }))
        << partyEvents();
    EXPECT_TRUE(run.QuitsPromptly()) << "quitting took long";
    EXPECT_TRUE(WaitUntil([&] { return partyEvents().find("unavailable alice@localhost/ZEL PDA -\n") != std::string::npos; }))
        << "the other user did not see a sign-off of its own\n" << partyEvents();
    EXPECT_EQ(zel.StoredAccountByte(GUID_XMPP_PROTOCOL, L"Status"), 2);

    const size_t presences = Occurrences(partyEvents(), "presence alice@localhost/");
    ASSERT_NO_FATAL_FAILURE(run.Start());
    ASSERT_TRUE(WaitUntil([&] { return Occurrences(partyEvents(), "presence alice@localhost/") > presences; }, 30000))
        << "no sign-on at the second start\n" << partyEvents();
    EXPECT_TRUE(run.WaitShownOnline(offline, online)) << "the contact is not shown online";
    party.Stop();
    server.Stop();
    EXPECT_TRUE(run.WaitShownOffline(offline, online)) << "a contact still shows online after the server went away";
    zel.Screenshot(zel.MainWindow(), L"server-dropped");
    ASSERT_NO_FATAL_FAILURE(run.QuitKeepingTheChosenStatus());
}

TEST(EndToEnd, Dax)
{
    MrimTest::FakeSessionServer server;
    MrimTest::FakeRedirector redirector(server.Port());
    EndToEndRun run(L"dax");
    ASSERT_NO_FATAL_FAILURE(StartSignedOnToDax(server, redirector, run));
    ZelProcess& zel = run.program;
    run.ListSeenWhole(L"signed-on");

    // New mail from a sender, and of a subject, far too long for a line: the bubble still fits the
    // screen with its keys in reach, and "Hide" takes it away.
    ASSERT_TRUE(server.SendPacket(Mrim::CmdNewMail, 0,
                                  MrimTest::Wire().U32(1).Lps(std::string(100000, 's')).Lps(std::string(3 << 20, 'x'))));
    MrimTest::ReceivedPacket sessionRequest;
    ASSERT_TRUE(server.WaitFor(Mrim::CmdWebSessionRequest, sessionRequest)) << "no web session asked for the mail's link";
    ASSERT_TRUE(server.SendPacket(Mrim::CmdWebSessionKey, sessionRequest.header.sequence, MrimTest::Wire().U32(1).Lps("K")));
    ASSERT_TRUE(WaitUntil([&] { return zel.Bubble() != nullptr; })) << "no bubble for the new mail";
    Sleep(300);
    zel.Screenshot(zel.Bubble(), L"mail-notice");
    ASSERT_TRUE(WaitUntil([&] { return zel.PressBubbleKey(1); })) << "the mail's bubble has no \"Hide\" key in reach";
    EXPECT_TRUE(WaitUntil([&] { return zel.Bubble() == nullptr; })) << "\"Hide\" left the mail's bubble";

    const int offline = zel.CountMainPixels(OfflineNameColour()), online = zel.CountMainPixels(OnlineNameColour());
    const Mrim::Bytes status = MrimTest::Wire().U32(1).Lps("").Lps16(L"").Lps16(L"").Lps(kDaxBuddy).U32(0x3FF).Lps("");
    ASSERT_TRUE(server.SendPacket(Mrim::CmdUserStatus, 0, status));
    EXPECT_TRUE(run.WaitShownOnline(offline, online)) << "the contact is not shown online";
    zel.Screenshot(zel.MainWindow(), L"contact-online");

    // "Contact details" from his menu in the list opens the dialog with what is known while the
    // directory has not answered yet; the answer then fills the open dialog.
    // His row is the third, under the account's and the group's.
    ASSERT_TRUE(zel.OpenMenuAt(POINT{60, 45})) << "no menu on the contact's row";
    ASSERT_TRUE(zel.ChooseMenuItem(1)) << "the contact's menu took no choice";
    MrimTest::ReceivedPacket asked;
    ASSERT_TRUE(server.WaitFor(Mrim::CmdDirectoryRequest, asked)) << "the directory was not asked for his details";
    HWND details = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        details = zel.FindWindowOfProgram(
            L"#32770", [](HWND window) { return ZelProcess::ShowsText(window, L"bob@example.org"); });
        return details != nullptr;
    })) << "\"Contact details\" showed nothing while the directory had not answered";
    Sleep(300);
    zel.Screenshot(details, L"details-asked");
    ASSERT_TRUE(server.SendPacket(Mrim::CmdAnketaInfo, asked.header.sequence,
                                  MrimTest::Wire().U32(1).U32(3).U32(1).U32(0).Lps("Username").Lps("Domain")
                                      .Lps("FirstName").Lps("bob").Lps("example.org").Lps16(L"Robert")));
    EXPECT_TRUE(WaitUntil([&] { return ZelProcess::ShowsText(details, L"Robert"); }))
        << "the directory's answer did not reach the open dialog";
    zel.Screenshot(details, L"details-answered");
    PostMessageW(details, WM_COMMAND, ID_ZELCOMMON_SOFTKEY_RIGHT, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(details); })) << "\"Close\" left the details";

    const std::wstring incoming = LongIncoming();
    ASSERT_TRUE(server.SendPacket(Mrim::CmdMessageIncoming, 0,
                                  MrimTest::Wire().U32(501).U32(0x00100000).Lps(kDaxBuddy).Lps16(incoming).U32(0)));
    ASSERT_NO_FATAL_FAILURE(run.ReceivedAndOpened(incoming));

    ASSERT_NO_FATAL_FAILURE(run.Send(kOutgoing));
    EXPECT_TRUE(WaitUntil([&] {
        for (const MrimTest::ReceivedPacket& packet : server.Received())
            if (packet.header.command == Mrim::CmdMessage && Holds(packet.body, Utf16Le(kOutgoing))) return true;
        return false;
    })) << "the server never got the message";

    // A stranger is asked the anti-spam question first; his message after the right answer is shown.
    const char stranger[] = "eve@example.org";
    auto sentToStranger = [&](const std::wstring& text) {
        return WaitUntil([&] {
            for (const MrimTest::ReceivedPacket& packet : server.Received())
                if (packet.header.command == Mrim::CmdMessage && Holds(packet.body, stranger) &&
                    Holds(packet.body, Utf16Le(text)))
                    return true;
            return false;
        });
    };
    auto strangerSays = [&](const std::wstring& text) {
        return server.SendPacket(Mrim::CmdMessageIncoming, 0,
                                 MrimTest::Wire().U32(601).U32(0x00100000).Lps(stranger).Lps16(text).U32(0));
    };
    const std::wstring strangersFirst = L"buy now", strangersNext = L"a word from a stranger";
    ASSERT_TRUE(strangerSays(strangersFirst));
    ASSERT_TRUE(sentToStranger(DefaultAntispamQuestion)) << "the stranger was not asked the question";
    ASSERT_TRUE(strangerSays(DefaultAntispamAnswer));
    ASSERT_TRUE(sentToStranger(DefaultAntispamConfirm)) << "the stranger's right answer was not thanked";
    ASSERT_TRUE(strangerSays(strangersNext));
    EXPECT_TRUE(WaitUntil([&] { return zel.HistoryHolds(strangersNext); })) << "the stranger's message is not shown";
    EXPECT_FALSE(zel.HistoryHolds(strangersFirst)) << "the message held at the question was shown";
    // The bubble comes up beside the history's write: captured before its first paint, it is black.
    EXPECT_TRUE(WaitUntil([&] { return zel.Bubble() != nullptr; })) << "the stranger's message has no bubble";
    Sleep(300);
    if (HWND bubble = zel.Bubble()) zel.Screenshot(bubble, L"stranger-let-through");
    // The chat once "Hide" has taken the bubble off it: a window's capture shows black where another
    // stands over it.
    zel.PressBubbleKey(1);
    EXPECT_TRUE(WaitUntil([&] { return zel.Bubble() == nullptr; })) << "\"Hide\" left the stranger's bubble";
    Sleep(300);
    zel.Screenshot(zel.ChatWindow(), L"stranger-chat");
    // The list behind the chat, where he now stands apart from the contacts of the server's list.
    ShowWindow(zel.ChatWindow(), SW_HIDE);
    SetForegroundWindow(zel.MainWindow());
    Sleep(800);
    zel.Screenshot(zel.MainWindow(), L"stranger-in-list");

    EXPECT_TRUE(run.QuitsPromptly()) << "quitting took long";
    EXPECT_EQ(zel.StoredAccountByte(GUID_DAX_PROTOCOL, L"Status"), 2);

    const int connections = server.Connections();
    ASSERT_NO_FATAL_FAILURE(run.Start());
    ASSERT_TRUE(WaitUntil([&] { return server.Connections() > connections; }, 30000)) << "no sign-on at the second start";
    Sleep(1500);
    ASSERT_TRUE(server.SendPacket(Mrim::CmdUserStatus, 0, status));
    EXPECT_TRUE(run.WaitShownOnline(offline, online)) << "the contact is not shown online";
    server.Drop();
    EXPECT_TRUE(run.WaitShownOffline(offline, online)) << "a contact still shows online after the server dropped the session";
    zel.Screenshot(zel.MainWindow(), L"server-dropped");
    ASSERT_NO_FATAL_FAILURE(run.QuitKeepingTheChosenStatus());
}

// The longest message of each network with a fake server, from a contact of the list: on Dax a
// packet's body as long as the server's reader takes (far more than a text holds); on Wex a frame's
// whole data in UTF-16.
TEST(EndToEnd, DaxLongestMessage)
{
    MrimTest::FakeSessionServer server;
    MrimTest::FakeRedirector redirector(server.Port());
    EndToEndRun run(L"dax-longest");
    ASSERT_NO_FATAL_FAILURE(StartSignedOnToDax(server, redirector, run));
    const std::wstring text = LongestWord((Mrim::MaxBodyLength - 256) / 2);
    ASSERT_TRUE(server.SendPacket(Mrim::CmdMessageIncoming, 0,
                                  MrimTest::Wire().U32(501).U32(0x00100000).Lps(kDaxBuddy).Lps16(text).U32(0)));
    ASSERT_NO_FATAL_FAILURE(ExpectLongestMessageKept(run, std::wstring(kDaxBuddy, kDaxBuddy + sizeof kDaxBuddy - 1), text));
}

TEST(EndToEnd, WexLongestMessage)
{
    WexTest::FakeWexServer server("100200300", WexTest::PasswordDigest());
    EndToEndRun run(L"wex-longest");
    ASSERT_NO_FATAL_FAILURE(StartSignedOnToWex(server, run));
    // The frame's data holds 65,535 bytes, some 60 of them the message's heads.
    const std::wstring text = LongestWord((Wex::MaxFlapData - 100) / 2);
    const std::string utf16 = Utf16Be(text);
    const WexTest::Bytes frame =
        WexTest::IncomingMessageFrame(1, kWexBuddy, WexTest::PlainMessageTlv(2, WexTest::Bytes(utf16.begin(), utf16.end())));
    ASSERT_LE(frame.size(), size_t(Wex::MaxFrameSize));
    server.Push(frame);
    ASSERT_NO_FATAL_FAILURE(ExpectLongestMessageKept(run, std::wstring(kWexBuddy, kWexBuddy + sizeof kWexBuddy - 1), text));
}

// A smiley in a message shows in the real program's bubble as the pack's picture, not as a square:
// the program writes the picture's path into the bubble's body, the shell's layer reads and draws it.
TEST(EndToEnd, DaxSmileyShowsInTheBubble)
{
    MrimTest::FakeSessionServer server;
    MrimTest::FakeRedirector redirector(server.Port());
    EndToEndRun run(L"dax-smiley");
    ASSERT_NO_FATAL_FAILURE(StartSignedOnToDax(server, redirector, run));
    ZelProcess& zel = run.program;

    const std::wstring incoming = L"Hi :-) how are you?";
    ASSERT_TRUE(server.SendPacket(Mrim::CmdMessageIncoming, 0,
                                  MrimTest::Wire().U32(501).U32(0x00100000).Lps(kDaxBuddy).Lps16(incoming).U32(0)));
    ASSERT_TRUE(WaitUntil([&] { return zel.Bubble() != nullptr; })) << "no bubble for the message";
    // Captured before its first paint, a bubble is black.
    Sleep(300);
    TestSupport::Image bubble;
    ASSERT_TRUE(zel.Screenshot(zel.Bubble(), L"smiley", &bubble));
    // 01_smile.gif's face (0xFFD628, give or take what making it smaller averages), and the colour
    // its transparent pixels carry.
    int face = 0, transparent = 0;
    for (uint32_t pixel : bubble.pixels) {
        const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
        face += red > 0xE0 && green > 0xB0 && green < 0xF0 && blue < 0x60;
        transparent += (pixel & 0xFFFFFF) == 0xFF00FF;
    }
    EXPECT_GT(face, 20) << "the smiley is not drawn from its picture";
    EXPECT_EQ(transparent, 0) << "the picture's transparent pixels are drawn";
    EXPECT_TRUE(zel.Quit()) << "the program did not end";
}

// Bob asks for authorisation as this program asks, its reason in UTF-16LE: the real program shows
// and keeps the reason as he wrote it, and offers the answers in his chat.
TEST(EndToEnd, DaxAuthorisationRequestShowsItsReason)
{
    MrimTest::FakeSessionServer server;
    MrimTest::FakeRedirector redirector(server.Port());
    EndToEndRun run(L"dax-auth-request");
    ASSERT_NO_FATAL_FAILURE(StartSignedOnToDax(server, redirector, run));
    ZelProcess& zel = run.program;

    const std::wstring reason = L"\u041F\u0440\u0438\u0432\u0435\u0442, it is Bob";
    Mrim::Bytes request = Mrim::AuthRequestBody(CZELString(L"me@example.org"), CZELString(reason.c_str()));
    // Its flags and recipient give way to the message's id, its flags and its sender.
    request.erase(request.begin(), request.begin() + 4 + 4 + 14);
    ASSERT_TRUE(server.SendPacket(Mrim::CmdMessageIncoming, 0,
                                  MrimTest::Wire().U32(501).U32(0x0C).Lps(kDaxBuddy).Raw(request).U32(0)));
    const std::wstring contact(kDaxBuddy, kDaxBuddy + sizeof kDaxBuddy - 1);
    std::wstring kept;
    EXPECT_TRUE(WaitUntil([&] {
        kept.clear();
        for (const HistoryRecord& record : zel.HistoryRecords(contact))
            if (record.text.GetBuffer()) kept.append(record.text.GetBuffer(), size_t(record.text.GetLength()));
        return !kept.empty();
    }));
    EXPECT_EQ(reason, kept);
    ASSERT_TRUE(WaitUntil([&] { return zel.Bubble() != nullptr; })) << "no bubble for the request";
    Sleep(300);
    zel.Screenshot(zel.Bubble(), L"bubble");
    ASSERT_TRUE(WaitUntil([&] { return zel.PressBubbleKey(0); })) << "no bubble with an \"Open\" key";
    ASSERT_TRUE(WaitUntil([&] { return zel.ChatWindow() != nullptr; })) << "\"Open\" opened no chat";
    Sleep(500);
    zel.Screenshot(zel.ChatWindow(), L"chat");
    EXPECT_TRUE(run.QuitsPromptly()) << "quitting took long";
}

// A long conversation on Wex, read back as a user does: the buddy's texts come on both message
// channels (the first in UTF-16, the second in UTF-8 by its capability), the user answers each from
// the chat; the chat shows them all, its keys walk them, and the history keeps each once, in order.
TEST(EndToEnd, WexLongConversation)
{
    WexTest::FakeWexServer server("100200300", WexTest::PasswordDigest());
    EndToEndRun run(L"wex-long");
    ASSERT_NO_FATAL_FAILURE(StartSignedOnToWex(server, run));
    ZelProcess& zel = run.program;
    server.Push(WexTest::ArrivalFrame(kWexBuddy, WexTest::Presence{}));

    const std::wstring contact(kWexBuddy, kWexBuddy + sizeof kWexBuddy - 1);
    std::vector<Said> said;
    std::vector<std::wstring> answers;
    HistoryWatch history(zel, contact);
    auto buddySays = [&](const std::wstring& text) {
        WexTest::Bytes tlvs;
        unsigned channel = 1;
        if (said.size() % 3 == 2) {
            channel = 2;
            const std::string utf8 = Utf8(text);
            tlvs = WexTest::RendezvousTlv(WexTest::RendezvousPlainText(WexTest::Bytes(utf8.begin(), utf8.end()),
                                                                       "{0946134E-4C7F-11D1-8222-444553540000}"));
        } else {
            const std::string utf16 = Utf16Be(text);
            tlvs = WexTest::PlainMessageTlv(2, WexTest::Bytes(utf16.begin(), utf16.end()));
        }
        server.Push(WexMessage(channel, tlvs, unsigned(said.size()) + 1));
        said.push_back({false, text});
    };
    ASSERT_NO_FATAL_FAILURE(Converse(zel, history, said, answers, buddySays));
    // The server got every answer, in order, as typed.
    EXPECT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x04, 0x06).size() >= answers.size(); }))
        << "the server got fewer messages than were sent";
    ExpectAnswersInOrder(server.ClientSnacs(0x04, 0x06), answers, [](const WexTest::Bytes& frame, const std::wstring& text) {
        return Holds(frame, Utf16Be(text)) || Holds(frame, Utf8(text));
    });
    ASSERT_NO_FATAL_FAILURE(ReadBackAndQuit(zel, said.size()));
    ExpectHistory(zel, contact, said);
}

// The same on Jabber against ejabberd: the other user, a slixmpp client, echoes each of the user's
// messages as "echo: " and the text, escaped as XML; the first message comes from it through the
// server.
TEST(EndToEnd, JabberLongConversation)
{
    PeerTest::LinuxPeer server;
    ASSERT_TRUE(StartEjabberd(server)) << server.Failure();
    EndToEndRun run(L"jabber-long");
    ASSERT_NO_FATAL_FAILURE(run.Prepare(JabberStoredAccount(server.Port())));
    ZelProcess& zel = run.program;
    ASSERT_NO_FATAL_FAILURE(run.Start());
    ASSERT_TRUE(WaitUntil([&] { return AliceSignedOn(server); }, 30000)) << "no sign-on";
    PeerTest::LinuxPeer party;
    ASSERT_TRUE(party.Start("xmpp-party", {std::to_string(server.Port()), "bob@localhost/party", "bobpw", "--echo",
                                           "--seconds", "600"}))
        << party.Failure();

    const std::wstring contact = L"bob";
    // A message with a subject shows it on a line of its own before the text.
    std::vector<Said> said = {{false, L"Subject: e2e\r\n" + kIncoming}};
    ASSERT_TRUE(server.Control("send_message chat bob@localhost/party alice@localhost e2e " + Utf8(kIncoming)));
    HistoryWatch history(zel, contact);
    ASSERT_TRUE(history.WaitFor(said)) << "the first message did not come";
    ASSERT_TRUE(WaitUntil([&] { return zel.PressBubbleKey(0); })) << "no bubble with an \"Open\" key";
    ASSERT_TRUE(WaitUntil([&] { return zel.ChatWindow() != nullptr; })) << "\"Open\" opened no chat";

    const std::vector<std::wstring> texts = ConversationTexts();
    for (size_t round = 0; round < 32; ++round) {
        const std::wstring& text = texts[round % texts.size()];
        ASSERT_TRUE(zel.SendFromChat(text)) << "no chat composer";
        said.push_back({true, text});
        said.push_back({false, L"echo: " + text});
        ASSERT_TRUE(history.WaitFor(said))
            << "message " << said.size() - 1 << " or its echo is missing\n" << TestSupport::ReadTextFile(party.RunDir() + "/events.log");
    }

    ASSERT_NO_FATAL_FAILURE(ReadBackAndQuit(zel, said.size()));
    party.Stop();
    server.Stop();
    ExpectHistory(zel, contact, said);
}

// The same on Dax: the buddy's texts come in UTF-16, and in code page 1251 where they fit it, each with
// a message id of its own; the user answers each from the chat.
TEST(EndToEnd, DaxLongConversation)
{
    MrimTest::FakeSessionServer server;
    MrimTest::FakeRedirector redirector(server.Port());
    EndToEndRun run(L"dax-long");
    ASSERT_NO_FATAL_FAILURE(StartSignedOnToDax(server, redirector, run));
    ZelProcess& zel = run.program;

    const std::wstring contact(kDaxBuddy, kDaxBuddy + sizeof kDaxBuddy - 1);
    std::vector<Said> said;
    std::vector<std::wstring> answers;
    HistoryWatch history(zel, contact);
    auto buddySays = [&](const std::wstring& text) {
        const CZELString wide(text.c_str());
        const Mrim::Bytes cp1251 = Mrim::Encode(wide, Mrim::Encoding::Cp1251);
        const bool fits1251 = Mrim::Decode(cp1251, Mrim::Encoding::Cp1251) == wide;
        MrimTest::Wire body;
        body.U32(unsigned(700 + said.size()));
        if (said.size() % 3 == 2 && fits1251)
            body.U32(Mrim::Message1251).Lps(kDaxBuddy).Lps(cp1251);
        else
            body.U32(Mrim::MessageUtf16).Lps(kDaxBuddy).Lps16(text);
        body.U32(0);
        ASSERT_TRUE(server.SendPacket(Mrim::CmdMessageIncoming, 0, body));
        said.push_back({false, text});
    };
    ASSERT_NO_FATAL_FAILURE(Converse(zel, history, said, answers, buddySays));
    // The server got every answer, in order, as typed.
    auto sent = [&] { return DaxMessagesToBob(server); };
    EXPECT_TRUE(WaitUntil([&] { return sent().size() >= answers.size(); })) << "the server got fewer messages than were sent";
    ExpectAnswersInOrder(sent(), answers,
                         [](const Mrim::Bytes& body, const std::wstring& text) { return Holds(body, Utf16Le(text)); });
    // Each message the buddy sent was confirmed to the server by its id.
    EXPECT_EQ(server.Count(Mrim::CmdMessageReceived), int(said.size() - answers.size()));
    ASSERT_NO_FATAL_FAILURE(ReadBackAndQuit(zel, said.size()));
    ExpectHistory(zel, contact, said);
}

// One user on the three networks at once, in one program: a contact of each writes in turn, twice;
// each message's bubble opens his conversation, and the user answers him there. Each answer reaches
// its own network alone, and each contact's history holds his conversation and nothing of another's.
TEST(EndToEnd, ThreeNetworksAtOnce)
{
    PeerTest::LinuxPeer jabber;
    ASSERT_TRUE(StartEjabberd(jabber)) << jabber.Failure();
    WexTest::FakeWexServer wex("100200300", WexTest::PasswordDigest());
    wex.SetRoster({WexList()});
    MrimTest::FakeSessionServer dax;
    MrimTest::FakeRedirector redirector(dax.Port());
    dax.afterLogin = {DaxList()};
    EndToEndRun run(L"three");
    ASSERT_NO_FATAL_FAILURE(run.Prepare(
        {WexStoredAccount(wex.LoginPort()), JabberStoredAccount(jabber.Port()), DaxStoredAccount(redirector.Port())}));
    ASSERT_NO_FATAL_FAILURE(run.Start());
    ZelProcess& zel = run.program;
    ASSERT_TRUE(wex.WaitUntil([&] { return wex.ClientReadies() >= 1; }, 30000)) << "no sign-on to Wex";
    MrimTest::ReceivedPacket login;
    ASSERT_TRUE(dax.WaitFor(Mrim::CmdLogin, login, 1, 30000)) << "no sign-on to Dax";
    ASSERT_TRUE(WaitUntil([&] { return AliceSignedOn(jabber); }, 30000)) << "no sign-on to Jabber";
    PeerTest::LinuxPeer party;
    ASSERT_TRUE(party.Start("xmpp-party", {std::to_string(jabber.Port()), "bob@localhost/party", "bobpw", "--echo",
                                           "--seconds", "600"}))
        << party.Failure();
    Sleep(1500);

    // What each network's server got from the user, as the texts it carries.
    auto wexSent = [&] { return wex.ClientSnacs(0x04, 0x06); };
    auto daxSent = [&] { return DaxMessagesToBob(dax); };
    struct Conversation {
        const char* network;
        std::wstring contact;  // as his history file's name holds it
        std::function<void(const std::wstring&)> says;
        // The text as his history keeps what he said, and whether his server got the user's answer.
        std::function<std::wstring(const std::wstring&)> kept;
        std::function<bool(const std::wstring&)> got;
        std::vector<Said> said = {};
        std::vector<std::wstring> answers = {};
    };
    unsigned wexCookie = 0, daxId = 900;
    Conversation conversations[] = {
        {"Wex", L"200300400",
         [&](const std::wstring& text) {
             const std::string utf16 = Utf16Be(text);
             wex.Push(WexMessage(1, WexTest::PlainMessageTlv(2, WexTest::Bytes(utf16.begin(), utf16.end())), ++wexCookie));
         },
         [](const std::wstring& text) { return text; },
         [&](const std::wstring& text) {
             for (const WexTest::Bytes& frame : wexSent())
                 if (Holds(frame, Utf16Be(text)) || Holds(frame, Utf8(text))) return true;
             return false;
         }},
        {"Jabber", L"bob@localhost",
         [&](const std::wstring& text) {
             ASSERT_TRUE(jabber.Control("send_message chat bob@localhost/party alice@localhost e2e " + Utf8(text)));
         },
         [](const std::wstring& text) { return L"Subject: e2e\r\n" + text; },
         [&](const std::wstring& text) {
             return TestSupport::ReadTextFile(party.RunDir() + "/events.log").find(Utf8(text)) != std::string::npos;
         }},
        {"Dax", L"bob@example.org",
         [&](const std::wstring& text) {
             ASSERT_TRUE(dax.SendPacket(Mrim::CmdMessageIncoming, 0,
                                        MrimTest::Wire().U32(++daxId).U32(Mrim::MessageUtf16).Lps(kDaxBuddy).Lps16(text).U32(0)));
         },
         [](const std::wstring& text) { return text; },
         [&](const std::wstring& text) {
             for (const Mrim::Bytes& body : daxSent())
                 if (Holds(body, Utf16Le(text))) return true;
             return false;
         }},
    };
    std::vector<HistoryWatch> histories;
    for (const Conversation& c : conversations) histories.emplace_back(zel, c.contact);

    for (int round = 1; round <= 2; ++round) {
        for (size_t n = 0; n < 3; ++n) {
            Conversation& c = conversations[n];
            const std::string network(c.network);
            const std::wstring wideNetwork(network.begin(), network.end());
            SCOPED_TRACE(network + " round " + std::to_string(round));
            // The bubbles of what came before are gone, so the one that shows is this message's: one
            // that comes up late would open the conversation before.
            for (int i = 0; i < 20; ++i) {
                HideBubbles(zel);
                Sleep(500);
                if (!zel.Bubble()) break;
            }
            // One word: ejabberd's control takes the message's body as one argument.
            const std::wstring text = L"from-" + wideNetwork + L"-" + std::to_wstring(round) + L"-\x041f\x0440\x0438\x0432\x0435\x0442";
            ASSERT_NO_FATAL_FAILURE(c.says(text));
            c.said.push_back({false, c.kept(text)});
            ASSERT_TRUE(histories[n].WaitFor(c.said)) << "his message did not come";
            ASSERT_TRUE(WaitUntil([&] { return zel.PressBubbleKey(0); })) << "no bubble with an \"Open\" key";
            ASSERT_TRUE(WaitUntil([&] { return zel.ChatWindow() != nullptr; })) << "\"Open\" opened no chat";
            Sleep(300);
            const std::wstring answer = L"to " + wideNetwork + L" " + std::to_wstring(round) + L" \xD83D\xDE00";
            ASSERT_TRUE(zel.SendFromChat(answer)) << "no chat composer";
            c.said.push_back({true, answer});
            c.answers.push_back(answer);
            if (network == "Jabber") c.said.push_back({false, L"echo: " + answer});
            ASSERT_TRUE(histories[n].WaitFor(c.said)) << "the answer is not in his history";
            EXPECT_TRUE(WaitUntil([&] { return c.got(answer); })) << "his server never got the answer";
            zel.Screenshot(zel.ChatWindow(), (wideNetwork + L"-" + std::to_wstring(round)).c_str());
        }
    }
    // No server got another network's answer, and each got its own once.
    EXPECT_EQ(wexSent().size(), conversations[0].answers.size());
    EXPECT_EQ(daxSent().size(), conversations[2].answers.size());
    for (const Conversation& c : conversations)
        for (const Conversation& other : conversations)
            for (const std::wstring& answer : c.answers)
                if (&c != &other) {
                    EXPECT_FALSE(other.got(answer)) << other.network << " got an answer to " << c.network;
                }

    EXPECT_TRUE(zel.Quit()) << "the program did not end";
    party.Stop();
    jabber.Stop();
    for (const Conversation& c : conversations) {
        SCOPED_TRACE(c.network);
        ExpectHistory(zel, c.contact, c.said);
    }
}
