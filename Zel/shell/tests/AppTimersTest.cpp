// The accounts' keep-alive timers and the power states, read back from the handheld layer's power
// log: the unattended mode held while timers exist, wake-up launches scheduled for the earliest
// timer, and the running instance releasing a waiting wake-up launch.
#include "Zel/shell/tests/AppTestSupport.h"

#include "Zel/core/accounts/ManagerPayloads.h"
#include "Handheld/Power.h"

#include "ZELCommon/tests/WaitUntil.h"

#include <ctime>
#include <thread>

using namespace AppTest;

namespace {

// Shared by the callback and the tests. Both live outside the fixture and outlast each test, so
// SetUp clears them.
int Calls = 0;
unsigned NextInterval = 0;

// The return value decides the timer's fate: non-zero is the milliseconds to its next run, 0 ends
// it. The context is not used here; it serves to tell timers apart when cancelling.
unsigned CountingTimer(intptr_t context)
{
    ++Calls;
    return NextInterval;
}

// Returns a copy, so a log kept in a variable does not follow later calls; the tests ask again
// after each step.
HandheldPowerLog PowerLog()
{
    HandheldPowerLog log;
    HandheldGetPowerLog(&log);
    return log;
}

class AppTimers : public ::testing::Test {
protected:
    AppTimers() : folder(L"AppTimersTest") {}
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        run.reset(new AppRun(folder, L"Missing"));
        ASSERT_TRUE(run->started);
        Calls = 0;
        NextInterval = 0;
        // Cleared after the start, so the tests count only the calls they cause themselves.
        HandheldResetPowerLog();
    }
    void TearDown() override
    {
        // Also reached when SetUp ended before making the run, hence the check. AppRun's
        // destructor closes again, which then does nothing.
        if (run) run->Close();
    }

    CApplication& App() { return run->App(); }

    // What the queue "GUI" sends for PMEV_TIMER_SET and PMEV_TIMER_CANCEL: p1 the account.
    void Set(long long dueIn, intptr_t context = 7, unsigned account = 1)
    {
        // Whole seconds from now; a negative dueIn gives a time already past.
        CZELTime due(unsigned((long long)time(nullptr) + dueIn));
        CTimerPayload payload(due, &CountingTimer, context);
        CRefValue owner(account);
        // Both payloads are on this stack, so the message is sent, not posted: the call returns
        // once it has been handled. The cast to CRefObject* comes before the one to a number, so
        // the number is the base object's address.
        SendMessageW(run->Window(), CApplication::WM_APP_TIMER_SET, WPARAM(static_cast<CRefObject*>(&owner)),
                     LPARAM(static_cast<CRefObject*>(&payload)));
    }
    // Names the callback and context but no account, so the context must be the one given to Set.
    void Cancel(intptr_t context = 7)
    {
        CCallbackPayload payload(&CountingTimer, context);
        SendMessageW(run->Window(), CApplication::WM_APP_TIMER_CANCEL, 0, LPARAM(static_cast<CRefObject*>(&payload)));
    }
    // Delivers the timer's message by hand instead of waiting for it. The index is a place in the
    // current list, which shifts when an earlier timer ends.
    void Expire(int index)
    {
        SendMessageW(run->Window(), WM_TIMER, WPARAM(App().Timers()[index].id), 0);
    }

    // Declared before run so that it is destroyed after it: AppRun keeps a reference to the
    // folder.
    AppFolder folder;
    std::unique_ptr<AppRun> run;
};

}  // namespace

TEST_F(AppTimers, ACallbackThatEndsItsTimerEndsTheUnattendedMode)
{
    Set(120);
    ASSERT_EQ(App().Timers().GetCount(), 1);
    EXPECT_EQ(App().Timers()[0].id, 1);
    EXPECT_EQ(PowerLog().unattendedOnCalls, 1);
    NextInterval = 30000;
    Expire(0);
    EXPECT_EQ(Calls, 1);
    ASSERT_EQ(App().Timers().GetCount(), 1);
    long long due = App().Timers()[0].due.GetUnixTime();
    // 30000 ms puts the next run 30 s from now; the 2 s of slack absorb whole-second clocks and a
    // slow run.
    EXPECT_NEAR(double(due), double(time(nullptr) + 30), 2.0);
    EXPECT_EQ(PowerLog().unattendedOffCalls, 0);
    NextInterval = 0;
    Expire(0);
    EXPECT_EQ(Calls, 2);
    EXPECT_EQ(App().Timers().GetCount(), 0);
    EXPECT_EQ(PowerLog().unattendedOffCalls, 1);
    // An unknown id is ignored.
    SendMessageW(run->Window(), WM_TIMER, 4242, 0);
    EXPECT_EQ(Calls, 2);
}

TEST_F(AppTimers, CancellingTheLastTimerEndsTheUnattendedMode)
{
    Set(120, 1);
    Set(120, 2);
    // One request covers both timers; the second finds the mode already held.
    EXPECT_EQ(PowerLog().unattendedOnCalls, 1);
    Cancel(3);  // matches nothing
    Cancel(1);
    EXPECT_EQ(App().Timers().GetCount(), 1);
    EXPECT_EQ(PowerLog().unattendedOffCalls, 0);
    Cancel(2);
    EXPECT_EQ(App().Timers().GetCount(), 0);
    EXPECT_EQ(PowerLog().unattendedOffCalls, 1);
    EXPECT_EQ(Calls, 0);
}

// An account being removed takes its timers with it, before its plug-in can be unloaded; another
// account's stay and run.
TEST_F(AppTimers, AnAccountBeingRemovedEndsItsTimersOnly)
{
    Set(120, 1, 5);
    Set(120, 2, 6);
    Set(60, 3, 5);
    SendMessageW(run->Window(), CApplication::WM_APP_ACCOUNT_REMOVING, 5, 0);
    ASSERT_EQ(App().Timers().GetCount(), 1);
    EXPECT_EQ(App().Timers()[0].userData, 2);
    EXPECT_EQ(PowerLog().unattendedOffCalls, 0);
    NextInterval = 0;
    Expire(0);
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(PowerLog().unattendedOffCalls, 1);
    // The removed account's timers never ran.
    SendMessageW(run->Window(), WM_TIMER, 1, 0);
    SendMessageW(run->Window(), WM_TIMER, 3, 0);
    EXPECT_EQ(Calls, 1);
}

TEST_F(AppTimers, WithDontSleepTheUnattendedModeStays)
{
    App().Settings().dontSleep = true;
    Set(120);
    // NextInterval is still 0, so this run empties the list; Cancel below empties it a second way.
    Expire(0);
    Set(120);
    Cancel();
    EXPECT_EQ(PowerLog().unattendedOffCalls, 0);
}

TEST_F(AppTimers, ADueTimeAlreadyPastFiresAtOnce)
{
    Set(-100);
    ASSERT_EQ(App().Timers().GetCount(), 1);
    ASSERT_TRUE(PumpUntil([] { return Calls == 1; }, 3000));
    // The callback returned 0. PumpUntil checks only between messages, so the removal is complete
    // by now.
    EXPECT_EQ(App().Timers().GetCount(), 0);
}

TEST_F(AppTimers, TheUnattendedStateSchedulesAWakeupForTheEarliestTimer)
{
    Set(3);
    App().OnPowerState(L"Unattended");
    EXPECT_EQ(PowerLog().runAtTimeCalls, 0);  // 5 s or less: nothing changes
    EXPECT_EQ(PowerLog().unattendedOffCalls, 0);
    Cancel();
    // Leaves the unattended state first; otherwise the Set calls below could schedule launches
    // themselves, as the end of this test shows, and spoil the count of 1.
    App().OnPowerState(L"on");
    HandheldResetPowerLog();

    Set(60);
    Set(600, 8);
    App().OnPowerState(L"unattended");
    HandheldPowerLog log = PowerLog();
    EXPECT_EQ(log.runAtTimeCalls, 1);
    EXPECT_TRUE(log.runAtTimeScheduled);
    EXPECT_NE(std::wstring(log.runAtTimeApp).find(L"zel.exe"), std::wstring::npos);
    FILETIME scheduled, now;
    SystemTimeToFileTime(&log.runAtTime, &scheduled);
    SYSTEMTIME local;
    GetLocalTime(&local);
    SystemTimeToFileTime(&local, &now);
    // Both times are local and converted alike, so their difference needs no time zone. FILETIME
    // counts 100 ns units: 600000000 of them make the 60 s of the earlier timer.
    long long seconds = ((long long)(ULARGE_INTEGER{{scheduled.dwLowDateTime, scheduled.dwHighDateTime}}.QuadPart) -
                         (long long)(ULARGE_INTEGER{{now.dwLowDateTime, now.dwHighDateTime}}.QuadPart)) / 10000000;
    EXPECT_NEAR(double(seconds), 60.0, 2.0);
    // The mode is let go although two timers remain, since the scheduled launch now covers them.
    EXPECT_EQ(log.unattendedOffCalls, 1);
    EXPECT_EQ(Wide(App().LastPowerState()), L"unattended");

    // A new timer while unattended reschedules.
    Cancel(7);
    Cancel(8);
    HandheldResetPowerLog();
    // 30 s is above the 5 s limit, so a launch is scheduled and the unattended mode is not
    // requested.
    Set(30);
    EXPECT_EQ(PowerLog().runAtTimeCalls, 1);
    EXPECT_EQ(PowerLog().unattendedOnCalls, 0);
}

TEST_F(AppTimers, ResumingRunsDueTimersAndReleasesTheWakeupLaunch)
{
    // Stands in for a waiting launch. The event resets itself when a wait succeeds, so the second
    // wait below proves a second signal.
    HANDLE wakeup = CreateEventW(nullptr, FALSE, FALSE, L"ZEL-PDA-WAKEUP");
    ASSERT_NE(wakeup, nullptr);
    Set(120, 1);
    Set(-5, 2);  // already due
    // Index 1 is the timer set second. With its system timer gone, only the resume can run its
    // callback.
    KillTimer(run->Window(), UINT_PTR(App().Timers()[1].id));  // as while asleep: it did not fire
    HandheldResetPowerLog();
    App().OnPowerState(L"resuming");
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(App().Timers().GetCount(), 1);
    HandheldPowerLog log = PowerLog();
    EXPECT_EQ(log.unattendedOnCalls, 1);
    EXPECT_EQ(log.runAtTimeCalls, 1);
    EXPECT_FALSE(log.runAtTimeScheduled);  // the scheduled launch is cleared
    EXPECT_EQ(WaitForSingleObject(wakeup, 0), WAIT_OBJECT_0);

    Cancel(1);
    HandheldResetPowerLog();
    App().OnPowerState(L"RESUMING");
    EXPECT_EQ(PowerLog().unattendedOnCalls, 0);
    // With no timer left, resuming releases the mode instead of requesting it, yet still signals
    // the event.
    EXPECT_EQ(PowerLog().unattendedOffCalls, 1);
    EXPECT_EQ(WaitForSingleObject(wakeup, 0), WAIT_OBJECT_0);
    CloseHandle(wakeup);
}

TEST_F(AppTimers, TheMessageLoopReadsPowerNotifications)
{
    // The loop runs until the window closes; a power state is read at the next window message.
    HandheldResetPowerLog();
    HWND window = run->Window();
    std::thread device([window] {
        // Waits until the loop has asked for notifications, so the broadcast does not come before
        // anyone listens.
        TestSupport::WaitUntil([] { return PowerLog().notificationsHeld == 1; });
        HandheldBroadcastPowerState(L"suspend", POWER_STATE_SUSPEND);
        // Gives the loop a message at which to read the state. Posted before WM_CLOSE from the
        // same thread, it is also handled first.
        PostMessageW(window, WM_NULL, 0, 0);
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    int result = RunMessageLoop(App());
    device.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Wide(App().LastPowerState()), L"suspend");
    HandheldPowerLog log = PowerLog();
    EXPECT_STREQ(log.lastRequirementDevice, L"wav1:");
    EXPECT_EQ(log.lastRequirementFlags, POWER_NAME);
    // Whatever the loop acquired is given back by the time it returns.
    EXPECT_EQ(log.requirementsHeld, 0);
    EXPECT_EQ(log.notificationsHeld, 0);
    HandheldBroadcastPowerState(L"on", POWER_STATE_ON);
}
