// A birthday as the user reads it: a date alone (a birthday has no time of day), in the user's
// short date form with the year always in four digits (a two-digit year cannot tell 1925 from
// 2025).
#pragma once

#include <string>

// The short date pattern with every year field ("y" to "yyy", outside quoted text) made "yyyy".
std::wstring FourDigitYearPattern(const std::wstring& pattern);

// The user's short date pattern, made four-digit.
std::wstring BirthdayPattern();

// The date in BirthdayPattern; empty unless it is a real date from 1601 to 9999.
std::wstring BirthdayText(int year, int month, int day);
