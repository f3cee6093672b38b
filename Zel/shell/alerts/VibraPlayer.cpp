/*
 * Plays queued patterns by turning each into a list of on and off steps and walking it with a
 * window timer. StartNext loads a pattern and starts the timer, OnTimer moves one step per tick
 * and calls Switch where the value changes, and the end of the list starts the next pattern. A
 * non-empty step list is what marks the player as running.
 */
#include "Zel/shell/alerts/VibraPlayer.h"

#include "Zel/prefs/GlobalSettings.h"
#include "Zel/shell/alerts/NotificationLed.h"
#include "Handheld/Nled.h"

CVibraPlayer::CVibraPlayer(const GlobalSettings* settings)
    : currentStep(-1), foundVibrator(FindVibratorIndex()), settings(settings)
{
}

int CVibraPlayer::Vibrator() const
{
    // Read as a signed byte, so a stored 255 counts as -1 and the device found at construction is
    // used.
    int hard = settings ? int(static_cast<signed char>(settings->vibraLed)) : -1;
    return hard != -1 ? hard : foundVibrator;
}

void CVibraPlayer::PlayEventVibra(int event)
{
    if (settings && event >= 0 && event < settings->alerts.GetCount()) Play(settings->alerts[event].vibra);
}

CVibraPlayer::~CVibraPlayer()
{
    if (steps.GetCount() > 0) {
        if (hwnd) KillTimer(hwnd, StepTimer);
        if (currentStep >= 0 && currentStep < steps.GetCount() && steps[currentStep] == 1) Switch(false);
    }
}

CZELArray<int> CVibraPlayer::StepsOf(unsigned pattern)
{
    CZELArray<int> out;
    // The two searches below need at least one set bit to stop.
    if (pattern == 0) return out;
    int first = 0, last = 31;
    while (!((pattern >> first) & 1)) ++first;
    while (!((pattern >> last) & 1)) --last;
    // 0x16 has bits 1, 2 and 4 set, so the steps are 1, 1, 0, 1 and then the closing 0, which is
    // what makes OnTimer switch the device off.
    for (int bit = first; bit <= last; ++bit) out.Add(int((pattern >> bit) & 1));
    out.Add(0);
    return out;
}

void CVibraPlayer::Play(unsigned pattern)
{
    if (pattern == 0 || queue.GetCount() >= MostWaiting) return;
    queue.Add(pattern);
    StartNext();
}

void CVibraPlayer::StartNext()
{
    if (steps.GetCount() > 0 || queue.GetCount() == 0) return;
    unsigned pattern = queue[0];
    queue.RemoveAt(0);
    steps = StepsOf(pattern);
    currentStep = -1;
    // The first step comes with the first tick, 250 ms from now.
    if (hwnd) SetTimer(hwnd, StepTimer, StepMs, nullptr);
}

void CVibraPlayer::OnTimer(UINT_PTR id, TIMERPROC)
{
    if (id != StepTimer || steps.GetCount() == 0) return;
    int next = currentStep + 1;
    if (next >= steps.GetCount()) {
        currentStep = -1;
        // Emptied before StartNext, which returns at once while steps remain.
        steps = CZELArray<int>();
        if (hwnd) KillTimer(hwnd, StepTimer);
        StartNext();
        return;
    }
    int previous = currentStep >= 0 ? steps[currentStep] : 0;
    currentStep = next;
    // Two 1s in a row leave the device on without a second call.
    if (steps[next] == 1 && previous == 0) Switch(true);
    else if (steps[next] == 0 && previous == 1) Switch(false);
}

void CVibraPlayer::Switch(bool on)
{
    // Off goes to the device switched on: "HardVibraLed" may name another by now (the user chose it
    // while an alert vibrated), and the one switched on would otherwise vibrate on for good.
    const int device = on || switchedOn < 0 ? Vibrator() : switchedOn;
    switchedOn = on ? device : -1;
    if (device < 0) return;
    NLED_SETTINGS_INFO settings = {UINT(device), on ? 1 : 0, 0, 0, 0, 0, 0};
    NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings);
}
