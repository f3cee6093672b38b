// The simulated notification-LED driver: the devices the tests set, their settings and the log.
#include "Handheld/Nled.h"
#include "Handheld/Power.h"

#include <gtest/gtest.h>

#include <vector>

// The LED tests install a device list in the simulated driver, call the NLED functions, then read
// the outcome back through the Handheld helpers. The list outlives a test, so both end by
// installing 1, -1 again. The power test follows the same pattern with its own call log, which it
// resets first.
TEST(Nled, DevicesCountSupportsAndSettings)
{
    // A device's index is its LED number and its value is the lCycleAdjust reported for it, so LED
    // 1 gives -1.
    const LONG devices[] = {0, -1, 3};
    HandheldSetNledDevices(devices, 3);
    NLED_COUNT_INFO count = {};
    ASSERT_TRUE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count));
    EXPECT_EQ(count.cLeds, 3u);
    NLED_SUPPORTS_INFO supports = {};
    supports.LedNum = 1;
    ASSERT_TRUE(NLedGetDeviceInfo(NLED_SUPPORTS_INFO_ID, &supports));
    EXPECT_EQ(supports.lCycleAdjust, -1);
    // Three devices are numbered 0 to 2, so 3 is the first number past the end.
    supports.LedNum = 3;
    EXPECT_FALSE(NLedGetDeviceInfo(NLED_SUPPORTS_INFO_ID, &supports));

    NLED_SETTINGS_INFO blink = {0, 2, 5000, 200, 0, 200, 200};
    EXPECT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &blink));
    NLED_SETTINGS_INFO past = {7, 1, 0, 0, 0, 0, 0};
    EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &past));
    NLED_SETTINGS_INFO state = {};
    ASSERT_TRUE(HandheldGetNledState(0, &state));
    EXPECT_EQ(state.OffOnBlink, 2);
    EXPECT_EQ(state.TotalCycleTime, 5000);
    NLED_SETTINGS_INFO log[4];
    // Two settings were sent, but the refused one for LED 7 leaves no entry.
    EXPECT_EQ(HandheldGetNledLog(log, 4), 1);
    HandheldResetNledLog();
    EXPECT_EQ(HandheldGetNledLog(log, 4), 0);

    // No driver at all: every call fails.
    HandheldSetNledDevices(nullptr, -1);
    EXPECT_FALSE(NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count));
    EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &blink));
    const LONG standard[] = {1, -1};
    HandheldSetNledDevices(standard, 2);
}

// The program sets the vibrator and the LED for every alert, in a run that may last months: only the
// newest settings are kept.
TEST(Nled, TheLogKeepsTheNewestSettingsOnly)
{
    const LONG standard[] = {1, -1};
    HandheldSetNledDevices(standard, 2);
    const int kSettings = 200000;
    for (int i = 0; i < kSettings; ++i) {
        // The cycle time carries the loop index, so each log entry tells which call made it.
        NLED_SETTINGS_INFO setting = {1, i % 2, i, 0, 0, 0, 0};
        NLedSetDevice(NLED_SETTINGS_INFO_ID, &setting);
    }
    // A null buffer with no room just asks how many entries are held.
    const int count = HandheldGetNledLog(nullptr, 0);
    EXPECT_GE(count, 64);
    EXPECT_LE(count, 4096);
    std::vector<NLED_SETTINGS_INFO> log(size_t(count > 0 ? count : 1));
    ASSERT_EQ(HandheldGetNledLog(log.data(), count), count);
    // Entries run oldest first: if 64 were kept, they would be 199936 to 199999.
    EXPECT_EQ(log.front().TotalCycleTime, kSettings - count);
    EXPECT_EQ(log[size_t(count - 1)].TotalCycleTime, kSettings - 1);
    HandheldSetNledDevices(standard, 2);
}

TEST(Power, DevicePowerIsFullAtOnce)
{
    HandheldResetPowerLog();
    // Starting from D4 proves that the call itself wrote D0.
    CEDEVICE_POWER_STATE state = D4;
    EXPECT_EQ(GetDevicePower(L"wav1:", POWER_NAME, &state), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(state, D0);
    EXPECT_EQ(GetDevicePower(nullptr, POWER_NAME, &state), DWORD(ERROR_INVALID_PARAMETER));
    HandheldPowerLog log;
    HandheldGetPowerLog(&log);
    // The call with a null name is neither counted nor recorded as the last name.
    EXPECT_EQ(log.getDevicePowerCalls, 1);
    EXPECT_EQ(std::wstring(log.lastDevicePowerName), L"wav1:");
}
