/*
 * Finds the LED and the vibrator by asking the driver about each device in turn, and blinks the
 * LED. Only the LED's index is cached; the vibrator is searched for at every call.
 */
#include "Zel/shell/alerts/NotificationLed.h"

#include "Handheld/Nled.h"

namespace {

// -2: not looked up yet.
int CachedLed = -2;

int FindByCycleAdjust(bool vibrator)
{
    int count = GetLedCount();
    for (int i = 0; i < count; ++i) {
        NLED_SUPPORTS_INFO supports = {};
        supports.LedNum = UINT(i);
        if (!NLedGetDeviceInfo(NLED_SUPPORTS_INFO_ID, &supports)) continue;
        if (vibrator ? supports.lCycleAdjust == -1 : supports.lCycleAdjust >= 0) return i;
    }
    return -1;
}

}  // namespace

int GetLedCount()
{
    NLED_COUNT_INFO count = {};
    return NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count) ? int(count.cLeds) : 0;
}

int FindLedIndex()
{
    return FindByCycleAdjust(false);
}

int FindVibratorIndex()
{
    return FindByCycleAdjust(true);
}

int NotificationLedDevice(int hardLed)
{
    if (hardLed != -1) return hardLed;
    // A failed search is cached too, as -1, so the driver is not asked again before
    // ForgetNotificationLed.
    if (CachedLed == -2) CachedLed = FindLedIndex();
    return CachedLed;
}

void SetNotificationLed(bool on, int hardLed)
{
    const int led = NotificationLedDevice(hardLed);
    if (led < 0) return;
    // 2 means blink and 0 means off; the times after it shape the blinking.
    NLED_SETTINGS_INFO settings = {UINT(led), on ? 2 : 0, 5000, 200, 0, 200, 200};
    NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings);
}

void ForgetNotificationLed()
{
    CachedLed = -2;
}
