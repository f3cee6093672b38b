/*
 * Runs one request to a server over the connection service and hands what comes back to a derived
 * class. Start makes a message queue and a connection bound to it, then connects; from there
 * HandleMessage turns the connection's messages and the ticks into the virtual handlers, and
 * ReceiveInto and SendText move the bytes. Results leave through Report to the user interface's
 * queue. Close undoes Start, also after one that failed halfway.
 */
#include "Zel/shell/updater/UpdateTransaction.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/bus/Payloads.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/settings/SettingsStore.h"
#include "Zel/net/ConnectionManagerApi.h"
#include "ZELCommon/ZELSystemInfo.h"

#include <cstdio>

namespace {

// The class of a transaction's ticks, which it posts to its own queue.
const ZEL_GUID TickClass = {0x3C9E51A2, 0x7D04, 0x4B6F, {0x8E, 0x13, 0x5A, 0xC2, 0x90, 0x6B, 0x1F, 0x47}};

CSettingsStore* SettingsOf(Services::CServicesManager* bus)
{
    return bus ? static_cast<CSettingsStore*>(bus->GetService(GUID_SETTINGS_STORE)) : nullptr;
}

}  // namespace

// Without a bus the records get a null store, which they accept: nothing is recorded and no check
// is due.
CUpdateTransaction::CUpdateTransaction(const UpdaterContext& context)
    : context(context), records(SettingsOf(context.bus), context.cabPath)
{
}

// CUpdateDownload has already closed in its own destructor, while its handlers' members still
// exist; this second call then finds queue and connection zero and skips them.
CUpdateTransaction::~CUpdateTransaction()
{
    Close();
}

bool CUpdateTransaction::Start(const UpdateEndpoint& target)
{
    // A queue left by an earlier Start, even a failed one, refuses another until Close.
    if (!context.bus || queue) return false;
    endpoint = target;
    connections = static_cast<IConnectionManager*>(context.bus->GetService(GUID_CONNECTION_MANAGER));
    if (!connections) return false;
    queue = context.bus->CreateQueue(this, CZELString());
    if (!queue) return false;
    connection = connections->CreateConnection(queue);
    if (!connection) return false;
    ConnectionSettings settings = connections->GetSettings();
    settings.host = endpoint.host;
    settings.port = endpoint.port;
    settings.secureMode = SecureMode();
    // Reset before Connect, as the queue's thread may handle this connection's messages before
    // Connect returns; the serial they are matched by is taken first for the same reason.
    unannounced = 0;
    connectError = CZELString();
    serial = connections->NextConnectSerial(connection);
    if (connections->Connect(connection, settings) != 0) {
        serial = 0;
        return false;
    }
    OnConnecting();
    return true;
}

void CUpdateTransaction::Close()
{
    ticks.Stop();
    // The queue goes before the connection its handlers use.
    if (queue && context.bus) context.bus->DestroyQueue(queue);
    queue = 0;
    if (connection && connections) {
        connections->Close(connection);
        connections->DestroyConnection(connection);
    }
    connection = nullptr;
    serial = 0;
}

bool CUpdateTransaction::StartTicks(unsigned milliseconds)
{
    return queue && ticks.Start(context.bus, queue, TickClass, 0, 0, milliseconds, L"update transaction ticks", true);
}

int CUpdateTransaction::HandleMessage(const ZEL_GUID& msgClass, int code, CRefObject* p1, CRefObject* p2)
{
    if (msgClass == TickClass) {
        OnTick();
        return 0;
    }
    if (msgClass != GUID_CONNECTION_MANAGER || !IsCurrentConnectMessage(p1, connection, serial)) return 0;
    switch (code) {
    case CM_ERROR_TEXT:
        if (CStringPayload* text = dynamic_cast<CStringPayload*>(p2)) connectError = text->text;
        break;
    // A result without a value reads as -1, so it never passes for 0, connected.
    case CM_CONNECT_RESULT: OnConnectResult(int(ValueOf(p2, -1))); break;
    case CM_DISCONNECTED: OnDisconnected(); break;
    case CM_DATA_RECEIVED: {
        // The first notice takes everything queued, so most notices are of chunks already taken:
        // those are counted off without asking the service.
        long long announced = (long long)ValueOf(p2, 0);
        if (announced > 0 && unannounced >= announced) {
            unannounced -= announced;
            break;
        }
        // Two 1024-byte chunks queued: the first notice makes this -1024, reading both brings it
        // to 1024, and the second notice is counted off to 0.
        unannounced -= announced > 0 ? announced : 0;
        OnDataReady();
        break;
    }
    default: break;
    }
    return 0;
}

void CUpdateTransaction::OnDataReady()
{
    char chunk[1024];
    int got;
    while ((got = ReceiveInto(chunk, sizeof(chunk))) > 0) OnData(chunk, got);
}

// Overrides of OnDataReady must read through here, or the count of bytes taken ahead of their
// notices goes wrong.
int CUpdateTransaction::ReceiveInto(char* buffer, int size)
{
    if (!connection || !connections || size <= 0) return 0;
    int got = connections->Receive(connection, buffer, size, 0);
    if (got <= 0) return 0;
    unannounced += got;
    return got;
}

// Has no line end: the caller adds it before the next field.
std::string CUpdateTransaction::UserAgentLine()
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&version);
#pragma GCC diagnostic pop
    char line[160];
    snprintf(line, sizeof(line), "User-Agent: Mozilla/4.0 (compatible; zelpdappc%u; Windows CE %lu.%lu)",
             CZELSystemInfo::ZELVersion(), version.dwMajorVersion, version.dwMinorVersion);
    return line;
}

bool CUpdateTransaction::SendText(const std::string& text)
{
    // A partial send counts as failure.
    return connections && connections->Send(connection, text.data(), int(text.size()), 0) == int(text.size());
}

void CUpdateTransaction::Report(int code, CRefObject* p1)
{
    if (context.bus && context.guiQueue)
        context.bus->SendMessage(context.guiQueue, GUID_GUI, code, p1, nullptr, false);
    else if (p1)
        p1->AddRef(0);  // nobody holds it: freed
}
