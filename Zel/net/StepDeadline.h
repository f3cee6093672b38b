// The time limit of a connect step that waits for a peer's answers (the proxy step, the secure
// handshake): one deadline for the whole step, set when it starts, so a peer that spreads its answer
// over many small pieces cannot hold the step longer than one that says nothing.
#pragma once

// Winsock's header must come before anything that brings in windows.h.
#include <winsock2.h>

#include <windows.h>

// The deadline (GetTickCount64's clock) of a step that may take milliseconds from now; 0, for no
// limit, when milliseconds is 0.
ULONGLONG StepDeadline(DWORD milliseconds);

// recv on s that waits no later than deadline (0: without limit): the count, 0 when the peer
// closed, or SOCKET_ERROR with WSAGetLastError telling why (WSAETIMEDOUT once the deadline has
// passed). Sets the socket's receive time-out; the caller clears it when the step is over.
int ReceiveBefore(SOCKET s, char* buffer, int size, ULONGLONG deadline);
