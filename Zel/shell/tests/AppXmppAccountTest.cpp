// XMPP accounts in the running program, with the real Jabber plug-in from the program's protocols
// folder against ejabberd: an account whose connection host is empty signs on at its JID's domain,
// whatever its kind; the "General" group made for a contact without a group goes from the list with
// him; and an account removed, or the program quitting, while it connects, while it is
// on line or while it waits to reconnect leaves nothing of the plug-in's code to be called once the
// library has gone: no keep-alive timer, no thread, no message.

// Before windows.h, which the others bring.
#include <winsock2.h>

#include "Jabber/account/AccountKinds.h"
#include "Zel/net/tests/LinuxPeer.h"
#include "Zel/net/tests/LoopbackSupport.h"
#include "Zel/shell/contactlist/ContactListCtrl.h"
#include "Zel/shell/tests/AppTestSupport.h"
#include "ZELCommon/tests/WindowScreenshot.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace AppTest;

namespace {

int Status(unsigned id)
{
    int status = -1;
    ProtocolsManagerService->GetStatus(id, &status);
    return status;
}

// The names here are ASCII.
std::string Narrow(const CZELString& text)
{
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) out += char(text.GetBuffer()[i]);
    return out;
}

std::wstring JabberLibrary()
{
    return ProgramFolder::Bin() + L"Protos\\Jabber\\Jabber.dll";
}

bool JabberLoaded()
{
    return GetModuleHandleW(JabberLibrary().c_str()) != nullptr;
}

// A new account of kind: alice@localhost on port, with no connection host of its own.
unsigned NewAccount(const ZEL_GUID& kind, int port)
{
    unsigned id = ProtocolsManagerService->CreateAccount(kind);
    if (!id) return 0;
    ProtocolsManagerService->SetAccountString(id, CZELString(L"Account name"), CZELString(L"alice"), 0);
    ProtocolsManagerService->SetAccountString(id, CZELString(L"Account password"), CZELString(L"alicepw"), 1);
    ProtocolsManagerService->SetAccountString(id, CZELString(L"Account server"), CZELString(L"localhost"), 0);
    ProtocolsManagerService->SetAccountInt(id, CZELString(L"Account port"), &port);
    // A plain stream, which is what the server here offers (one preset service's default is direct TLS).
    const char plain = 0;
    ProtocolsManagerService->SetAccountByte(id, CZELString(L"SSL"), &plain);
    return id;
}

class AppXmppAccount : public ::testing::Test {
protected:
    AppXmppAccount() : folder(L"AppXmppAccountTest") {}
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        ASSERT_TRUE(server.Start("ejabberd", {"user=alice:alicepw"})) << server.Failure();
        Start();
    }
    void TearDown() override { run.reset(); }

    // The program with no stored account: what an earlier run stored is gone.
    void Start()
    {
        DeleteFileW((folder.path + L"settings.zel").c_str());
        run.reset(new AppRun(folder, L"Missing", WithProtocolsFolder()));
        ASSERT_TRUE(run->started);
    }

    // Whether ejabberd has a session of alice.
    bool SignedOn()
    {
        std::string users;
        return server.Control("connected_users", &users) && users.find("alice@localhost/") != std::string::npos;
    }

    bool WaitOnline(unsigned id)
    {
        return PumpUntil([&] { return Status(id) == AccountStatus::Online; }, 30000) &&
               PumpUntil([&] { return SignedOn(); }, 10000);
    }

    AppFolder folder;
    PeerTest::LinuxPeer server;
    std::unique_ptr<AppRun> run;
};

}  // namespace

// The preset kinds name no server, and a plain account whose expert page was never saved has no
// connection host: each reaches the domain of its JID, on the account's port, and signs on there.
TEST_F(AppXmppAccount, AnAccountWithoutAConnectionHostSignsOnAtItsDomain)
{
    struct Case {
        const char* name;
        ZEL_GUID kind;
    } cases[] = {
        {"plain XMPP", GUID_XMPP_PROTOCOL},
        {"own service", GUID_XMPP_ZEL_PROTOCOL},
        {"preset service 1", GUID_XMPP_YANDEX_PROTOCOL},
        {"preset service 2", GUID_XMPP_GTALK_PROTOCOL},
        {"preset service 3", GUID_XMPP_LJ_PROTOCOL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned id = NewAccount(c.kind, server.Port());
        ASSERT_NE(0u, id) << "Jabber.dll in the program's Protos\\";
        CZELString host;
        ProtocolsManagerService->GetAccountString(id, CZELString(L"Manual connection server"), host, 0);
        EXPECT_TRUE(host.IsEmpty());
        ProtocolsManagerService->SetStatus(id, AccountStatus::Online);
        EXPECT_TRUE(WaitOnline(id)) << "status " << Status(id);
        ProtocolsManagerService->SetStatus(id, AccountStatus::Offline);
        EXPECT_TRUE(PumpUntil([&] { return !SignedOn(); }, 10000)) << "the session did not end";
        ProtocolsManagerService->RemoveAccount(id);
        ASSERT_TRUE(PumpUntil([&] { return ProtocolsManagerService->GetAccountCount() == 0; }));
    }
}

// The "General" group the account makes for a roster item without a group: the list shows it with
// its contact, and once the server takes him out of the roster, the group goes from the list the user
// sees too. The screenshots before and after are kept.
TEST_F(AppXmppAccount, TheGroupMadeForAContactWithoutOneGoesWithHim)
{
    server.Stop();
    ASSERT_TRUE(server.Start("ejabberd", {"admin-extra", "user=alice:alicepw", "user=carol:carolpw"}))
        << server.Failure();
    unsigned id = NewAccount(GUID_XMPP_PROTOCOL, server.Port());
    ASSERT_NE(0u, id);
    ProtocolsManagerService->SetStatus(id, AccountStatus::Online);
    ASSERT_TRUE(WaitOnline(id)) << "status " << Status(id);

    // The contacts of the account's groups, by the groups' names.
    auto groups = [&] {
        std::map<std::string, std::vector<std::string>> out;
        CZELArray<ContactListItemPair> items;
        ContactListDataService->GetAccountItems(id, items);
        for (int i = 0; i < items.GetCount(); ++i) {
            if (!items[i].groupId) continue;
            CZELString group, contact;
            ContactListDataService->GetPropertyString(items[i].groupId, CZELString(L"Account name"), group);
            std::vector<std::string>& members = out[Narrow(group)];
            if (items[i].contactId &&
                ContactListDataService->GetPropertyString(items[i].contactId, CZELString(L"Account name"), contact))
                members.push_back(Narrow(contact));
        }
        return out;
    };
    auto shown = [&](int group) {
        CContactListCtrl* list = run->App().ContactList();
        CZELLock hold(list->Lock());
        return list->FindGroupItem(intptr_t(group)) != nullptr;
    };
    // The handheld's screen.
    SetWindowPos(run->Window(), HWND_TOP, 0, 0, 240, 320, SWP_SHOWWINDOW);
    auto shoot = [&](const wchar_t* name) {
        RedrawWindow(run->Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        PumpFor(300);
        TestSupport::SaveScreenshot(run->Window(), false, name);
    };

    // Another login of alice's asks carol for her presence: the server pushes carol, without a group,
    // to every login of alice's.
    PeerTest::LinuxPeer party;
    ASSERT_TRUE(party.Start("xmpp-party", {std::to_string(server.Port()), "alice@localhost/party", "alicepw",
                                           "--subscribe", "carol@localhost"}))
        << party.Failure();
    const std::map<std::string, std::vector<std::string>> withCarol{{"General", {"carol@localhost"}}};
    ASSERT_TRUE(PumpUntil([&] { return groups() == withCarol; }, 20000)) << groups().size();
    int general = 0;
    {
        CZELArray<int> ids;
        ASSERT_TRUE(ContactListDataService->GetAccountGroups(id, ids));
        ASSERT_EQ(ids.GetCount(), 1);
        general = ids[0];
    }
    EXPECT_TRUE(PumpUntil([&] { return shown(general); }));
    shoot(L"xmpp_general_with_its_contact.png");

    ASSERT_TRUE(server.Control("delete_rosteritem alice localhost carol localhost"));
    EXPECT_TRUE(PumpUntil([&] { return groups().empty(); }, 10000)) << groups().size();
    EXPECT_TRUE(PumpUntil([&] { return !shown(general); }));
    shoot(L"xmpp_general_gone_with_its_contact.png");
    party.Stop();
}

// The account goes, with its library, in each state a user may remove it or quit in; what the
// program still holds of it is then run as time would run it: its timers come due.
TEST_F(AppXmppAccount, NothingOfThePluginOutlivesItsLibrary)
{
    // A server that takes the connection and never answers: the account stays connecting.
    PeerTest::StartWinsock();
    int silentPort = 0;
    SOCKET silent = PeerTest::ListenLoopback(4, &silentPort);
    ASSERT_NE(silent, INVALID_SOCKET);

    enum State { Connecting, Online, Reconnecting };
    struct Case {
        const char* name;
        State state;
        bool quit;  // the program quits rather than the account being removed
    } cases[] = {
        {"removed while connecting", Connecting, false},
        {"removed on line", Online, false},
        {"removed while waiting to reconnect", Reconnecting, false},
        {"quitting while connecting", Connecting, true},
        {"quitting on line", Online, true},
        {"quitting while waiting to reconnect", Reconnecting, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!run) {
            ASSERT_NO_FATAL_FAILURE(Start());
        }
        if (!server.IsRunning()) {
            ASSERT_TRUE(server.Start("ejabberd", {"user=alice:alicepw"})) << server.Failure();
        }
        ASSERT_FALSE(JabberLoaded());
        unsigned id = NewAccount(GUID_XMPP_PROTOCOL, c.state == Connecting ? silentPort : server.Port());
        ASSERT_NE(0u, id);
        ASSERT_TRUE(JabberLoaded());
        ProtocolsManagerService->SetStatus(id, AccountStatus::Online);
        if (c.state == Connecting) {
            ASSERT_TRUE(PumpUntil([&] { return Status(id) == AccountStatus::Connecting; }));
            PumpFor(500);
            ASSERT_EQ(Status(id), AccountStatus::Connecting);
        } else {
            ASSERT_TRUE(WaitOnline(id));
            // On line, the account keeps its session alive through a timer of the program's.
            ASSERT_TRUE(PumpUntil([&] { return run->App().Timers().GetCount() == 1; }));
        }
        if (c.state == Reconnecting) {
            // The server goes away: the account waits to try again.
            server.Stop();
            ASSERT_TRUE(PumpUntil([&] { return Status(id) == AccountStatus::Offline; }, 20000));
        }

        if (c.quit) {
            run->Close();
            run.reset();
        } else {
            ProtocolsManagerService->RemoveAccount(id);
            ASSERT_TRUE(PumpUntil([&] { return ProtocolsManagerService->GetAccountCount() == 0; }));
        }
        EXPECT_TRUE(PumpUntil([] { return !JabberLoaded(); })) << "the library stays loaded";
        if (run) {
            EXPECT_EQ(run->App().Timers().GetCount(), 0) << "a timer of the plug-in's outlived its library";
            // Their time comes: the program calls what it holds.
            std::vector<int> due;
            for (int i = 0; i < run->App().Timers().GetCount(); ++i) due.push_back(run->App().Timers()[i].id);
            for (int timer : due) SendMessageW(run->Window(), WM_TIMER, WPARAM(timer), 0);
        }
        PumpFor(1000);
    }
    closesocket(silent);
}
