// The plug-in as the program runs it: Wex.dll loaded from the program's "Protos\" folder by the real
// protocols manager, over the real bus, settings store and connection service, signing on against
// the fake servers on 127.0.0.1.
#include "CaptureFile.h"
#include "Dissector.h"
#include "WexAccountFixture.h"

#include "Wex/proto/ServerList.h"
#include "Zel/core/plugin/PopupMenu.h"

#include <gtest/gtest.h>

#include <functional>

#include <cstring>
#include <map>

using namespace WexTest;

namespace {

class WexAccountTest : public WexAccountFixture {};

// The account as the tests' build of the plug-in ("TestProtos\\Wex\\") runs it: its hooks shorten
// the account's waits.
class WexTestBuildAccountTest : public WexAccountFixture {
protected:
    WexTestBuildAccountTest() : WexAccountFixture(L"wex_test_build") { protosFolder = L"TestProtos\\"; }

    // Sets the sign-on's time limit (milliseconds) of the accounts that sign on next; false when the
    // plug-in or its hook is missing.
    bool SetSignOnLimit(unsigned milliseconds)
    {
        HMODULE plugin = GetModuleHandleW((PluginTree::ProgramFolder() + L"TestProtos\\Wex\\Wex.dll").c_str());
        typedef void (*Hook)(unsigned);
        void* found = plugin ? reinterpret_cast<void*>(GetProcAddress(plugin, "WexTestSignOnLimit")) : nullptr;
        Hook hook = reinterpret_cast<Hook>(found);
        if (!hook) return false;
        hook(milliseconds);
        return true;
    }
};

}  // namespace

TEST_F(WexAccountTest, SignsOnKeepsAliveAndGoesOffline)
{
    unsigned id = CreateAccount();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Status(id), AccountStatus::Offline);
    SignOn(id);
    EXPECT_EQ(server.GoodLogins(), 1);
    EXPECT_EQ(server.BadDigests(), 0);
    EXPECT_EQ(server.CookiesAccepted(), 1);
    EXPECT_EQ(server.LastStatusWord(), 0x0000);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return !StatusesSeen(id).empty() && StatusesSeen(id).back() == 2; }));
    std::vector<int> statuses = StatusesSeen(id);
    EXPECT_EQ(statuses.front(), AccountStatus::Connecting);
    EXPECT_EQ(statuses.back(), AccountStatus::Online);

    // The program's timer would call back in 120 s; the test calls it now, from its own thread.
    Event timer;
    ASSERT_TRUE(TimerSet(timer));
    EXPECT_EQ(timer.context, intptr_t(id));
    EXPECT_EQ(timer.callback(timer.context), 120000u);
    EXPECT_TRUE(server.WaitUntil([&] { return server.KeepAlives() == 1; }));
    EXPECT_EQ(timer.callback(timer.context), 120000u);
    EXPECT_TRUE(server.WaitUntil([&] { return server.KeepAlives() == 2; }));

    Manager().SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    // Offline ends the timer.
    EXPECT_EQ(timer.callback(timer.context), 0u);
    EXPECT_TRUE(BusTest::WaitUntil([&] { return StatusesSeen(id).back() == AccountStatus::Offline; }));
    ExpectNoFaults();
}

// The user's Offline, from the program's status or the account's own status menu, and the account
// unloading as the program quits, sign the session off: the main server gets the sign-off frame as
// the client's last.
TEST_F(WexAccountTest, GoingOfflineSignsTheSessionOff)
{
    auto signOffs = [&] {
        std::vector<int> connections;
        for (const FakeWexServer::Frame& frame : server.Frames())
            if (frame.main && frame.fromClient && frame.bytes.size() >= 2 && frame.bytes[1] == Wex::ChannelSignOff)
                connections.push_back(frame.connection);
        return connections;
    };
    auto lastClientFrame = [&](int connection) {
        Bytes last;
        for (const FakeWexServer::Frame& frame : server.Frames())
            if (frame.connection == connection && frame.fromClient) last = frame.bytes;
        return last;
    };
    struct Case {
        const char* name;
        std::function<void(unsigned)> leave;
    };
    const Case cases[] = {
        {"the user picks Offline", [&](unsigned id) { Manager().SetStatus(id, AccountStatus::Offline); }},
        {"the user picks Offline in the account's status menu",
         [&](unsigned id) {
             CPopupMenu menu;
             ASSERT_EQ(Manager().GetStatusMenu(id, 0, &menu), 0);
             const int offline = menu.GetCount() - 1;
             ASSERT_GE(offline, 0);
             ASSERT_EQ(menu.items[offline].argument, AccountStatus::Offline);
             // As the program calls an account's item back: with the account's key.
             menu.items[offline].callback(intptr_t(id), menu.items[offline].argument);
         }},
        {"the account unloads", [&](unsigned id) { EXPECT_EQ(Manager().RemoveAccount(id), 0); }},
    };
    unsigned id = CreateAccount();
    ASSERT_NE(id, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignOn(id);
        const size_t before = signOffs().size();
        c.leave(id);
        ASSERT_TRUE(server.WaitUntil([&] { return signOffs().size() == before + 1; }, 5000));
        const int connection = signOffs().back();
        Sleep(200);
        const Bytes last = lastClientFrame(connection);
        EXPECT_EQ(ToHex(Bytes(last.begin(), last.begin() + 2)), "2a 04");
        EXPECT_EQ(last.size(), 6u) << "a sign-off frame carries no data";
    }
    ExpectNoFaults();
}

TEST_F(WexAccountTest, StatusChangesGoOutAsTheirNetworkWords)
{
    unsigned id = CreateAccount();
    SignOn(id);
    const struct {
        int status;
        int word;  // as the codec writes it, low byte first
    } cases[] = {{11, 0x0100}, {13, 0x1000}, {5, 0x0000}, {10, 0x0100}, {3, 0x0001}, {2, 0x0000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        Manager().SetStatus(id, c.status);
        EXPECT_TRUE(WaitForStatus(id, c.status)) << "status " << Status(id);
        EXPECT_EQ(server.LastStatusWord(), c.word);
    }
    ExpectNoFaults();
}

// The servers' answers reach the account whole, merged into one read, and cut into pieces of every
// size up to a few bytes, so every frame boundary and every offset inside a frame falls inside a read.
TEST_F(WexAccountTest, SignsOnWhateverWayTheBytesArriveCut)
{
    unsigned id = CreateAccount();
    const struct {
        const char* name;
        FakeWexServer::Delivery delivery;
        size_t piece;
    } cases[] = {
        {"each frame alone", FakeWexServer::Delivery::EachFrame, 0},
        {"each answer merged", FakeWexServer::Delivery::Merged, 0},
        {"one byte a read", FakeWexServer::Delivery::Pieces, 1},
        {"three bytes a read", FakeWexServer::Delivery::Pieces, 3},
        {"seven bytes a read", FakeWexServer::Delivery::Pieces, 7},
        {"ten bytes a read", FakeWexServer::Delivery::Pieces, 10},
    };
    int logins = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetDelivery(c.delivery, c.piece);
        SignOn(id);
        EXPECT_EQ(server.GoodLogins(), ++logins);
        Manager().SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    }
    ExpectNoFaults();
}

TEST_F(WexAccountTest, ReconnectsAfterTheMainServerDropsIt)
{
    unsigned id = CreateAccount();
    SignOn(id, AccountStatus::Occupied);
    server.DropMainConnections();
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    // After the reconnection delay the account asks for the status it had.
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Occupied, 30000)) << "status " << Status(id);
    EXPECT_EQ(server.GoodLogins(), 2);
    EXPECT_EQ(server.MainConnections(), 2);
    ExpectNoFaults();
}

// The login reply's host is gone to once a sign-on: its connection lost before the hello is lost
// like any other. Gone to again at once, a host that took connections and closed them was connected
// to without pause until the sign-on's time limit.
TEST_F(WexAccountTest, AMainServerThatClosesAtOnceIsNotGoneToAgainAndAgain)
{
    unsigned id = CreateAccount();
    server.SetMainClosesAtOnce(true);
    Manager().SetStatus(id, AccountStatus::Online);
    ASSERT_TRUE(server.WaitUntil([&] { return server.MainConnections() >= 1; }));
    EXPECT_TRUE(WaitForStatus(id, AccountStatus::Offline, 5000)) << "still " << Status(id);
    Sleep(500);
    EXPECT_EQ(server.MainConnections(), 1);
    EXPECT_EQ(server.GoodLogins(), 1);
    // The next sign-on goes to the main host with its own cookie.
    server.SetMainClosesAtOnce(false);
    SignOn(id);
    EXPECT_EQ(server.GoodLogins(), 2);
    EXPECT_EQ(server.MainConnections(), 2);
    EXPECT_EQ(server.CookiesAccepted(), 1);
    ExpectNoFaults();
}

// A server that takes the connection and then says nothing, or stops half-way through the sign-on:
// the connection service's own limits end with the connect result, so the account bounds the rest
// itself, says it could not connect, as the service does, and tries again later. Each such attempt
// moves "Last server index" on to the other of the account's two login hosts.
TEST_F(WexTestBuildAccountTest, ASignOnThatNeverFinishesEndsWithTheFailedConnectionsText)
{
    const unsigned limit = 1500;
    const struct {
        const char* name;
        FakeWexServer::LoginSilence loginSilence;
        bool mainSilent;  // the main host answers nothing of the service set-up
    } cases[] = {
        {"login host silent", FakeWexServer::LoginSilence::Entirely, false},
        {"login host silent after its hello", FakeWexServer::LoginSilence::AfterHello, false},
        {"main host silent in the service set-up", FakeWexServer::LoginSilence::None, true},
    };
    unsigned id = CreateAccount();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(SetSignOnLimit(limit));
    int failures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->Clear();
        server.SetLoginSilence(c.loginSilence);
        server.SetResponder([&c](const Wex::SnacPacket& snac, const Bytes&, std::vector<FakeWexServer::Answer>&) {
            return c.mainSilent && snac.family == 0x01;
        });
        const ULONGLONG started = GetTickCount64();
        Manager().SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Connecting));
        EXPECT_TRUE(WaitForStatus(id, AccountStatus::Offline, 20000)) << "still " << Status(id);
        EXPECT_GE(GetTickCount64() - started, ULONGLONG(limit) - 50);
        EXPECT_TRUE(recorder->WaitFor(PMEV_SHOW_TEXT));
        // Both hosts are 127.0.0.1: the fake names it as the main server.
        EXPECT_EQ(Warnings(), std::vector<std::wstring>{L"Can't connect to 127.0.0.1"});
        // The reconnection waits; going offline stops it.
        Manager().SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
        char serverIndex = -1;
        EXPECT_TRUE(Manager().GetAccountByte(id, WexKeys::LastServerIndex, &serverIndex));
        EXPECT_EQ(serverIndex, ++failures % 2);
    }
    server.SetLoginSilence(FakeWexServer::LoginSilence::None);
    server.SetResponder(nullptr);
    // Signed on in time, the account stays on line past the limit.
    SignOn(id);
    Sleep(limit + 500);
    EXPECT_EQ(Status(id), AccountStatus::Online);
    ExpectNoFaults();
}

// A server that ends its list more than once before it reports the account online has the sign-on
// finished once: each end sent the closing frames again and started one more keep-alive timer, of
// which going offline stopped only one, so the rest kept sending keep-alives in later sessions.
TEST_F(WexAccountTest, AListEndedAgainFinishesTheSignOnOnce)
{
    auto RosterFrame = [](bool last) {
        FakeWexServer::Answer frame;
        frame.family = 0x13;
        frame.subtype = 0x06;
        frame.body = Wire().U8(0).U16(1).Str16("Friends").U16(1).U16(0).U16(1).U16(0);
        if (last) frame.body = Wire().Raw(frame.body).U32(1700000000);
        frame.flags = last ? 0 : Wex::SnacFlagMoreFollow;
        return frame;
    };
    const struct {
        const char* name;
        std::vector<FakeWexServer::Answer> roster;
    } cases[] = {
        {"ended three times", {RosterFrame(true), RosterFrame(true), RosterFrame(true)}},
        {"ended, begun again and ended", {RosterFrame(true), RosterFrame(false), RosterFrame(true)}},
    };
    unsigned id = CreateAccount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->Clear();
        server.SetRoster(c.roster);
        const int readies = server.ClientReadies();
        const size_t offlineRequests = server.ClientSnacs(0x04, 0x10).size();
        SignOn(id);
        // Time for a second finish to go out.
        Sleep(500);
        EXPECT_EQ(server.ClientReadies(), readies + 1);
        EXPECT_EQ(server.ClientSnacs(0x04, 0x10).size(), offlineRequests + 1);
        EXPECT_EQ(recorder->Events(PMEV_TIMER_SET).size(), 1u);
        Manager().SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
        EXPECT_TRUE(recorder->WaitFor(PMEV_TIMER_CANCEL));
        EXPECT_EQ(recorder->Events(PMEV_TIMER_CANCEL).size(), recorder->Events(PMEV_TIMER_SET).size());
    }
    ExpectNoFaults();
}

// A server that tells the account's own status in its answer to the own-information request, before
// the list has come, still has the sign-on finished at the list's end. Taken for the end of a list
// asked for again on a session already up, it only sent the privacy item with a privacy status of
// 0: the account, shown online (whatever status the user chose), never told the server it was
// ready, never kept its connection alive and never asked for its offline messages. With the privacy
// status switched by the status, the report added a second privacy item to the server's list.
TEST_F(WexAccountTest, AnOwnStatusToldBeforeTheListComesLeavesTheSignOnToFinish)
{
    server.SetResponder([](const Wex::SnacPacket& snac, const Bytes&, std::vector<FakeWexServer::Answer>& out) {
        if (snac.family != 0x01 || snac.subtype != 0x0E) return false;
        FakeWexServer::Answer self;
        self.family = 0x01;
        self.subtype = 0x0F;
        self.body = Wire().Str8("1").U16(0).U16(1).Tlv(0x0006, Wire().U16(0x1000).U16LE(0));  // on line
        out.push_back(self);
        return true;
    });
    // The privacy statuses of the privacy items the client added (13/08) or updated (13/09).
    auto PrivacyStatusesSent = [&](unsigned subtype) {
        std::vector<int> modes;
        for (const Bytes& frame : server.ClientSnacs(0x13, subtype)) {
            size_t at = Wex::SnacBodyOffset;
            if (frame.size() < at + 2) continue;
            at += 2 + (size_t(frame[at]) << 8 | frame[at + 1]);
            if (frame.size() < at + 8 || frame[at + 4] != 0 || frame[at + 5] != Wex::ItemPrivacySettings) continue;
            Wex::TlvChain attributes;
            attributes.Parse(frame.data() + at + 8, frame.size() - at - 8);
            const Wex::Tlv* mode = attributes.Find(Wex::TlvPrivacyMode);
            modes.push_back(mode && mode->GetLength() == 1 ? mode->GetValue()[0] : -1);
        }
        return modes;
    };
    unsigned id = CreateAccount([](ValueRecordList& values) { Put(values, WexKeys::AutoSwitchPrivacy).WriteByte(1); });
    for (int status : {AccountStatus::Online, AccountStatus::Invisible}) {
        SCOPED_TRACE(status);
        recorder->Clear();
        const size_t offlineRequests = server.ClientSnacs(0x04, 0x10).size();
        SignOn(id, status);
        EXPECT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x04, 0x10).size() == offlineRequests + 1; }));
        EXPECT_TRUE(recorder->WaitFor(PMEV_TIMER_SET));
        // The server's list has its privacy item.
        EXPECT_EQ(PrivacyStatusesSent(0x08), std::vector<int>());
        for (int mode : PrivacyStatusesSent(0x09)) EXPECT_TRUE(mode >= 1 && mode <= 5) << mode;
        Manager().SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    }
    server.SetResponder(nullptr);
    ExpectNoFaults();
}

// A hello, an auth key and a login reply belong to the sign-on of their connection. Sent once the
// session was up, they started the sign-on again on it: a login hello and a key request to the main
// server, a login with the key, or a close and a new connection to the host a login reply named.
TEST_F(WexAccountTest, SignOnFramesOnAnEstablishedSessionAreDropped)
{
    using Answer = FakeWexServer::Answer;
    Answer hello;
    hello.channel = 1;
    hello.body = Wire().U32(1);
    Answer key;
    key.family = 0x17;
    key.subtype = 0x07;
    key.body = Wire().Str16("5720943166");
    Answer login;
    login.family = 0x17;
    login.subtype = 0x03;
    login.body = Wire().Tlv(0x0001, Wire().Text(kUin)).Tlv(0x0005, Wire().Text("127.0.0.1:1")).Tlv(0x0006, Hex("01"));
    // The end of the offline messages, after which the account asks the server to delete them: once
    // that request has come, the account has handled every frame pushed before it.
    Answer offlineDone;
    offlineDone.family = 0x15;
    offlineDone.subtype = 0x03;
    offlineDone.body = Wire().Tlv(0x0001, Wire().U16LE(9).U32LE(100200300).U16LE(0x0042).U16LE(1).U8(0));
    const struct {
        const char* name;
        std::vector<Answer> frames;
    } cases[] = {
        {"a hello", {hello}},
        {"an auth key", {key}},
        {"a login reply", {login}},
        {"a hello, its key and a login reply", {hello, key, login}},
    };
    // What of a sign-on the client sent on main connections after the cookie: a channel 1 frame or a
    // frame of the auth family.
    auto signOnFrames = [&] {
        size_t count = 0;
        bool cookieSeen = false;
        for (const FakeWexServer::Frame& frame : server.Frames()) {
            if (!frame.main || !frame.fromClient || frame.bytes.size() < 2) continue;
            Wex::SnacPacket snac;
            const bool auth = frame.bytes[1] == 2 && Wex::UnpackSnac(frame.bytes.data(), frame.bytes.size(), snac) &&
                              snac.family == 0x17;
            if (frame.bytes[1] == 1 && !cookieSeen) cookieSeen = true;
            else if (frame.bytes[1] == 1 || auth) ++count;
        }
        return count;
    };
    unsigned id = CreateAccount();
    SignOn(id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t deletes = server.ClientSnacs(0x15, 0x02).size();
        std::vector<Answer> frames = c.frames;
        frames.push_back(offlineDone);
        server.Push(frames);
        ASSERT_TRUE(server.WaitUntil([&] { return server.ClientSnacs(0x15, 0x02).size() > deletes; })) << Faults();
        EXPECT_EQ(signOnFrames(), 0u);
        EXPECT_EQ(Status(id), AccountStatus::Online);
        EXPECT_EQ(server.MainConnections(), 1);
        EXPECT_EQ(server.GoodLogins(), 1);
    }
    ExpectNoFaults();
}

// Offline and straight back online: the first connection's last notice arrives while the second
// connects, and must not end it.
TEST_F(WexAccountTest, AnEarlierConnectionsNoticeLeavesTheNewOneAlone)
{
    unsigned id = CreateAccount();
    SignOn(id);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Manager().SetStatus(id, AccountStatus::Offline);
        Manager().SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(server.WaitUntil([&] { return server.GoodLogins() == round + 2; }));
        ASSERT_TRUE(WaitForStatus(id, AccountStatus::Online));
        ASSERT_TRUE(server.WaitUntil([&] { return server.ClientReadies() == round + 2; }));
        // Time for a stale notice to arrive; the account stays where it is.
        Sleep(300);
        EXPECT_EQ(Status(id), AccountStatus::Online);
    }
    EXPECT_EQ(server.MainConnections(), 4);
    ExpectNoFaults();
}

// The keep-alive timer outlives the account in the program (its cancel travels through two
// queues): a late call finds no account and ends the timer.
TEST_F(WexAccountTest, KeepAliveAfterTheAccountIsGoneEndsTheTimer)
{
    unsigned id = CreateAccount();
    SignOn(id);
    Event timer;
    ASSERT_TRUE(TimerSet(timer));
    // The program keeps the library while its timers may still run; here the test holds it.
    HMODULE library = LoadLibraryW((PluginTree::ProgramFolder() + L"Protos\\Wex\\Wex.dll").c_str());
    ASSERT_NE(library, nullptr);
    ASSERT_EQ(Manager().RemoveAccount(id), 0);
    ASSERT_TRUE(BusTest::WaitUntil([&] { return Manager().GetAccountCount() == 0; }));
    EXPECT_EQ(timer.callback(timer.context), 0u);
    FreeLibrary(library);
}

TEST_F(WexAccountTest, FailuresEndTheConnectionWithTheirTexts)
{
    unsigned id = CreateAccount();
    const struct {
        const char* name;
        unsigned short loginError;
        unsigned short closeError;
        unsigned short closeReason;
        const wchar_t* text;
    } cases[] = {
        {"login refused", 1, 0, 0, L"Invalid UIN or password"},
        {"closed with an error", 0, 16, 0, L"Service temporarily offline"},
        {"signed on elsewhere", 0, 0, 1, L"Your account used on another computer"},
        {"closed for another reason", 0, 0, 7, L"Server error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->Clear();
        server.SetLoginError(c.loginError);
        Manager().SetStatus(id, AccountStatus::Online);
        if (!c.loginError) {
            ASSERT_TRUE(WaitForStatus(id, AccountStatus::Online));
            server.SendCloseFrame(c.closeError, c.closeReason);
        }
        ASSERT_TRUE(recorder->WaitFor(PMEV_SHOW_TEXT));
        EXPECT_TRUE(WaitForStatus(id, AccountStatus::Offline));
        std::vector<std::wstring> warnings = Warnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], c.text);
        server.SetLoginError(0);
    }
}

TEST_F(WexAccountTest, AWrongPasswordIsRefusedByTheDigest)
{
    unsigned id = CreateAccount([](ValueRecordList& values) {
        Wex::Md5Digest wrong{};
        wrong[0] = 1;
        Put(values, WexKeys::AccountPassword).WriteBlob(wrong.data(), unsigned(wrong.size()));
    });
    Manager().SetStatus(id, AccountStatus::Online);
    ASSERT_TRUE(recorder->WaitFor(PMEV_SHOW_TEXT));
    EXPECT_TRUE(WaitForStatus(id, AccountStatus::Offline));
    EXPECT_EQ(server.BadDigests(), 1);
    EXPECT_EQ(server.GoodLogins(), 0);
    EXPECT_EQ(Warnings(), std::vector<std::wstring>{L"Mismatch UIN or password, re-enter"});
}

// What Unload stores is what Load reads in the next run; a stored value that does not fit (a
// password longer than a digest) comes back as its default.
TEST_F(WexAccountTest, SettingsSurviveARunAndMissingOnesTakeTheirDefaults)
{
    unsigned id = CreateAccount([](ValueRecordList& values) {
        unsigned char tooLong[20] = {1, 2, 3};
        Put(values, WexKeys::AccountPassword).WriteBlob(tooLong, sizeof tooLong);
        Put(values, WexKeys::TypingNotification).WriteByte(0);
        Put(values, WexKeys::ShowStandardIcon).WriteByte(1);
        Put(values, WexKeys::XStatus).WriteByte(7);
        Put(values, WexKeys::XStatusTitle(6).GetBuffer()).WriteString(CZELString(L"Coffee"), false);
        Put(values, WexKeys::XStatusDescription(6).GetBuffer()).WriteString(CZELString(L"A long one"), false);
    });
    StopProgram();  // Unload stores what Load read
    StartProgram();
    ASSERT_EQ(Manager().GetAccountCount(), 1);
    id = Manager().GetAccountId(0);
    CZELString name;
    EXPECT_EQ(L"100200300", Text(Manager().GetAccountName(name, id, false)));
    unsigned char password[16];
    unsigned length = sizeof password;
    ASSERT_TRUE(Manager().GetAccountBlob(id, WexKeys::AccountPassword, password, &length));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(std::vector<unsigned char>(password, password + 16), std::vector<unsigned char>(16, 0));
    const std::map<std::wstring, bool> switches = {
        {WexKeys::ShowStandardIcon, true},  {WexKeys::ShowXStatusInStatusbar, true},
        {WexKeys::ShowPrivStatusInStatusbar, true}, {WexKeys::ShowClientsIcons, true},
        {WexKeys::TypingNotification, false}, {WexKeys::XStatusAutoRequest, true},
    };
    for (const auto& entry : switches) {
        SCOPED_TRACE(std::string(entry.first.begin(), entry.first.end()));
        bool value = !entry.second;
        EXPECT_TRUE(Manager().GetAccountBool(id, entry.first.c_str(), &value));
        EXPECT_EQ(value, entry.second);
    }
    char xStatus = 0;
    EXPECT_TRUE(Manager().GetAccountByte(id, WexKeys::XStatus, &xStatus));
    EXPECT_EQ(xStatus, 7);
    CZELString title, description, empty(L"unset");
    EXPECT_TRUE(Manager().GetAccountString(id, WexKeys::XStatusTitle(6), title, 0));
    EXPECT_TRUE(Manager().GetAccountString(id, WexKeys::XStatusDescription(6), description, 0));
    EXPECT_EQ(L"Coffee", Text(title));
    EXPECT_EQ(L"A long one", Text(description));
    EXPECT_TRUE(Manager().GetAccountString(id, WexKeys::XStatusTitle(34), empty, 0));
    EXPECT_TRUE(empty.IsEmpty());
}

TEST_F(WexAccountTest, StatusMenuListsOfflineLastAndMarksTheRequestedStatus)
{
    unsigned id = CreateAccount();
    CPopupMenu menu;
    ASSERT_EQ(Manager().GetStatusMenu(id, 0, &menu), 0);
    EXPECT_EQ(L"WEX 100200300", Text(menu.title));
    // Both status-bar switches are on by default: no sub-menus.
    std::vector<int> order;
    for (int i = 0; i < menu.GetCount(); ++i)
        order.push_back(menu.items[i].kind == MENU_ITEM_SEPARATOR ? -1 : int(menu.items[i].argument));
    EXPECT_EQ(order, (std::vector<int>{5, 6, 7, 8, 9, -1, 10, 11, 12, 13, 14, -1, 2, 3, 4, -1, 0}));
    EXPECT_EQ(L"Free for chat", Text(menu.items[0].text));
    EXPECT_EQ(menu.items[16].checked, 1);  // offline is what was asked for last
    for (int i = 0; i < 16; ++i) EXPECT_EQ(menu.items[i].checked, 0);

    CPopupMenu xStatus, privacy, none;
    ASSERT_EQ(Manager().GetStatusMenu(id, 1, &xStatus), 0);
    EXPECT_EQ(xStatus.GetCount(), 36);
    ASSERT_EQ(Manager().GetStatusMenu(id, 2, &privacy), 0);
    std::vector<int> modes;
    for (int i = 0; i < privacy.GetCount(); ++i) modes.push_back(int(privacy.items[i].argument));
    EXPECT_EQ(modes, (std::vector<int>{1, 3, 4, 5, 2}));
    ASSERT_EQ(Manager().GetStatusMenu(id, 3, &none), 0);
    EXPECT_EQ(none.GetCount(), 0);
}

// The frames of one whole sign-on, as the account sent them and the fake servers answered, read by
// Debian's tshark from a capture file: every frame recognised with the header it was written with,
// none malformed beyond the dissector's documented quirks.
TEST_F(WexAccountTest, TsharkRecognisesEveryFrameOfARealSignOn)
{
    unsigned id = CreateAccount();
    SignOn(id);
    Event timer;
    ASSERT_TRUE(TimerSet(timer));
    timer.callback(timer.context);
    ASSERT_TRUE(server.WaitUntil([&] { return server.KeepAlives() == 1; }));
    Manager().SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(WaitForStatus(id, AccountStatus::Offline));

    const unsigned short kServerPort = 5190;
    CaptureFile capture;
    std::vector<SeenFrame> expected;
    std::vector<bool> disputed;
    std::map<int, unsigned short> clientPorts;
    for (const FakeWexServer::Frame& frame : server.Frames()) {
        if (!clientPorts.count(frame.connection)) {
            clientPorts[frame.connection] = (unsigned short)(40000 + frame.connection);
            capture.Open(clientPorts[frame.connection], kServerPort);
        }
        const unsigned short clientPort = clientPorts[frame.connection];
        capture.Send(clientPort, frame.fromClient, frame.bytes);
        expected.push_back(Written(frame.fromClient ? clientPort : kServerPort, frame.bytes));
        disputed.push_back(DissectorReadsOtherwise(frame.bytes));
    }
    ASSERT_EQ(clientPorts.size(), 2u);

    Dissection seen;
    std::string failure;
    ASSERT_TRUE(Dissect(capture.Get(), kServerPort, "account-sign-on", seen, failure)) << failure;
    ASSERT_EQ(expected.size(), seen.frames.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], seen.frames[i]) << "frame " << i;
    EXPECT_EQ(ExpectedProblems(seen.packets, disputed), seen.problems);
}
