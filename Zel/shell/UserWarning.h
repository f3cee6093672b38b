// Warnings the user must see, and questions the user answers, shown in a message box over the
// program's window. Tests install an interceptor so that no dialog waits for a click: while one is
// installed it receives the text in place of the message box (a question then counts as refused).
#pragma once

#include "ZELCommon/ZELString.h"

#include <windows.h>

typedef void (*UserWarningInterceptor)(const wchar_t* text, void* context);

// Shows text with a warning sign and an OK button, owned by owner (may be null), and returns when
// the user has closed it; an empty text shows nothing.
void ShowUserWarning(HWND owner, const CZELString& text);
// Asks text with the buttons okText and cancelText (the program's language), owned by owner; true
// when the user chose okText.
bool AskUserToConfirm(HWND owner, const CZELString& text, const CZELString& okText, const CZELString& cancelText);
// Installs an interceptor with its context; null restores the message box.
void SetUserWarningInterceptor(UserWarningInterceptor interceptor, void* context);
