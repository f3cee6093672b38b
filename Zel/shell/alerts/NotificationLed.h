// The notification LED and the vibrator, both devices of the notification-LED driver (the
// vibrator is the one whose cycle adjustment is -1). Without a driver or a device every call does
// nothing.
#pragma once

// The number of devices; 0 when the driver does not answer.
int GetLedCount();
// The first device with a cycle adjustment of 0 or more; -1 when none.
int FindLedIndex();
// The first device with a cycle adjustment of exactly -1; -1 when none.
int FindVibratorIndex();
// The LED that SetNotificationLed drives: hardLed, the device set by the user, unless it is -1; else
// the one found here (looked up once per run). -1 for none.
int NotificationLedDevice(int hardLed = -1);
// Blinks the LED, or switches it off.
void SetNotificationLed(bool on, int hardLed = -1);
// Forgets the LED found, so the next call looks again (the devices changed).
void ForgetNotificationLed();
