// Accounts that go on using their values after PM_UNLOAD, while the manager destroys them (as one
// does whose connection reports its end late): neither a removal nor a shutdown may hang on them,
// and everything they wrote while unloading is stored.
#include "Zel/core/tests/AccountTestSupport.h"

#include "Zel/core/accounts/AccountsData.h"
#include "Zel/net/ConnectionManagerApi.h"
#include "ZELCommon/tests/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace AccountTest;

namespace {

// Far beyond what the runs below take; reached only by a hang.
const DWORD kWatchdog = 120000;

// Whether the code an object runs (its virtual functions, its type) is still mapped: it is not
// once the library that built the object has been unloaded.
bool CodeMapped(CRefObject* object)
{
    void* table = *reinterpret_cast<void**>(object);
    MEMORY_BASIC_INFORMATION region = {};
    return VirtualQuery(table, &region, sizeof(region)) == sizeof(region) && region.State == MEM_COMMIT;
}

bool LibraryGone(const wchar_t* file)
{
    return GetModuleHandleW(file) == nullptr;
}

// A receiver slow to read what the manager passes on, as a window busy elsewhere is: it holds the
// first notice of one account until that account's library is unloaded, then reads it and every
// one behind it. A payload whose code went with the library is counted, not read, and kept, so
// that its destructor, gone too, never runs.
class LateReader : public QueueReceiver {
public:
    LateReader(Services::CServicesManager& bus, unsigned account, const wchar_t* library, const std::vector<int>& codes)
        : bus(bus), account(account), library(library)
    {
        queue = bus.CreateQueue(this, CZELString(L"Late reader"));
        for (int code : codes) bus.Subscribe(GUID_PROTOCOLS_MANAGER, code, queue);
    }
    ~LateReader() override
    {
        if (queue) bus.DestroyQueue(queue);
    }

    int HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2) override
    {
        if (msgClass != GUID_PROTOCOLS_MANAGER) return 0;
        if (!LibraryGone(library)) {
            if (ValueOf(p1) != intptr_t(account)) return 0;
            holding = true;
            BusTest::WaitUntil([&] { return LibraryGone(library); }, 30000);
        }
        bool readable = true;
        for (CRefObject* payload : {p1, p2}) {
            if (!payload || CodeMapped(payload)) continue;
            readable = false;
            payload->AddRef(1);
        }
        std::lock_guard<std::mutex> hold(mutex);
        if (!readable) ++unreadable;
        else if (ValueOf(p1) == intptr_t(account)) events.push_back(Describe(code, p1, p2));
        return 0;
    }

    int Flush() { return BusTest::Flush(bus, queue); }

    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return events;
    }

    std::atomic<bool> holding{false};
    std::atomic<int> unreadable{0};

private:
    Services::CServicesManager& bus;
    const unsigned account;
    const wchar_t* const library;
    int queue = 0;
    std::mutex mutex;
    std::vector<Event> events;
};

}  // namespace

// An account removed while what it last said is still on its way: its library is unloaded, and
// whoever reads the notices later still finds them whole (status name and pictures, texts).
TEST_F(ManagerTest, NoticesPassedOnStayWholeAfterTheirAccountsLibraryIsUnloaded)
{
    auto probe = std::make_unique<FakePlugin>(L"Probe", L"Probe");
    ASSERT_TRUE(probe->Loaded());
    Start(L"Probe");
    const unsigned id = Create(GUID_FAKE_PROBE, L"probe");
    ASSERT_NE(id, 0u);
    struct Case {
        const char* name;
        int notice;
        intptr_t value;
        const wchar_t* text;
        int event;
        std::string kind;
        std::wstring statusName;
        std::wstring said;   // the text
        std::vector<int> images;
    };
    const Case cases[] = {
        {"status", ACC_STATUS_CHANGED, AccountStatus::Away, nullptr, PMEV_STATUS_CHANGED, "status",
         AccountStatus::Names[AccountStatus::Away], L"", {AccountStatus::Away}},
        {"warning", ACC_WARNING, 0, L"wrong password", PMEV_SHOW_TEXT, "string", L"", L"wrong password", {}},
        {"mail", ACC_MAIL_NOTICE, 0, L"two new letters", PMEV_SHOW_TITLED_TEXT, "pair", L"", L"two new letters", {}},
        {"icon", ACC_ICON_ADD, 42, nullptr, PMEV_ACCOUNT_TEXT, "array", L"", L"", {42}},
    };
    std::vector<int> codes;
    for (const Case& c : cases) codes.push_back(c.event);
    LateReader reader(bus, id, L"Probe.dll", codes);
    for (const Case& c : cases) ASSERT_EQ(probe->notify(id, c.notice, c.value, c.text, FAKE_NOTIFY_OWN), 1);
    for (const Case& c : cases) ASSERT_TRUE(recorder->WaitFor(c.event, intptr_t(id))) << c.name;
    ASSERT_TRUE(BusTest::WaitUntil([&] { return reader.holding.load(); }));

    // The manager's account holds the last reference to the library.
    probe.reset();
    manager->RemoveAccount(id);
    ASSERT_TRUE(BusTest::WaitUntil([] { return LibraryGone(L"Probe.dll"); }, 20000));
    reader.Flush();

    EXPECT_EQ(reader.unreadable, 0) << "a notice passed on still ran the unloaded library's code";
    const std::vector<Event> events = reader.Events();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = std::find_if(events.begin(), events.end(), [&](const Event& e) { return e.code == c.event; });
        ASSERT_NE(found, events.end());
        EXPECT_EQ(found->p2Kind, c.kind);
        EXPECT_EQ(found->name, c.statusName);
        EXPECT_EQ(found->text, c.said);
        EXPECT_EQ(found->images, c.images);
    }
}

TEST_F(ManagerTest, RemovalsOfAccountsStillBusyAfterUnloadFinish)
{
    FakePlugin probe(L"Probe", L"Probe");
    ASSERT_TRUE(probe.Loaded());
    probe.clearLog();
    Start(L"Probe");

    const int kRemovals = 50;
    TestSupport::RunWithWatchdog(kWatchdog, [&]() {
        for (int i = 0; i < kRemovals; ++i) {
            unsigned id = Create(GUID_FAKE_PROBE, L"probe");
            ASSERT_NE(id, 0u);
            manager->RemoveAccount(id);
            Settle();
        }
    });

    EXPECT_EQ(manager->GetAccountCount(), 0);
    EXPECT_EQ(probe.live(), 0);
    EXPECT_EQ(probe.Count(0, PM_UNLOAD), kRemovals);
    EXPECT_GT(probe.Count(0, CM_DISCONNECTED), 0);  // the late reports did run into the removals
}

TEST_F(ManagerTest, ShutdownsWithAccountsStillBusyAfterUnloadStoreEverything)
{
    FakePlugin probe(L"Probe", L"Probe");
    ASSERT_TRUE(probe.Loaded());
    probe.clearLog();

    const int kShutdowns = 20;
    TestSupport::RunWithWatchdog(kWatchdog, [&]() {
        for (int run = 0; run < kShutdowns; ++run) {
            Start(L"Probe");
            Settle();
            if (run == 0) {
                Create(GUID_FAKE_PROBE, L"first");
                Create(GUID_FAKE_PROBE, L"second");
            }
            ASSERT_EQ(manager->GetAccountCount(), 2);
            Stop();
        }
    });
    EXPECT_EQ(probe.live(), 0);
    EXPECT_GT(probe.Count(0, CM_DISCONNECTED), 0);

    // "settings.zel" is written when the store goes, with both accounts and every unload counted.
    store.reset();
    store.reset(new CSettingsStore(&bus, folder.File(L"settings.zel")));
    std::vector<unsigned char> blob = StoredAccounts();
    AccountsData::Parsed parsed = AccountsData::Parse(blob.data(), unsigned(blob.size()));
    ASSERT_EQ(parsed.records.size(), 2u);
    const wchar_t* const names[] = {L"first", L"second"};
    for (size_t i = 0; i < parsed.records.size(); ++i) {
        SCOPED_TRACE(i);
        ValueRecordList values;
        ASSERT_TRUE(AccountsData::ReadValues(parsed.records[i], values));
        ASSERT_TRUE(values.Find(CZELString(FAKE_VALUE_NAME)));
        EXPECT_EQ(Text(values.Find(CZELString(FAKE_VALUE_NAME))->ReadString(false)), names[i]);
        ASSERT_TRUE(values.Find(CZELString(FAKE_VALUE_UNLOADS)));
        EXPECT_EQ(values.Find(CZELString(FAKE_VALUE_UNLOADS))->ReadInt(), kShutdowns);
    }
}
