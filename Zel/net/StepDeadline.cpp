#include "Zel/net/StepDeadline.h"

ULONGLONG StepDeadline(DWORD milliseconds)
{
    return milliseconds ? GetTickCount64() + milliseconds : 0;
}

int ReceiveBefore(SOCKET s, char* buffer, int size, ULONGLONG deadline)
{
    if (deadline) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            WSASetLastError(WSAETIMEDOUT);
            return SOCKET_ERROR;
        }
        // A time-out of 0 would wait for ever: what is left is at least 1 ms here.
        const ULONGLONG left = deadline - now;
        const DWORD wait = left < 0x7FFFFFFF ? DWORD(left) : 0x7FFFFFFF;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    }
    return recv(s, buffer, size, 0);
}
