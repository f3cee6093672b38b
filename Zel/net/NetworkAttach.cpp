// Attaching the device to a network through the platform's Connection Manager.

#include "Zel/net/ConnectionWorker.h"

#include "Handheld/ConnMgr.h"
#include "Zel/net/ConnectionErrorTexts.h"
#include "Zel/net/ConnectionManagerApi.h"

#include <atomic>
#include <cwchar>

namespace {

// The same numbers as the defaults of AttachWaitLimits, written out again here, so a change to one
// must be made to the other.
std::atomic<DWORD> g_readyWait(10000);
std::atomic<DWORD> g_statusWait(60000);

// Destinations are numbered from 0 until the enumeration fails; a platform never has this many.
const int kMaxDestinations = 1024;

// width is a minimum, filled with zeros: 5 gives "00000005" at width 8 and "5" at width 0. 32 bits
// take at most 8 digits, so text has room.
CZELString Hex(unsigned value, int width)
{
    wchar_t text[16];
    swprintf(text, 16, L"%0*x", width, value);
    return CZELString(text);
}

// Gives the network connection back (not kept for later), reports why, and fails.
int FailAttach(CConnectionWorker* worker, const CZELString& detail)
{
    worker->ReleaseNetwork(0);
    worker->PostText(CM_ERROR_TEXT, CZELString(ConnectionErrorTexts::kNetwork) + detail);
    return -1;
}

// The part of text before the first ':' and the decimal number after it (0 when there is none).
void SplitServer(const wchar_t* text, CZELString& host, int& port)
{
    // "proxy:8080" gives host "proxy" and port 8080; "proxy" alone gives port 0.
    const wchar_t* colon = wcschr(text, L':');
    if (!colon) {
        host = CZELString(text);
        port = 0;
        return;
    }
    host = CZELString(text, int(colon - text));
    port = int(CZELString::Toi(colon + 1, int(wcslen(colon + 1)), false));
}

// Takes over the network's own proxy when the connection names none.
void TakeNetworkProxy(CConnectionWorker* worker)
{
    ConnectionSettings& settings = worker->settings;
    ConnMgrProxyConfig proxy;
    ZeroMemory(&proxy, sizeof proxy);
    HRESULT result = ConnMgrProviderMessage(worker->networkConnection, &ConnMgrProxyProvider, nullptr, 0, 0,
                                            reinterpret_cast<BYTE*>(&proxy), sizeof proxy);
    // When the query fails, or the network's proxy is of a kind not listed below, the settings
    // stay untouched and proxyType remains PROXY_NONE.
    if (FAILED(result)) return;
    int type;
    switch (proxy.type) {
    case ConnMgrProxyHttp: type = PROXY_HTTP; break;
    case ConnMgrProxySocks4: type = PROXY_SOCKS4; break;
    case ConnMgrProxySocks5: type = PROXY_SOCKS5; break;
    default: return;
    }
    // The three fields are read as zero-terminated text below, so an end is forced into each
    // first; without it a full field would be read past its end.
    proxy.server[255] = proxy.userName[31] = proxy.password[31] = L'\0';
    settings.proxyType = type;
    worker->PostText(CM_STATUS_TEXT, L"Connect to network");
    SplitServer(proxy.server, settings.proxyHost, settings.proxyPort);
    if (proxy.userName[0]) {
        settings.proxyAuth = true;
        settings.proxyLogin = CZELString(proxy.userName);
        settings.proxyPassword = CZELString(proxy.password);
    } else {
        settings.proxyAuth = false;
    }
}

}  // namespace

void SetAttachWaitLimits(const AttachWaitLimits& limits)
{
    // AttachNetwork reads g_statusWait anew for each wait, so a change also reaches an attach
    // under way, from its next wait on.
    g_readyWait = limits.readyMilliseconds;
    g_statusWait = limits.statusMilliseconds;
}

AttachWaitLimits GetAttachWaitLimits()
{
    AttachWaitLimits limits;
    limits.readyMilliseconds = g_readyWait;
    limits.statusMilliseconds = g_statusWait;
    return limits;
}

// The empty answer is a signal to AttachNetwork: a failed status is then reported by its number,
// and a timeout without the bracketed reason.
CZELString GetConnMgrStatusText(int status)
{
    switch (status) {
    case 0x20: return L"Connection is disconnected";
    case 0x21: return L"Connection failed and can't be reestablished";
    case 0x22: return L"User aborted connection";
    case 0x23: return L"Connection is ready to connect but disabled";
    case 0x24: return L"No path could be found to destination";
    case 0x27: return L"Phone resource needed and phone is off";
    case 0x28:
        return L"The connection could not be established because it would multi-home an exclusive connection";
    case 0x29: return L"Failed to allocate resources to make the connection";
    case 0x2A: return L"Connection link disconnected prematurely";
    case 0x2B: return L"Failed to authenticate user";
    case 0x2C: return L"Path with connection having requested property, ex. WAKE_ON_INCOMING, is not available";
    default: return CZELString();
    }
}

int AttachNetwork(CConnectionWorker* worker)
{
    worker->PostText(CM_STATUS_TEXT, L"Connect to network");

    HANDLE ready = ConnMgrApiReadyEvent();
    DWORD readiness = WaitForSingleObject(ready, g_readyWait);
    if (ready) CloseHandle(ready);
    // A wait that ran out returns WAIT_TIMEOUT, 258, so the caller can tell it from the -1 of
    // FailAttach and must report it itself.
    if (readiness != WAIT_OBJECT_0) return int(readiness);

    // The network is chosen for the first hop: the proxy, unless it is this machine.
    ConnectionSettings& settings = worker->settings;
    // A proxy on this machine says nothing about which network is needed, so the destination host
    // is mapped instead. The two spellings are compared as text; no name is resolved here.
    bool localProxy = settings.proxyHost == L"localhost" || settings.proxyHost == L"127.0.0.1";
    CZELString address =
        CZELString(L"http://") + (settings.proxyType != PROXY_NONE && !localProxy ? settings.proxyHost : settings.host);

    GUID destination = GUID_NULL;
    bool chosen = false;
    if (!settings.accessPoint.IsEmpty()) {
        ConnMgrDestination info;
        // The first destination whose description equals the access point wins. When none does,
        // chosen stays false and the address is mapped as if no access point had been set.
        for (int index = 0; index < kMaxDestinations && SUCCEEDED(ConnMgrEnumDestinations(index, &info)); ++index) {
            info.description[128] = L'\0';
            if (settings.accessPoint == info.description) {
                destination = info.id;
                chosen = true;
                break;
            }
        }
    }
    if (!chosen) {
        DWORD index = 0;
        HRESULT mapped = ConnMgrMapURL(address.GetBuffer() ? address.GetBuffer() : L"", &destination, &index);
        if (FAILED(mapped))
            return FailAttach(worker, L": can't find network (0x" + Hex(unsigned(mapped), 8) + L")");
    }

    ConnMgrRequest request;
    ZeroMemory(&request, sizeof request);
    request.size = sizeof request;
    request.parameters = ConnMgrParamDestination;
    // These are the three proxy kinds TakeNetworkProxy can translate into settings; a kind added
    // to one place needs the other as well.
    request.flags = ConnMgrFlagHttpProxy | ConnMgrFlagSocks4Proxy | ConnMgrFlagSocks5Proxy | ConnMgrFlagSuspendAware;
    request.priority = ConnMgrPriorityUserInteractive;
    request.destination = destination;
    HANDLE network = nullptr;
    // Success here means only that the request was accepted; the connection comes up later, and
    // the loop below follows it through the handle.
    HRESULT established = ConnMgrEstablishConnection(&request, &network);
    if (FAILED(established))
        return FailAttach(worker, L": connection request error 0x" + Hex(unsigned(established), 0));
    // Stored before the first wait, because FailAttach gives back the connection through the
    // worker: each failure below relies on it to release the handle.
    worker->networkConnection = network;

    DWORD lastStatus = ConnMgrStatusUnknown;
    for (;;) {
        // When both are signalled the lower index is reported, so a change of the network's state
        // is handled before an abort, which the next wait then finds.
        HANDLE handles[2] = {network, worker->abortEvent};
        // The limit covers one wait, not the whole attach: with 60 seconds, three changes 50
        // seconds apart take 150 seconds without a timeout.
        DWORD wait = WaitForMultipleObjects(2, handles, FALSE, g_statusWait);
        if (wait == WAIT_OBJECT_0) {
            DWORD status = 0;
            HRESULT read = ConnMgrConnectionStatus(network, &status);
            if (FAILED(read))
                return FailAttach(worker, L" can't determine connection status 0x" + Hex(unsigned(read), 0));
            lastStatus = status;
            // The two waiting states are excepted from the down bit because the connection may
            // still come up from them; treating them as failures would end the attach too early.
            if ((status & ConnMgrStatusDownBit) && status != ConnMgrStatusWaitingForPath &&
                status != ConnMgrStatusWaitingForPhone) {
                CZELString text = GetConnMgrStatusText(int(status));
                return FailAttach(worker, text.IsEmpty() ? L" 0x" + Hex(status, 0) : L": " + text);
            }
            if (status == ConnMgrStatusConnected) break;
            continue;  // still on its way: each wait has its own time
        }
        if (wait == WAIT_OBJECT_0 + 1) {
            ResetEvent(worker->abortEvent);
            return FailAttach(worker, L": user aborted connection");
        }
        if (wait == WAIT_TIMEOUT) {
            // lastStatus is the last state read, or ConnMgrStatusUnknown when the network never
            // signalled, so the message can name where the attach stopped.
            CZELString text = GetConnMgrStatusText(int(lastStatus));
            CZELString detail = L": timeout expired ";
            if (!text.IsEmpty()) detail += L"(" + text + L")";
            return FailAttach(worker, detail);
        }
        ResetEvent(worker->abortEvent);
        return FailAttach(worker, L" state detection error 0x" + Hex(wait, 0));
    }

    // A proxy from the connection's own settings takes precedence. The network is asked only now,
    // as the query goes through the established connection, and the answer lands in the settings
    // before AttachNetwork returns.
    if (settings.proxyType == PROXY_NONE) TakeNetworkProxy(worker);
    return 0;
}
