// What the user is told when an account cannot be or stay on line, through Jabber.dll, the
// program's services and a scripted server on a loopback socket: a server's stream error in words of
// the user's language with the server's own words after them, and an account without a name or a
// password, which is never tried.
#include "Jabber/tests/FakeServerTransports.h"
#include "Jabber/tests/JabberTestHost.h"

#include <gtest/gtest.h>

namespace {

using JabberTest::FakeXmppServer;
using JabberTest::Host;
using JabberTest::PluginLibrary;
using JabberTest::ServerScript;
using JabberTest::TcpFakeServer;

const int kReconnectMs = 300;
const char kStreams[] = "xmlns='urn:ietf:params:xml:ns:xmpp-streams'";

std::string StreamError(const std::string& children)
{
    return "<stream:error>" + children + "</stream:error>";
}

class AccountWarningsTest : public ::testing::Test {
protected:
    // The language event is registered before the protocols manager starts, which subscribes to it.
    AccountWarningsTest() : languageEvent(bus.RegisterEvent(GUID_GUI, GUIEV_LANGUAGE_CHANGED)), host(bus)
    {
        plugin.SetTimings(kReconnectMs, 0);
    }
    ~AccountWarningsTest() override
    {
        // The plug-in's texts are shared by every account of the process: the next test reads English.
        bus.FireEvent(languageEvent, NewStringPayload(L"English"), nullptr, true);
        plugin.SetTimings(15000, 60000);
    }

    unsigned Account(const TcpFakeServer& server, const std::wstring& user = L"alice")
    {
        unsigned id = host.CreateAccount(GUID_XMPP_PROTOCOL);
        EXPECT_NE(id, 0u);
        host.Configure(id, user, L"alicepw", server.Port());
        return id;
    }

    std::shared_ptr<FakeXmppServer> OnlineSession(TcpFakeServer& server, size_t n)
    {
        std::shared_ptr<FakeXmppServer> session;
        TestSupport::WaitUntil([&] { return (session = server.Session(n)) && session->Online(); }, 20000);
        return session && session->Online() ? session : nullptr;
    }

    void SwitchLanguage(const wchar_t* name)
    {
        ASSERT_EQ(bus.FireEvent(languageEvent, NewStringPayload(name), nullptr, true), 0);
    }

    PluginLibrary plugin;
    Services::CServicesManager bus;
    int languageEvent;
    Host host;
};

// A stream error is told as a sentence for its condition, then the server's own words on a line of
// their own; the account comes back on the next connection.
TEST_F(AccountWarningsTest, AStreamErrorIsToldInTheUsersWordsWithTheServersAfterThem)
{
    ASSERT_TRUE(plugin.Loaded());
    const std::string s = kStreams;
    struct Case {
        const char* name;
        const wchar_t* language;  // switched to before the case; null: as it is
        std::string error;
        std::wstring warning;
    } cases[] = {
        {"a shutdown with the server's words", nullptr,
         StreamError("<system-shutdown " + s + "/><text " + s + ">Received SIGTERM</text>"),
         L"The server is shutting down.\r\nReceived SIGTERM"},
        {"a condition alone", nullptr, StreamError("<host-unknown " + s + "/>"),
         L"The server does not serve the account's domain."},
        {"words first, over several lines and padded", nullptr,
         StreamError("<text " + s + ">\n  too many\nstanzas  </text><policy-violation " + s + "/>"),
         L"The server ended the connection by its own rules.\r\ntoo many stanzas"},
        {"words holding the C1 line end and escape", nullptr,
         StreamError("<policy-violation " + s + "/><text " + s + ">too\xC2\x85many\xC2\x9B" "2Jstanzas</text>"),
         L"The server ended the connection by its own rules.\r\ntoo many 2Jstanzas"},
        {"a condition of the first XMPP servers", nullptr, StreamError("<xml-not-well-formed/>"),
         L"The server found malformed XML in the client's stream."},
        {"a condition nobody defined", nullptr, StreamError("<x-odd xmlns='urn:example'/><text>odd</text>"),
         L"The server ended the connection.\r\nodd"},
        {"an application's condition beside a defined one", nullptr,
         StreamError("<reset " + s + "/><quota xmlns='urn:example'/>"), L"The server reset the connection."},
        {"words past the bound are cut", nullptr,
         StreamError("<undefined-condition " + s + "/><text " + s + ">" + std::string(300, 'w') + "</text>"),
         L"The server ended the connection.\r\n" + std::wstring(200, L'w') + L"\x2026"},
        {"in Russian", L"Russian", StreamError("<system-shutdown " + s + "/><text " + s + ">Received SIGTERM</text>"),
         L"Сервер завершает работу.\r\nReceived SIGTERM"},
        {"a fault in the server's stream, in Russian", L"Russian", "<message><body></message></body>",
         L"Сервер прислал ошибочный XML."},
    };
    TcpFakeServer server({ServerScript()});
    unsigned id = Account(server);
    host.SetStatus(id, AccountStatus::Online);
    size_t connection = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.language) {
            ASSERT_NO_FATAL_FAILURE(SwitchLanguage(c.language));
        }
        ASSERT_TRUE(OnlineSession(server, connection)) << ::testing::PrintToString(host.Statuses(id));
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return host.AskStatus(id) == AccountStatus::Online; }, 5000));
        const size_t warnings = host.Warnings(id).size();
        server.Send(connection, c.error);
        ++connection;
        ASSERT_TRUE(OnlineSession(server, connection)) << ::testing::PrintToString(host.Statuses(id));
        const std::vector<std::wstring> got = host.Warnings(id);
        ASSERT_EQ(got.size(), warnings + 1);
        EXPECT_EQ(got.back(), c.warning);
    }
    host.SetStatus(id, AccountStatus::Offline);
}

// Another login took the resource: told in words, and the account stays off line.
TEST_F(AccountWarningsTest, AConflictIsToldAndNotFoughtBack)
{
    ASSERT_TRUE(plugin.Loaded());
    TcpFakeServer server({ServerScript()});
    unsigned id = Account(server);
    host.SetStatus(id, AccountStatus::Online);
    ASSERT_TRUE(OnlineSession(server, 0));
    server.Send(0, StreamError("<conflict " + std::string(kStreams) + "/><text " + kStreams + ">Replaced by new connection</text>"));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return !host.Warnings(id).empty(); }, 10000));
    EXPECT_EQ(host.Warnings(id), std::vector<std::wstring>{
                                     L"Another login with the same resource has taken over.\r\nReplaced by new connection"});
    Sleep(3 * kReconnectMs);
    EXPECT_EQ(server.Accepted(), 1);
    EXPECT_EQ(host.AskStatus(id), AccountStatus::Offline);
}

// An account without a name would sign in as "@server", one without a password could only be
// refused: neither is tried, and the user is told what is missing. Once filled in, it signs in.
TEST_F(AccountWarningsTest, AnAccountWithoutANameOrPasswordIsNotTriedAndSaysSo)
{
    ASSERT_TRUE(plugin.Loaded());
    const std::wstring noName = L"The account name is missing: enter it in the account's settings.";
    const std::wstring noPassword = L"The account password is missing: enter it in the account's settings.";
    struct Case {
        const char* name;
        const wchar_t* user;
        const wchar_t* password;
        std::wstring said;
    } cases[] = {
        {"no name", L"", L"alicepw", noName},
        {"a name of blanks only", L"  \t", L"alicepw", noName},
        {"no password", L"alice", L"", noPassword},
        {"neither", L"", L"", noName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpFakeServer server({ServerScript()});
        unsigned id = host.CreateAccount(GUID_XMPP_PROTOCOL);
        ASSERT_NE(id, 0u);
        host.Configure(id, c.user, c.password, server.Port());
        host.SetStatus(id, AccountStatus::Online);
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return !host.Warnings(id).empty(); }, 10000));
        EXPECT_EQ(host.Warnings(id), std::vector<std::wstring>{c.said});
        Sleep(3 * kReconnectMs);
        host.Settle(id);
        EXPECT_EQ(server.Accepted(), 0);
        EXPECT_EQ(host.AskStatus(id), AccountStatus::Offline);
        EXPECT_TRUE(host.Statuses(id).empty()) << ::testing::PrintToString(host.Statuses(id));

        host.Configure(id, L"alice", L"alicepw", server.Port());
        host.SetStatus(id, AccountStatus::Online);
        EXPECT_TRUE(OnlineSession(server, 0));
        EXPECT_EQ(host.Warnings(id).size(), 1u);
        host.SetStatus(id, AccountStatus::Offline);
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return host.AskStatus(id) == AccountStatus::Offline; }, 5000));
    }
}

}  // namespace
