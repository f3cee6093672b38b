// A host name that gives many addresses, tried in turn: one that refuses is left at once, one that
// never answers is waited for up to its own limit, and all of them together only up to the limit of
// the whole connect, after which the connect fails as one that no address took.

#include "Zel/net/tests/NetTestSupport.h"
#include "Zel/net/NameLookup.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NetTest;

namespace {

const wchar_t kManyName[] = L"many.zel.invalid";

// Every name looks up to the same addresses, ports on 127.0.0.1 in the order given, as a server's
// or a proxy's name with dozens of addresses would. The list is of the test's own making, and freed
// by its own release.
class AddressesLookUp {
public:
    explicit AddressesLookUp(const std::vector<int>& ports)
    {
        Ports() = ports;
        SetNameLookup(&LookUp, &Release);
    }
    ~AddressesLookUp()
    {
        EXPECT_TRUE(WaitForConnectionWorkers(15000));
        SetNameLookup(nullptr);
    }

    AddressesLookUp(const AddressesLookUp&) = delete;
    AddressesLookUp& operator=(const AddressesLookUp&) = delete;

private:
    struct Node {
        addrinfo info;  // first: the list's pointers are the nodes'
        sockaddr_in address;
    };

    static std::vector<int>& Ports()
    {
        static std::vector<int> ports;
        return ports;
    }

    static int LookUp(const char*, const char*, const addrinfo* hints, addrinfo** result)
    {
        *result = nullptr;
        addrinfo** tail = result;
        for (int port : Ports()) {
            Node* node = new Node();
            node->address.sin_family = AF_INET;
            node->address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            node->address.sin_port = htons(u_short(port));
            node->info.ai_family = AF_INET;
            node->info.ai_socktype = hints->ai_socktype;
            node->info.ai_protocol = hints->ai_protocol;
            node->info.ai_addrlen = sizeof node->address;
            node->info.ai_addr = reinterpret_cast<sockaddr*>(&node->address);
            *tail = &node->info;
            tail = &node->info.ai_next;
        }
        return 0;
    }

    static void Release(addrinfo* result)
    {
        while (result) {
            addrinfo* next = result->ai_next;
            delete reinterpret_cast<Node*>(result);
            result = next;
        }
    }
};

class HostAddresses : public ConnectionFixture {};

}  // namespace

TEST_F(HostAddresses, AllTheAddressesTogetherAreTriedOnlyUntilTheConnectsLimit)
{
    UnansweredPort unanswered;
    ASSERT_TRUE(unanswered.Waits()) << "the loopback listener's queue never filled";
    ScriptedServer echo(Echo);
    const int silent = unanswered.Port();
    const int closed = ClosedPort();
    const int good = echo.Port();
    const std::vector<int> fortySilent(40, silent);
    std::vector<int> fortyRefusingThenGood(40, closed);
    fortyRefusingThenGood.push_back(good);

    ConnectWaitLimits shortEach, longEach, longAll;
    shortEach.addressMilliseconds = 300;
    shortEach.allMilliseconds = 1000;
    longEach.addressMilliseconds = 10000;
    longEach.allMilliseconds = 800;
    longAll.addressMilliseconds = 400;
    longAll.allMilliseconds = 10000;
    const ConnectWaitLimits usual;

    // took: at least atLeast, and well below atMost, which the addresses' own limits added up to
    // pass by far.
    const struct {
        const char* name;
        std::vector<int> ports;
        ConnectWaitLimits limits;
        int proxyType;
        intptr_t result;
        DWORD atLeast;
        DWORD atMost;
    } cases[] = {
        {"forty that never answer, each with a short limit", fortySilent, shortEach, PROXY_NONE, WSAETIMEDOUT,
         shortEach.allMilliseconds, 8000},
        {"forty that never answer, the first past the limit of all", fortySilent, longEach, PROXY_NONE,
         WSAETIMEDOUT, longEach.allMilliseconds, 6000},
        {"a proxy's forty that never answer", fortySilent, shortEach, PROXY_HTTP, WSAETIMEDOUT,
         shortEach.allMilliseconds, 8000},
        {"one that never answers holds the next past the limit of all", {silent, good}, longEach, PROXY_NONE,
         WSAETIMEDOUT, longEach.allMilliseconds, 6000},
        // The limit of each address is kept: the one after a silent one is still reached.
        {"one that never answers, then one that takes it", {silent, good}, longAll, PROXY_NONE, 0,
         longAll.addressMilliseconds, 8000},
        // Refusals take nothing from the limits: the walk goes on at once.
        {"forty that refuse, then one that takes it", fortyRefusingThenGood, usual, PROXY_NONE, 0, 0, 8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AddressesLookUp lookUp(c.ports);
        SetConnectWaitLimits(c.limits);
        const int acceptedBefore = echo.Accepted();
        OwnerQueue queue(bus, manager);
        CConnection* connection = manager.CreateConnection(queue.Handle());
        // The look-up answers every name with the case's ports: the ports named here are never used.
        ConnectionSettings settings = ToPeer(1080, c.proxyType, SECURE_NONE);
        (c.proxyType == PROXY_NONE ? settings.host : settings.proxyHost) = kManyName;

        const ULONGLONG started = GetTickCount64();
        ASSERT_EQ(manager.Connect(connection, settings), 0);
        const bool answered = queue.WaitFor(CM_CONNECT_RESULT, 1, 15000);
        const ULONGLONG took = GetTickCount64() - started;
        manager.Close(connection);  // ends a connect still waiting
        queue.Flush();
        if (!answered) {
            ADD_FAILURE() << "no connect result after " << took << " ms";
            manager.DestroyConnection(connection);
            continue;
        }
        EXPECT_EQ(queue.OfCode(CM_CONNECT_RESULT)[0].value, c.result) << Describe(queue.Messages());
        EXPECT_GE(took + 50, ULONGLONG(c.atLeast));
        EXPECT_LT(took, ULONGLONG(c.atMost));
        if (c.result == 0) {
            EXPECT_EQ(queue.Count(CM_ERROR_TEXT), 0) << Describe(queue.Messages());
            EXPECT_TRUE(WaitUntil([&] { return echo.Accepted() == acceptedBefore + 1; })) << echo.Accepted();
        } else {
            const std::wstring text = std::wstring(L"Can't connect to ") + kManyName;
            EXPECT_EQ(queue.Texts(CM_ERROR_TEXT), std::vector<std::wstring>{text}) << Describe(queue.Messages());
            EXPECT_EQ(echo.Accepted(), acceptedBefore);
        }
        manager.DestroyConnection(connection);
    }
}
