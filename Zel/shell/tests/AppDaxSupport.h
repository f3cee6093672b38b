// The whole program with the real plug-ins and a Dax account signed on to the fake MRIM servers,
// its one contact Bob shown in a group "Work" without having authorised us, at the test's density
// (the parameter, 96 or 192 dpi). The main window is where the test puts it.
#pragma once

// The fake servers' header brings Winsock's, which must come before windows.h.
#include "Dax/tests/FakeMrimServers.h"
#include "Zel/shell/tests/AppTestSupport.h"

#include "Dax/DaxGuids.h"
#include "Dax/proto/MrimCommands.h"
#include "Dax/proto/tests/MrimTestSupport.h"
#include "Zel/shell/contactlist/CLNode.h"
#include "Zel/shell/contactlist/ContactListCtrl.h"
#include "Handheld/Device.h"

#include <memory>
#include <string>

namespace AppTest {

inline int AccountStatusOf(unsigned id)
{
    int status = -1;
    ProtocolsManagerService->GetStatus(id, &status);
    return status;
}

class AppWithDaxAccount : public ::testing::TestWithParam<int> {
protected:
    explicit AppWithDaxAccount(const wchar_t* folderName) : folder(folderName) {}
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        SetScreenLogPixels(GetParam());
        run.reset(new AppRun(folder, L"Missing", WithProtocolsFolder()));
        ASSERT_TRUE(run->started);
        server.reset(new MrimTest::FakeSessionServer);
        redirector.reset(new MrimTest::FakeRedirector(server->Port()));
        server->afterLogin = {MrimTest::Packet(
            Mrim::CmdContactList, 0, MrimTest::ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1, 0, 1}}))};
        account = ProtocolsManagerService->CreateAccount(GUID_DAX_PROTOCOL);
        ASSERT_NE(0u, account) << "Dax.dll in the program's Protos\\";
        ProtocolsManagerService->SetAccountString(account, CZELString(L"Account name"), CZELString(L"me@example.org"),
                                                  0);
        ProtocolsManagerService->SetAccountString(account, CZELString(L"Account password"), CZELString(L"secret"), 1);
        ProtocolsManagerService->SetAccountString(account, CZELString(L"Server host"), CZELString(L"127.0.0.1"), 0);
        int port = redirector->Port();
        ProtocolsManagerService->SetAccountInt(account, CZELString(L"Server port"), &port);
        ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
        ASSERT_TRUE(PumpUntil([&] { return AccountStatusOf(account) == AccountStatus::Online; }))
            << AccountStatusOf(account);
        ASSERT_TRUE(PumpUntil([&] { return (bob = FirstContact()) != 0; })) << "Bob in the list";
    }
    void TearDown() override
    {
        if (run && account) {
            ProtocolsManagerService->SetStatus(account, AccountStatus::Offline);
            PumpUntil([&] { return AccountStatusOf(account) == AccountStatus::Offline; });
        }
        run.reset();
        redirector.reset();
        server.reset();
        SetScreenLogPixels(0);
    }

    CContactListCtrl& List() { return *run->App().ContactList(); }
    // The account's first contact as the list shows it, 0 before it does.
    int FirstContact()
    {
        CZELLock hold(List().Lock());
        CCLAccountNode* node = List().FindAccountNode(account);
        for (CCLNode* group = node ? node->firstChild : nullptr; group; group = group->next)
            if (CCLNode* contact = group->firstChild) return int(contact->ItemId());
        return 0;
    }
    // Selects a node of the current view as a tap does.
    void Select(CCLNode* node) { List().SelectByTap(node); }
    std::wstring Shot(const std::wstring& what) { return what + L"_" + std::to_wstring(GetParam()) + L".png"; }
    int Scale(int value) const { return (value * GetParam() + 48) / 96; }

    AppFolder folder;
    std::unique_ptr<AppRun> run;
    std::unique_ptr<MrimTest::FakeSessionServer> server;
    std::unique_ptr<MrimTest::FakeRedirector> redirector;
    unsigned account = 0;
    int bob = 0;
};

}  // namespace AppTest
