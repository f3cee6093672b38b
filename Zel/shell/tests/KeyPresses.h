// Keys pressed as a keyboard presses them, through the system's input, for the window tests.
#pragma once

#include <windows.h>

#include <vector>

namespace TestSupport {

// Down in order, then up in the reverse order ({VK_SHIFT, VK_F10} is Shift+F10). They go to the
// window with the focus, through its thread's message loop.
inline void PressKeys(const std::vector<WORD>& keys)
{
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        inputs.push_back(input);
    }
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The two keys that ask the focused window for its menu: the menu key and Shift+F10.
struct MenuKeyPress {
    const char* name;
    std::vector<WORD> keys;
};
inline const std::vector<MenuKeyPress>& MenuKeyPresses()
{
    static const std::vector<MenuKeyPress> presses = {{"the menu key", {VK_APPS}}, {"Shift+F10", {VK_SHIFT, VK_F10}}};
    return presses;
}

}  // namespace TestSupport
