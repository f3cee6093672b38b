// The account behind the codec, on line with the fake session server, given the packets a server
// sends with their bodies mutated at a fixed seed: it stays on line on its one connection, and still
// reads what comes after them.
#include "Dax/tests/DaxHost.h"

#include "Dax/proto/MrimCommands.h"
#include "Zel/core/accounts/AccountCodes.h"

#include <random>

using namespace MrimTest;

class DaxSessionFuzzTest : public DaxHostTest {};

TEST_F(DaxSessionFuzzTest, MutatedPacketsOfEveryCommandLeaveTheSessionWorking)
{
    unsigned id = CreateAccount();
    server->afterLogin = {Packet(Mrim::CmdContactList, 0,
                                 ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1}}))};
    ASSERT_TRUE(GoOnline(id));
    contactList->SetAntispamMsgsFromNIL(true);
    std::vector<std::pair<unsigned, Bytes>> bodies;
    // Those that end a session by what they say are left out: ending it is their answer.
    for (const auto& body : ServerBodies())
        if (body.first != Mrim::CmdLogout && body.first != Mrim::CmdLoginRejected) bodies.push_back(body);
    std::mt19937 random(20261221);
    for (int round = 0; round < 3000; ++round) {
        const auto& chosen = bodies[random() % bodies.size()];
        Bytes body = chosen.second;
        MutateBody(body, random);
        server->SendPacket(chosen.first, random() % 4 ? 0 : unsigned(random()), body);
    }
    // Still on line and still reading: a message sent after them all reaches its chat. The list is
    // sent whole again first: a mutated one may have left Bob out, and his message then waits for
    // the anti-spam question.
    server->SendPacket(Mrim::CmdContactList, 0, ContactListBody({L"Work"}, {{"bob@example.org", L"Bob", 0, 1}}));
    server->SendPacket(Mrim::CmdMessageIncoming, 0,
                       Wire().U32(1).U32(0x00100000).Lps("bob@example.org").Lps16(L"still here").U32(0));
    EXPECT_TRUE(BusTest::WaitUntil(
        [&]() {
            for (const ContactListEvents::Event& event : listEvents->Events(CLE_INCOMING_MESSAGE))
                if (Text(event.message.text) == L"still here") return true;
            return false;
        },
        30000));
    EXPECT_EQ(AccountStatus::Online, Status(id));
    EXPECT_EQ(1, server->Connections());
}
