// The session through the real bus, protocols manager and connection service against the fake
// redirector and session server: login, pings, status changes, losses and refusals.
#include "Dax/tests/DaxHost.h"

#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/MrimRequests.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/plugin/PopupMenu.h"
#include "ZELCommon/TextCut.h"

#include <set>
#include <thread>

using namespace MrimTest;

namespace {

Bytes ExpectedLogin(unsigned value, const std::string& uri)
{
    return Wire().Lps("me@example.org").Lps("secret").U32(value).Lps(uri).U32(0).U32(0)
        .U32(0x3FF).Lps("client=\"ZEL PDA WM\" version=\"2.0\" build=\"2140\"").Lps("ru")
        .Lps("ZEL PDA Symbian (build 2140);");
}

} // namespace

class DaxSessionTest : public DaxHostTest {
protected:
    // The account's cells in the status strip, built from the manager's events as the program's
    // status panel builds them: cell 0 the status, cell 1 the mailbox while it is shown.
    std::vector<std::vector<int>> Cells(unsigned id)
    {
        Settle();
        std::vector<std::vector<int>> cells;
        for (const AccountTest::Event& event : recorder->Events()) {
            if (event.v1 != intptr_t(id)) continue;
            if (event.code == PMEV_ACCOUNT_TEXT) {
                cells.push_back(event.images);
            } else if (event.code == PMEV_ACCOUNT_XSTATUS && event.index >= 0 && event.index < int(cells.size())) {
                cells[size_t(event.index)] = event.images;
            } else if (event.code == PMEV_ACCOUNT_INDICATOR && event.v2 >= 0 && event.v2 < intptr_t(cells.size())) {
                cells.erase(cells.begin() + event.v2);
            } else if (event.code == PMEV_STATUS_CHANGED && !cells.empty()) {
                cells[0] = event.images;
            }
        }
        return cells;
    }

    size_t MailNotices()
    {
        Settle();
        return recorder->Events(PMEV_SHOW_TITLED_TEXT).size();
    }

    // Answers every web-session request the server got since the last call.
    void AnswerWebSessions()
    {
        for (const ReceivedPacket& packet : server->Received())
            if (packet.header.command == Mrim::CmdWebSessionRequest && answered.insert(packet.header.sequence).second)
                server->SendPacket(Mrim::CmdWebSessionKey, packet.header.sequence, Wire().U32(1).Lps("K"));
    }

    std::set<unsigned> answered;
};

TEST_F(DaxSessionTest, RedirectorSessionLoginOnline)
{
    unsigned id = CreateAccount();
    ASSERT_NE(0u, id);
    manager->SetStatus(id, AccountStatus::Online);
    ReceivedPacket login;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdLogin, login));
    EXPECT_EQ(ToHex(ExpectedLogin(1, "STATUS_ONLINE")), ToHex(login.body));
    std::vector<ReceivedPacket> received = server->Received();
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(unsigned(Mrim::CmdHello), received[0].header.command);
    EXPECT_EQ(0u, received[0].header.bodyLength);
    EXPECT_EQ(received[0].header.sequence + 1, login.header.sequence);
    EXPECT_TRUE(WaitStatus(id, AccountStatus::Online));
    EXPECT_EQ(1, redirector->served.load());

    // Away while online goes out at once.
    manager->SetStatus(id, AccountStatus::Away);
    ReceivedPacket change;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdChangeStatus, change));
    EXPECT_EQ(ToHex(Wire().U32(2).Lps("STATUS_AWAY").U32(0).U32(0).U32(0x3FF)), ToHex(change.body));
    EXPECT_TRUE(WaitStatus(id, AccountStatus::Away));
}

TEST_F(DaxSessionTest, RedirectorAnswerSplitAcrossWritesIsReadToItsLineEnd)
{
    unsigned id = CreateAccount(FakeRedirector::Split);
    EXPECT_TRUE(GoOnline(id));
}

// Closed without a line, or with one that names no host and port: told as a failed connect, each time.
TEST_F(DaxSessionTest, RedirectorWithoutAnAnswerFailsTheConnectAndRetries)
{
    for (FakeRedirector::Mode mode : {FakeRedirector::Nothing, FakeRedirector::Garbage}) {
        SCOPED_TRACE(int(mode));
        redirector.reset();
        server.reset();
        recorder->Clear();
        unsigned id = CreateAccount(mode);
        manager->SetStatus(id, AccountStatus::Online);
        // Each failure goes offline and asks again after the (shortened) wait.
        EXPECT_TRUE(BusTest::WaitUntil([&]() { return redirector->served >= 3; }, 10000));
        EXPECT_NE(AccountStatus::Online, Status(id));
        EXPECT_EQ(0, server->Connections());
        const std::vector<std::wstring> warnings = Warnings();
        EXPECT_GE(warnings.size(), size_t(2));
        for (const std::wstring& warning : warnings) EXPECT_EQ(L"Can't connect to 127.0.0.1", warning);
        manager->SetStatus(id, AccountStatus::Offline);
        EXPECT_TRUE(WaitStatus(id, AccountStatus::Offline));
    }
}

// A redirector or session server that takes the connection and then says nothing: the connection
// service's own limits end with the connect result, so the account bounds the sign-on itself, says
// it could not connect, as the service does, and tries again later.
TEST_F(DaxSessionTest, ASignOnThatNeverFinishesEndsWithTheFailedConnectionsText)
{
    typedef void (*SetLimit)(unsigned);
    SetLimit setLimit =
        reinterpret_cast<SetLimit>(reinterpret_cast<void*>(GetProcAddress(plugin, "DaxSetSignOnLimit")));
    ASSERT_NE(nullptr, setLimit);
    const unsigned limit = 1000;
    setLimit(limit);
    const struct {
        const char* name;
        FakeRedirector::Mode redirectorMode;
        bool sessionSilent;
    } cases[] = {
        {"redirector silent", FakeRedirector::Silent, false},
        {"session server silent", FakeRedirector::Whole, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        redirector.reset();
        server.reset();
        recorder->Clear();
        unsigned id = CreateAccount(c.redirectorMode);
        server->silent = c.sessionSilent;
        const ULONGLONG started = GetTickCount64();
        manager->SetStatus(id, AccountStatus::Online);
        EXPECT_TRUE(BusTest::WaitUntil([&]() { return !Warnings().empty(); }, 15000)) << "status " << Status(id);
        EXPECT_GE(GetTickCount64() - started, ULONGLONG(limit) - 50);
        EXPECT_EQ(std::vector<std::wstring>{L"Can't connect to 127.0.0.1"}, Warnings());
        manager->SetStatus(id, AccountStatus::Offline);
        EXPECT_TRUE(WaitStatus(id, AccountStatus::Offline));
    }
    setLimit(60000);
}

TEST_F(DaxSessionTest, StatusChosenWhileConnectingWaitsForTheLogin)
{
    unsigned id = CreateAccount();
    server->pingInterval = 0;
    manager->SetStatus(id, AccountStatus::Online);
    manager->SetStatus(id, AccountStatus::DoNotDisturb);
    ASSERT_TRUE(WaitStatus(id, AccountStatus::DoNotDisturb));
    ReceivedPacket login;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdLogin, login));
    // Nothing but hello and login went out before the login was accepted.
    std::vector<ReceivedPacket> received = server->Received();
    EXPECT_EQ(unsigned(Mrim::CmdHello), received[0].header.command);
    EXPECT_EQ(unsigned(Mrim::CmdLogin), received[1].header.command);
    for (const AccountTest::Event& event : recorder->Events(PMEV_STATUS_CHANGED)) {
        if (event.v1 != intptr_t(id)) continue;
        // Connecting, then the chosen status; never a connected status before the login.
        EXPECT_TRUE(event.status == AccountStatus::Connecting || event.status == AccountStatus::DoNotDisturb ||
                    event.status == AccountStatus::Offline)
            << event.status;
    }
}

TEST_F(DaxSessionTest, PingsAtTheIntervalWhileOnline)
{
    unsigned id = CreateAccount();
    server->pingInterval = 45;
    ASSERT_TRUE(GoOnline(id));
    Settle();
    std::vector<AccountTest::Event> timers = recorder->Events(PMEV_TIMER_SET);
    ASSERT_FALSE(timers.empty());
    AccountTest::Event timer = timers.back();
    ASSERT_NE(nullptr, timer.callback);
    EXPECT_EQ(45000u, timer.callback(timer.context));
    ReceivedPacket ping;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdPing, ping));
    EXPECT_EQ(0u, ping.header.bodyLength);

    // A new interval restarts the timer.
    server->SendPacket(Mrim::CmdConnectionParams, 0, Wire().U32(90));
    ASSERT_TRUE(BusTest::WaitUntil([&]() {
        Settle();
        return recorder->Events(PMEV_TIMER_CANCEL).size() >= 1 && recorder->Events(PMEV_TIMER_SET).size() >= 2;
    }));
    EXPECT_EQ(90000u, timer.callback(timer.context));

    // Offline, the tick stops the timer.
    manager->SetStatus(id, AccountStatus::Offline);
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    EXPECT_EQ(0u, timer.callback(timer.context));
}

// The ping timer starts with the hello's answer. A tick that comes while the login still waits for
// its answer (a slow server, a slow line) sends nothing and keeps the timer: ended then, it left the
// session that login opens without a ping, for the server to drop.
TEST_F(DaxSessionTest, APingDueBeforeTheLoginIsAnsweredKeepsTheTimer)
{
    unsigned id = CreateAccount();
    server->pingInterval = 45;
    server->holdLogin = true;
    manager->SetStatus(id, AccountStatus::Online);
    ReceivedPacket login;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdLogin, login));
    ASSERT_TRUE(BusTest::WaitUntil([&]() {
        Settle();
        return !recorder->Events(PMEV_TIMER_SET).empty();
    }));
    const AccountTest::Event timer = recorder->Events(PMEV_TIMER_SET).back();
    ASSERT_NE(nullptr, timer.callback);
    ASSERT_EQ(AccountStatus::Connecting, Status(id));
    EXPECT_EQ(45000u, timer.callback(timer.context)) << "the timer goes on while connecting";
    Settle();
    EXPECT_EQ(0, server->Count(Mrim::CmdPing)) << "no ping before the login is answered";

    server->SendPacket(Mrim::CmdLoginAck, login.header.sequence, Bytes());
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Online));
    EXPECT_EQ(45000u, timer.callback(timer.context));
    ReceivedPacket ping;
    EXPECT_TRUE(server->WaitFor(Mrim::CmdPing, ping));
    EXPECT_EQ(1u, recorder->Events(PMEV_TIMER_SET).size());
}

// An account keeps one ping timer whatever order and number of intervals the server sends: each
// interval once started a timer of its own, so a hello answered again and again left that many
// timers pinging for the whole session.
TEST_F(DaxSessionTest, OnePingTimerHoweverOftenTheIntervalComes)
{
    const struct {
        const char* name;
        std::vector<Bytes> helloAnswer;
    } cases[] = {
        {"the hello answered three times",
         {Packet(Mrim::CmdHelloAck, 1, Wire().U32(30)), Packet(Mrim::CmdHelloAck, 1, Wire().U32(30)),
          Packet(Mrim::CmdHelloAck, 1, Wire().U32(30))}},
        {"an interval before the hello's answer",
         {Packet(Mrim::CmdConnectionParams, 0, Wire().U32(60)), Packet(Mrim::CmdHelloAck, 1, Wire().U32(30))}},
    };
    // The timers the program would hold: a cancel ends one, when there is one.
    auto liveTimers = [&]() {
        Settle();
        size_t live = 0;
        for (const AccountTest::Event& event : recorder->Events()) {
            if (event.code == PMEV_TIMER_SET) ++live;
            if (event.code == PMEV_TIMER_CANCEL && live > 0) --live;
        }
        return live;
    };
    unsigned id = CreateAccount();
    ASSERT_NE(0u, id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->Clear();
        server->helloAnswer = c.helloAnswer;
        ASSERT_TRUE(GoOnline(id));
        // A last interval while on line restarts the one timer.
        server->SendPacket(Mrim::CmdConnectionParams, 0, Wire().U32(45));
        ASSERT_TRUE(BusTest::WaitUntil([&]() {
            Settle();
            const std::vector<AccountTest::Event> set = recorder->Events(PMEV_TIMER_SET);
            return !set.empty() && set.back().callback && set.back().callback(set.back().context) == 45000u;
        }));
        EXPECT_EQ(1u, liveTimers());
        manager->SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
        EXPECT_EQ(0u, liveTimers());
    }
}

TEST_F(DaxSessionTest, ComesBackAfterTheServerDropsIt)
{
    unsigned id = CreateAccount();
    ASSERT_TRUE(GoOnline(id));
    server->Drop();
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    EXPECT_TRUE(WaitStatus(id, AccountStatus::Online));
    EXPECT_EQ(2, server->Connections());
    EXPECT_EQ(2, redirector->served.load());
}

TEST_F(DaxSessionTest, OversizedPacketDropsTheSessionAndComesBack)
{
    unsigned id = CreateAccount();
    ASSERT_TRUE(GoOnline(id));
    server->Send(Wire().U32(0xDEADBEEF).U32(0x00010013).U32(1).U32(0x1009).U32(0xFFFFFFF0).Raw(Bytes(24, 0)));
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    EXPECT_TRUE(WaitStatus(id, AccountStatus::Online));
}

TEST_F(DaxSessionTest, RejectedLoginStaysOfflineWithTheReason)
{
    unsigned id = CreateAccount();
    server->acceptLogin = false;
    server->rejectReason = "Invalid password";
    manager->SetStatus(id, AccountStatus::Online);
    ASSERT_TRUE(BusTest::WaitUntil([&]() {
        Settle();
        return !Warnings().empty();
    }));
    EXPECT_EQ(L"Invalid password", Warnings()[0]);
    EXPECT_TRUE(WaitStatus(id, AccountStatus::Offline));
    Sleep(800);
    EXPECT_EQ(1, server->Connections());
    EXPECT_EQ(AccountStatus::Offline, Status(id));
}

// The server's reason is shown in a notice bubble: cut as every peer's text there is, with a mark,
// and never inside a character.
TEST_F(DaxSessionTest, ARejectionsReasonIsCutForTheNotice)
{
    const std::string emoji = "\xF0\x9F\x98\x80";  // two units
    const std::wstring mark = L"\x2026";
    struct Case {
        const char* name;
        std::string reason;
        std::wstring shown;
    } cases[] = {
        {"as long as a notice's field", std::string(MaxNoticeFieldUnits, 'a'), std::wstring(MaxNoticeFieldUnits, L'a')},
        {"one unit more", std::string(MaxNoticeFieldUnits + 1, 'b'), std::wstring(MaxNoticeFieldUnits, L'b') + mark},
        {"megabytes", std::string(2 << 20, 'c'), std::wstring(MaxNoticeFieldUnits, L'c') + mark},
        {"a character across the cut", std::string(MaxNoticeFieldUnits - 1, 'd') + emoji + "dd",
         std::wstring(MaxNoticeFieldUnits - 1, L'd') + mark},
    };
    unsigned id = CreateAccount();
    server->acceptLogin = false;
    size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->rejectReason = c.reason;
        manager->SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(BusTest::WaitUntil([&]() {
            Settle();
            return Warnings().size() > shown;
        }));
        EXPECT_TRUE(Warnings()[shown] == c.shown) << Warnings()[shown].size();
        ++shown;
        ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    }
}

TEST_F(DaxSessionTest, LogoutForALoginElsewhereStaysOffline)
{
    unsigned id = CreateAccount();
    ASSERT_TRUE(GoOnline(id));
    server->SendPacket(Mrim::CmdLogout, 0, Wire().U32(0x10));
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    ASSERT_TRUE(BusTest::WaitUntil([&]() {
        Settle();
        return !Warnings().empty();
    }));
    EXPECT_EQ(L"Account being used on another computer", Warnings()[0]);
    Sleep(800);
    EXPECT_EQ(1, server->Connections());
}

TEST_F(DaxSessionTest, MailCountersAndWebSession)
{
    unsigned id = CreateAccount();
    ASSERT_TRUE(GoOnline(id));
    server->SendPacket(Mrim::CmdUserInfo, 0, Wire().Lps("MESSAGES.TOTAL").Lps16(L"9").Lps("MESSAGES.UNREAD").Lps16(L"3"));
    ReceivedPacket request;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdWebSessionRequest, request));
    server->SendPacket(Mrim::CmdWebSessionKey, request.header.sequence, Wire().U32(1).Lps("K+1"));
    ASSERT_TRUE(BusTest::WaitUntil([&]() {
        Settle();
        return !recorder->Events(PMEV_SHOW_TITLED_TEXT).empty();
    }));
    AccountTest::Event notice = recorder->Events(PMEV_SHOW_TITLED_TEXT)[0];
    EXPECT_EQ(L"Acc.: me@example.org\r\nIn your mailbox 3 unread messages", notice.text);
    // The account's name and the key are encoded in the link.
    EXPECT_EQ(L"http://auth.test/cgi-bin/auth?Login=me%40example.org&agent=K%2B1&page=http://mail.test/inbox", notice.link);
}

// A web-session key answers one request: the server sending it again, or unasked, neither opens the
// mailbox nor tells of the mail once more (a flood of keys once opened a browser for each).
TEST_F(DaxSessionTest, AWebSessionKeyActsOnceForItsRequest)
{
    unsigned id = CreateAccount();
    ASSERT_TRUE(GoOnline(id));
    // An unasked key does nothing.
    server->SendPacket(Mrim::CmdWebSessionKey, 0, Wire().U32(1).Lps("K0"));
    struct Case {
        const char* name;
        std::function<void()> ask;
        int event;
    } cases[] = {
        {"the mail notice",
         [&]() { server->SendPacket(Mrim::CmdUserInfo, 0, Wire().Lps("MESSAGES.UNREAD").Lps16(L"3")); },
         PMEV_SHOW_TITLED_TEXT},
        {"the inbox from the mail cell's menu",
         [&]() {
             CPopupMenu menu;
             manager->GetStatusMenu(id, 1, &menu);
             ASSERT_EQ(1, menu.GetCount());
             menu.items[0].callback(intptr_t(id), menu.items[0].argument);
         },
         PMEV_OPEN_URL},
    };
    int requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.ask();
        ReceivedPacket request;
        ASSERT_TRUE(server->WaitFor(Mrim::CmdWebSessionRequest, request, ++requests));
        for (int i = 0; i < 3; ++i) server->SendPacket(Mrim::CmdWebSessionKey, request.header.sequence, Wire().U32(1).Lps("K"));
        // Something the account answers after the keys shows they were handled.
        server->SendPacket(Mrim::CmdMessageIncoming, 0,
                           Wire().U32(700 + unsigned(requests)).U32(0x00100000).Lps("x@example.org").Lps16(L"x").U32(0));
        ReceivedPacket receipt;
        ASSERT_TRUE(server->WaitFor(Mrim::CmdMessageReceived, receipt, requests));
        Settle();
        EXPECT_EQ(1u, recorder->Events(c.event).size());
    }
    EXPECT_TRUE(recorder->Events(PMEV_DETAILS_RECEIVED).empty());
}

// Each web-session request waits for a key of its own, and the server answers them in turn: a mail
// notice asked for while the user's "Open Inbox" waits, or the other way round, leaves both to
// happen, where the later once took the earlier's place and the user's tap opened nothing.
TEST_F(DaxSessionTest, WebSessionRequestsThatCrossAreEachCarriedOut)
{
    unsigned id = CreateAccount();
    ASSERT_TRUE(GoOnline(id));
    const auto openInbox = [&]() {
        CPopupMenu menu;
        manager->GetStatusMenu(id, 1, &menu);
        ASSERT_EQ(1, menu.GetCount());
        menu.items[0].callback(intptr_t(id), menu.items[0].argument);
    };
    const auto newMail = [&]() { server->SendPacket(Mrim::CmdNewMail, 0, Wire().U32(1).Lps("ann@example.org").Lps("Hi")); };
    const struct {
        const char* name;
        std::function<void()> first, second;
    } cases[] = {
        {"the inbox, then a new mail", openInbox, newMail},
        {"a new mail, then the inbox", newMail, openInbox},
    };
    int requests = 0;
    size_t done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReceivedPacket request;
        c.first();
        ASSERT_TRUE(server->WaitFor(Mrim::CmdWebSessionRequest, request, ++requests));
        c.second();
        ASSERT_TRUE(server->WaitFor(Mrim::CmdWebSessionRequest, request, ++requests));
        AnswerWebSessions();
        ++done;
        EXPECT_TRUE(BusTest::WaitUntil([&]() {
            Settle();
            return recorder->Events(PMEV_OPEN_URL).size() >= done && recorder->Events(PMEV_SHOW_TITLED_TEXT).size() >= done;
        }));
        EXPECT_EQ(done, recorder->Events(PMEV_OPEN_URL).size());
        EXPECT_EQ(done, recorder->Events(PMEV_SHOW_TITLED_TEXT).size());
    }
}

// A new mail's sender and subject come from whoever wrote it: the notice shows at most a bubble
// line's worth of each, marked as cut, not the megabytes a packet may hold.
TEST_F(DaxSessionTest, ANewMailsNoticeShowsALineOfItsSenderAndSubject)
{
    unsigned id = CreateAccount();
    ASSERT_TRUE(GoOnline(id));
    const std::string longSender(100000, 's'), longSubject(3 * 1024 * 1024, 'x');
    server->SendPacket(Mrim::CmdNewMail, 0, Wire().U32(1).Lps(longSender).Lps(longSubject));
    ReceivedPacket request;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdWebSessionRequest, request));
    AnswerWebSessions();
    ASSERT_TRUE(BusTest::WaitUntil([&]() { return MailNotices() == 1; }));
    const std::wstring text = recorder->Events(PMEV_SHOW_TITLED_TEXT)[0].text;
    const std::wstring shownSender = std::wstring(MaxNoticeFieldUnits, L's') + L"\x2026";
    const std::wstring shownSubject = std::wstring(MaxNoticeFieldUnits, L'x') + L"\x2026";
    EXPECT_NE(text.find(shownSender + L"\r\n"), std::wstring::npos) << text.substr(0, 300);
    EXPECT_EQ(text.size() - text.find(shownSubject), shownSubject.size()) << text.substr(0, 300);
    EXPECT_LT(text.size(), size_t(4 * MaxNoticeFieldUnits));
}

// The unread count the server's user info gives is a number: the notice says the number read from it,
// not the megabytes the value may run to.
TEST_F(DaxSessionTest, TheUnreadMailNoticeSaysTheCountReadFromTheUserInfo)
{
    unsigned id = CreateAccount();
    ASSERT_TRUE(GoOnline(id));
    server->SendPacket(Mrim::CmdUserInfo, 0, Wire().Lps("MESSAGES.UNREAD").Lps16(L"3" + std::wstring(1 << 20, L'x')));
    ReceivedPacket request;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdWebSessionRequest, request));
    AnswerWebSessions();
    ASSERT_TRUE(BusTest::WaitUntil([&]() { return MailNotices() == 1; }));
    const std::wstring text = recorder->Events(PMEV_SHOW_TITLED_TEXT)[0].text;
    EXPECT_EQ(L"Acc.: me@example.org\r\nIn your mailbox 3 unread messages", text.substr(0, 200));
}

// The mailbox cell is shown once however often the server repeats the user's details, goes with the
// session, and the unread mail is told of once: a reconnection repeats the count, only a larger one
// is news.
TEST_F(DaxSessionTest, MailIsToldOnceAndItsCellGoesWithTheSession)
{
    unsigned id = CreateAccount();
    ASSERT_NE(0u, id);
    const Bytes threeUnread = Packet(Mrim::CmdUserInfo, 0, Wire().Lps("MESSAGES.TOTAL").Lps16(L"9").Lps("MESSAGES.UNREAD").Lps16(L"3"));
    server->afterLogin = {threeUnread, threeUnread};
    ASSERT_TRUE(GoOnline(id));
    ReceivedPacket request;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdWebSessionRequest, request));
    AnswerWebSessions();
    ASSERT_TRUE(BusTest::WaitUntil([&]() { return MailNotices() == 1; }));
    const std::vector<std::vector<int>> online = Cells(id);
    ASSERT_EQ(2u, online.size()) << "the status and one mailbox";
    const std::vector<int> offlinePicture = recorder->Events(PMEV_ACCOUNT_TEXT).front().images;

    struct Step {
        const char* name;
        std::function<void()> leave;
    };
    const Step steps[] = {
        {"the server drops the session", [&]() { server->Drop(); }},
        {"the user goes offline", [&]() { manager->SetStatus(id, AccountStatus::Offline); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int connections = server->Connections();
        step.leave();
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return Status(id) == AccountStatus::Offline && Cells(id).size() == 1; }));
        EXPECT_EQ(offlinePicture, Cells(id)[0]) << "the status cell shows the offline picture";
        // Back (by itself after a drop): the same count again is no news.
        manager->SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return server->Connections() == connections + 1; }));
        ASSERT_TRUE(WaitStatus(id, AccountStatus::Online));
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return Cells(id).size() == 2; }));
        Sleep(300);
        AnswerWebSessions();
        Sleep(300);
        EXPECT_EQ(1u, MailNotices());
        EXPECT_EQ(2u, Cells(id).size());
    }
    // More unread mail than before is.
    server->SendPacket(Mrim::CmdUserInfo, 0, Wire().Lps("MESSAGES.UNREAD").Lps16(L"4"));
    ASSERT_TRUE(BusTest::WaitUntil([&]() {
        AnswerWebSessions();
        return MailNotices() == 2;
    }));
    EXPECT_EQ(L"Acc.: me@example.org\r\nIn your mailbox 4 unread messages", recorder->Events(PMEV_SHOW_TITLED_TEXT)[1].text);
}

TEST_F(DaxSessionTest, HostilePacketsOfEveryCommandLeaveTheSessionWorking)
{
    unsigned id = CreateAccount();
    server->afterLogin = {Packet(Mrim::CmdContactList, 0,
                                 ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1}}))};
    ASSERT_TRUE(GoOnline(id));
    const Bytes bodies[] = {
        Bytes(),
        Wire().U32(1),
        Wire().U32(0).U32(0xFFFFFFFF),
        Wire().U32(1).U32(1).Lps("bob@example.org").U32(0x7FFFFFFF),
        Wire().U32(0x08).U32(0x08).Lps("bob@example.org").Lps("////").U32(0),
        Wire().U32(1).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0).Lps("x"),
        Hex("01 02 03 04 05 06 07"),
    };
    for (const Mrim::CommandInfo& row : Mrim::CommandTable) {
        if (row.direction != Mrim::Direction::FromServer || row.code == Mrim::CmdLogout ||
            row.code == Mrim::CmdLoginRejected)
            continue;
        for (const Bytes& body : bodies) server->SendPacket(row.code, 0x90000001, body);
    }
    server->SendPacket(0x7777, 0, Wire().U32(1));
    // Still online and still reading: a mail count that asks for a web session is answered.
    server->SendPacket(Mrim::CmdUserInfo, 0, Wire().Lps("MESSAGES.UNREAD").Lps16(L"2"));
    ReceivedPacket request;
    ASSERT_TRUE(server->WaitFor(Mrim::CmdWebSessionRequest, request));
    EXPECT_EQ(AccountStatus::Online, Status(id));
    EXPECT_EQ(1, server->Connections());
    EXPECT_NE(0, ContactByEmail(id, L"bob@example.org"));
}

// However the redirector's line ends (its line end, or only its close), the address is taken.
TEST_F(DaxSessionTest, RedirectorAnswerIsTakenUpToItsLineEndOrItsClose)
{
    for (FakeRedirector::Mode mode : {FakeRedirector::Whole, FakeRedirector::Split, FakeRedirector::NoLineEnd}) {
        SCOPED_TRACE(int(mode));
        redirector.reset();
        server.reset();
        unsigned id = CreateAccount(mode);
        ASSERT_TRUE(GoOnline(id));
        EXPECT_EQ(1, redirector->served.load());
        EXPECT_EQ(1, server->Connections());
        manager->SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    }
}

// Offline and straight back online, again and again: the notices of each earlier connection (the
// session's last data and close, and the redirector's close, which arrives after the session's
// connection was made and may share its address) reach the account late and must change nothing.
TEST_F(DaxSessionTest, NoticesOfEarlierConnectionsChangeNothing)
{
    unsigned id = CreateAccount();
    server->pingInterval = 0;
    ASSERT_TRUE(GoOnline(id));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // The old session still talks while the account leaves it.
        for (int i = 0; i < 5; ++i) server->SendPacket(Mrim::CmdMailboxStatus, 0, Wire().U32(unsigned(i)));
        manager->SetStatus(id, AccountStatus::Offline);
        manager->SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return server->Connections() == round + 2; }));
        ReceivedPacket login;
        ASSERT_TRUE(server->WaitFor(Mrim::CmdLogin, login, round + 2));
        ASSERT_TRUE(WaitStatus(id, AccountStatus::Online));
        // Time for any late notice to arrive: still online, on this one connection, no retry.
        Sleep(400);
        Settle();
        EXPECT_EQ(AccountStatus::Online, Status(id));
        EXPECT_EQ(round + 2, server->Connections());
        EXPECT_EQ(round + 2, redirector->served.load());
    }
    // The current session is the one that answers.
    server->SendPacket(Mrim::CmdUserInfo, 0, Wire().Lps("MESSAGES.UNREAD").Lps16(L"2"));
    ReceivedPacket request;
    EXPECT_TRUE(server->WaitFor(Mrim::CmdWebSessionRequest, request));
}

// An account with no redirector set goes nowhere; with no port set (or one out of range) it asks the
// redirector at 2042.
TEST_F(DaxSessionTest, SettingsDefaultToPort2042AndNoRedirectorHost)
{
    server.reset(new FakeSessionServer());
    redirector.reset(new FakeRedirector(server->Port(), FakeRedirector::Whole, 2042));
    if (redirector->Port() != 2042) GTEST_SKIP() << "port 2042 is taken here";
    struct Case {
        const char* name;
        const wchar_t* host;  // null: not set
        int port;             // -1: not set
        bool reachesTheRedirector;
    } cases[] = {
        {"nothing set", nullptr, -1, false},
        {"host only", L"127.0.0.1", -1, true},
        {"port zero", L"127.0.0.1", 0, true},
        {"port out of range", L"127.0.0.1", 70000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = redirector->served;
        unsigned id = manager->CreateAccount(GUID_DAX_PROTOCOL);
        ASSERT_NE(0u, id);
        manager->SetAccountString(id, CZELString(L"Account name"), CZELString(L"me@example.org"), 0);
        manager->SetAccountString(id, CZELString(L"Account password"), CZELString(L"secret"), 1);
        if (c.host) manager->SetAccountString(id, CZELString(L"Server host"), CZELString(c.host), 0);
        int port = c.port;
        if (c.port >= 0) manager->SetAccountInt(id, CZELString(L"Server port"), &port);
        CZELArray<ContactListItemPair> items;
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return contactList->GetAccountItems(id, items); }));
        manager->SetStatus(id, AccountStatus::Online);
        if (c.reachesTheRedirector) {
            EXPECT_TRUE(WaitStatus(id, AccountStatus::Online));
            EXPECT_EQ(before + 1, redirector->served.load());
        } else {
            Sleep(800);
            Settle();
            EXPECT_NE(AccountStatus::Online, Status(id));
            EXPECT_EQ(before, redirector->served.load());
        }
        manager->SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    }
}

// An account that lacks its name, its password or a redirector cannot sign in: asked to go online
// it says which one is missing, stays offline and tries nothing, now or later.
TEST_F(DaxSessionTest, AnAccountMissingASettingSaysWhichAndStaysOffline)
{
    server.reset(new FakeSessionServer());
    redirector.reset(new FakeRedirector(server->Port()));
    struct Case {
        const char* name;
        const wchar_t* account;
        const wchar_t* password;
        const wchar_t* host;
        std::wstring warning;
    } cases[] = {
        {"no name", L"", L"secret", L"127.0.0.1", L"Enter the account's address in its settings"},
        {"no password", L"me@example.org", L"", L"127.0.0.1", L"Enter the account's password in its settings"},
        {"no redirector", L"me@example.org", L"secret", L"",
         L"No server is set: enter its host and port in the account's settings (Advanced)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = redirector->served;
        unsigned id = manager->CreateAccount(GUID_DAX_PROTOCOL);
        ASSERT_NE(0u, id);
        manager->SetAccountString(id, CZELString(L"Account name"), CZELString(c.account), 0);
        manager->SetAccountString(id, CZELString(L"Account password"), CZELString(c.password), 1);
        manager->SetAccountString(id, CZELString(L"Server host"), CZELString(c.host), 0);
        int port = redirector->Port();
        manager->SetAccountInt(id, CZELString(L"Server port"), &port);
        CZELArray<ContactListItemPair> items;
        ASSERT_TRUE(BusTest::WaitUntil([&]() { return contactList->GetAccountItems(id, items); }));
        Settle();
        recorder->Clear();
        manager->SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(BusTest::WaitUntil([&]() {
            Settle();
            return !Warnings().empty();
        }));
        EXPECT_EQ(std::vector<std::wstring>{c.warning}, Warnings());
        Sleep(300);
        Settle();
        EXPECT_EQ(AccountStatus::Offline, Status(id));
        EXPECT_EQ(before, redirector->served.load());
        std::vector<int> shown;
        for (const AccountTest::Event& event : recorder->Events(PMEV_STATUS_CHANGED)) shown.push_back(event.status);
        EXPECT_EQ(std::vector<int>{AccountStatus::Offline}, shown) << "never shown connecting";
        manager->RemoveAccount(id);
    }
}

// The ping timer and the menus call in from threads of their own while the server talks: every one of
// them only posts to the account's queue, so the packets leave whole, one at a time, each with the
// next sequence number, and every incoming message gets its receipt.
TEST_F(DaxSessionTest, TicksAndMenuActionsFromOtherThreadsGoThroughTheAccountsQueue)
{
    unsigned id = CreateAccount();
    server->pingInterval = 30;
    server->afterLogin = {Packet(Mrim::CmdContactList, 0, ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1}}))};
    ASSERT_TRUE(GoOnline(id));
    ASSERT_TRUE(BusTest::WaitUntil([&]() { return ContactByEmail(id, L"bob@example.org") != 0; }));
    const int bob = ContactByEmail(id, L"bob@example.org");
    Settle();
    ASSERT_FALSE(recorder->Events(PMEV_TIMER_SET).empty());
    const AccountTest::Event timer = recorder->Events(PMEV_TIMER_SET).back();
    ASSERT_NE(nullptr, timer.callback);

    CPopupMenu chat;
    manager->FillChatMenu(id, bob, &chat);
    const CMenuItem* wakeUp = nullptr;
    for (int i = 0; i < chat.GetCount(); ++i)
        if (Text(chat.items[i].text) == L"Wakeup") wakeUp = &chat.items[i];
    ASSERT_NE(nullptr, wakeUp);
    CPopupMenu statuses;
    manager->GetStatusMenu(id, 0, &statuses);
    ASSERT_EQ(L"Away", Text(statuses.items[7].text));
    ASSERT_EQ(L"Online", Text(statuses.items[12].text));
    server->Clear();

    const int threads = 4, rounds = 40, messages = 120;
    std::atomic<int> tickAnswers{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t]() {
            for (int round = 0; round < rounds; ++round) {
                if (timer.callback(timer.context) == 30000u) ++tickAnswers;
                wakeUp->callback(intptr_t(id), wakeUp->argument);
                const CMenuItem& status = statuses.items[(t + round) % 2 ? 7 : 12];
                status.callback(intptr_t(id), status.argument);
            }
        });
    for (int i = 0; i < messages; ++i)
        server->SendPacket(Mrim::CmdMessageIncoming, 0,
                           Wire().U32(1000 + unsigned(i)).U32(0x00100000).Lps("bob@example.org").Lps16(L"hi").U32(0));
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(threads * rounds, tickAnswers.load());

    const int each = threads * rounds;
    EXPECT_TRUE(BusTest::WaitUntil([&]() {
        return server->Count(Mrim::CmdPing) == each && server->Count(Mrim::CmdMessage) == each &&
               server->Count(Mrim::CmdChangeStatus) == each && server->Count(Mrim::CmdMessageReceived) == messages;
    }, 20000)) << server->Count(Mrim::CmdPing) << " " << server->Count(Mrim::CmdMessage) << " "
               << server->Count(Mrim::CmdChangeStatus) << " " << server->Count(Mrim::CmdMessageReceived);
    std::vector<ReceivedPacket> received = server->Received();
    ASSERT_EQ(size_t(3 * each + messages), received.size());
    std::vector<bool> receipted(messages, false);
    for (size_t i = 0; i < received.size(); ++i) {
        const ReceivedPacket& packet = received[i];
        if (i > 0) {
            EXPECT_EQ(received[i - 1].header.sequence + 1, packet.header.sequence) << i;
        }
        switch (packet.header.command) {
        case Mrim::CmdPing: EXPECT_EQ(0u, packet.header.bodyLength); break;
        case Mrim::CmdMessage: EXPECT_EQ(ToHex(Mrim::WakeUpBody(L"bob@example.org")), ToHex(packet.body)); break;
        case Mrim::CmdChangeStatus: break;
        case Mrim::CmdMessageReceived: {
            ASSERT_EQ(23u, packet.body.size());
            const unsigned n = packet.body[19] | packet.body[20] << 8;
            ASSERT_TRUE(n >= 1000 && n < 1000u + messages) << n;
            EXPECT_FALSE(receipted[n - 1000]) << n;
            receipted[n - 1000] = true;
            break;
        }
        default: ADD_FAILURE() << "command " << packet.header.command;
        }
    }
    EXPECT_EQ(1, server->Connections());
    EXPECT_NE(AccountStatus::Offline, Status(id));
}

// A status chosen while the reconnection waits stops it: the waiting thread ends when told (the
// choice is not held up by it) and never asks for its status later.
TEST_F(DaxSessionTest, ChoosingAStatusStopsAWaitingReconnection)
{
    typedef void (*SetDelay)(unsigned);
    SetDelay setDelay = reinterpret_cast<SetDelay>(reinterpret_cast<void*>(GetProcAddress(plugin, "DaxSetReconnectDelay")));
    ASSERT_NE(nullptr, setDelay);
    setDelay(3000);
    unsigned id = CreateAccount();
    ASSERT_TRUE(GoOnline(id));
    server->Drop();
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Offline));
    const DWORD start = GetTickCount();
    manager->SetStatus(id, AccountStatus::Away);
    ASSERT_TRUE(WaitStatus(id, AccountStatus::Away));
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(2, redirector->served.load());
    // Past the wait the stopped thread would have ended: nothing more was asked.
    Sleep(3500);
    Settle();
    EXPECT_EQ(2, redirector->served.load());
    EXPECT_EQ(2, server->Connections());
    EXPECT_EQ(AccountStatus::Away, Status(id));
    setDelay(300);
}
