/*
 * Simulates the LEDs and vibrator as a table of devices in which a device's number is its index. A
 * setting that is accepted goes into both the device's state and a bounded log, and the simulation
 * calls replace the table or read the two back. The functions share this data across threads, so
 * each takes a Hold on the one lock before touching any of it.
 */
#include "Handheld/Nled.h"

#include "Handheld/LazyLock.h"

#include <deque>
#include <vector>

namespace {

LazyLock g_lock;

struct Hold : LazyHold {
    Hold() : LazyHold(g_lock) {}
};

struct Device {
    LONG cycleAdjust;
    NLED_SETTINGS_INFO state;
};

// False makes even the count query fail, whereas a driver with an empty table answers it with 0.
bool g_driver = true;
std::vector<Device> g_devices = {{1, {0, 0, 0, 0, 0, 0, 0}}, {-1, {1, 0, 0, 0, 0, 0, 0}}};
// The newest settings only: the program sets the LED and the vibrator for the alerts of a run that
// may last months, and only tests read them.
const size_t kMaxLogged = 1024;
std::deque<NLED_SETTINGS_INFO> g_log;

}  // namespace

BOOL NLedGetDeviceInfo(UINT infoId, void* info)
{
    Hold hold;
    if (!g_driver || !info) return FALSE;
    switch (infoId) {
    case NLED_COUNT_INFO_ID: static_cast<NLED_COUNT_INFO*>(info)->cLeds = UINT(g_devices.size()); return TRUE;
    case NLED_SUPPORTS_INFO_ID: {
        NLED_SUPPORTS_INFO* supports = static_cast<NLED_SUPPORTS_INFO*>(info);
        if (supports->LedNum >= g_devices.size()) return FALSE;
        // A negative adjustment marks a vibrator, so -1 reports every adjustable feature as FALSE
        // and 1 reports them as TRUE.
        bool led = g_devices[supports->LedNum].cycleAdjust >= 0;
        supports->lCycleAdjust = g_devices[supports->LedNum].cycleAdjust;
        supports->fAdjustTotalCycleTime = supports->fAdjustOnTime = supports->fAdjustOffTime = led;
        supports->fMetaCycleOn = supports->fMetaCycleOff = led;
        return TRUE;
    }
    case NLED_SETTINGS_INFO_ID: {
        NLED_SETTINGS_INFO* settings = static_cast<NLED_SETTINGS_INFO*>(info);
        // LedNum is read here as input, before the whole record is overwritten.
        if (settings->LedNum >= g_devices.size()) return FALSE;
        *settings = g_devices[settings->LedNum].state;
        return TRUE;
    }
    default: return FALSE;
    }
}

BOOL NLedSetDevice(UINT infoId, void* info)
{
    Hold hold;
    if (!g_driver || !info || infoId != NLED_SETTINGS_INFO_ID) return FALSE;
    const NLED_SETTINGS_INFO* settings = static_cast<const NLED_SETTINGS_INFO*>(info);
    if (settings->LedNum >= g_devices.size()) return FALSE;
    g_log.push_back(*settings);
    // One entry goes in per call, so dropping one is enough: the 1025th setting pushes out the
    // first.
    if (g_log.size() > kMaxLogged) g_log.pop_front();
    g_devices[settings->LedNum].state = *settings;
    return TRUE;
}

void HandheldSetNledDevices(const LONG* cycleAdjusts, int count)
{
    Hold hold;
    // A count of 0, or a null array, still leaves a driver, only without devices.
    g_driver = count >= 0;
    g_devices.clear();
    g_log.clear();
    for (int i = 0; i < count && cycleAdjusts; ++i) {
        NLED_SETTINGS_INFO state = {};
        state.LedNum = UINT(i);
        g_devices.push_back({cycleAdjusts[i], state});
    }
}

BOOL HandheldGetNledState(UINT led, NLED_SETTINGS_INFO* state)
{
    Hold hold;
    if (!state || led >= g_devices.size()) return FALSE;
    *state = g_devices[led].state;
    return TRUE;
}

int HandheldGetNledLog(NLED_SETTINGS_INFO* settings, int capacity)
{
    Hold hold;
    for (int i = 0; i < capacity && size_t(i) < g_log.size() && settings; ++i) settings[i] = g_log[size_t(i)];
    // The full count is returned whatever the capacity, so a caller can pass null and 0 to learn
    // the size needed.
    return int(g_log.size());
}

void HandheldResetNledLog(void)
{
    Hold hold;
    g_log.clear();
}
