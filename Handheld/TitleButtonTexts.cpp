/*
 * Keeps both captions process-wide behind one lock, so a reader copies out a whole caption even
 * while another thread replaces it.
 */
#include "Handheld/TitleButtonTexts.h"

#include <windows.h>

#include <mutex>
#include <string>

namespace {

std::mutex textsLock;
std::wstring doneText = L"OK";
std::wstring cancelText = L"Cancel";

}  // namespace

void HandheldSetTitleButtonTexts(const wchar_t* done, const wchar_t* cancel)
{
    std::lock_guard<std::mutex> hold(textsLock);
    doneText = done && done[0] ? done : L"OK";
    cancelText = cancel && cancel[0] ? cancel : L"Cancel";
}

void HandheldGetTitleButtonText(int button, wchar_t* out, int capacity)
{
    if (!out || capacity <= 0) return;
    std::lock_guard<std::mutex> hold(textsLock);
    // Any id other than IDOK gets the cancel caption.
    const std::wstring& text = button == IDOK ? doneText : cancelText;
    lstrcpynW(out, text.c_str(), capacity);
}
