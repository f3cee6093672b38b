/*
 * Asks the update service for the current build and turns the answer into messages for the
 * interface. OnConnectResult sends the request; OnData passes each piece to Read, which parses the
 * gathered text again from its start until it sets settled, and Take compares the build offered.
 * Finish reports the end on whichever comes first: a failed start, a settled answer or the
 * disconnect. An offer is thus reported before the end of its check.
 */
#include "Zel/shell/updater/UpdateCheck.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/IProtocolsManager.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/net/ConnectionSettings.h"
#include "Zel/shell/updater/UpdateReports.h"
#include "ZELCommon/ZELSystemInfo.h"
#include "ZELCommon/ZELTime.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Base64 of the low byte of each unit; empty for an empty text.
std::string Base64Of(const CZELString& text)
{
    int length = -1;
    char* encoded = CZELString::Base64Encode(text.GetBuffer() ? text.GetBuffer() : L"", length);
    std::string result = encoded ? std::string(encoded, size_t(length)) : std::string();
    free(encoded);
    return result;
}

std::string Narrow(const CZELString& text)
{
    char* narrow = CZELString::Convert(text, 0);
    std::string result = narrow ? narrow : "";
    free(narrow);
    return result;
}

// The first letter of the protocol of each account that is online.
CZELString UsedProtocols(Services::CServicesManager* bus)
{
    CZELString used;
    IProtocolsManager* manager = bus ? static_cast<IProtocolsManager*>(bus->GetService(GUID_PROTOCOLS_MANAGER)) : nullptr;
    if (!manager) return used;
    int count = manager->GetAccountCount();
    for (int index = 0; index < count; ++index) {
        unsigned id = manager->GetAccountId(unsigned(index));
        int status = 0;
        if (!id || manager->GetStatus(id, &status) != 0 || status <= 1) continue;
        CZELString name = manager->GetAccountProtocol(id).displayName;
        // Repeats are kept: two online accounts of one protocol give its letter twice.
        if (name.GetLength() > 0) used = used + CZELString(name.GetBuffer(), 1);
    }
    return used;
}

}  // namespace

std::string CUpdateCheck::BuildRequest(Services::CServicesManager* bus, const CZELString& host)
{
    char number[16];
    snprintf(number, sizeof(number), "%u", CZELSystemInfo::ZELVersion());
    std::string path = "/newpda_ppc.php?uuid=" + Base64Of(CZELSystemInfo::DeviceID()) + "&cur_ver=" + number +
                       "&model=" + Base64Of(CZELSystemInfo::DeviceName()) + "&used=" + Narrow(UsedProtocols(bus));
    // Read takes the body as starting right after the header, which suits HTTP/1.0: a chunked
    // body, which belongs to HTTP/1.1, would begin with a size line.
    return "GET " + path + " HTTP/1.0\r\nAccept: */*\r\n" + UserAgentLine() + "\r\nHost: " + Narrow(host) + "\r\n\r\n";
}

int CUpdateCheck::SecureMode() const
{
    return SECURE_TLS;
}

void CUpdateCheck::OnConnectResult(int result)
{
    // Once the request is sent, the end is left to OnData or OnDisconnected; a failed send ends
    // the check here without setting a failure text.
    if (result == 0 && SendText(BuildRequest(context.bus, endpoint.host))) return;
    if (result != 0) failure = ConnectError().IsEmpty() ? CZELString(L"Can't connect") : ConnectError();
    Finish();
}

void CUpdateCheck::Finish()
{
    // A settled answer may be followed by the disconnect, and both come here.
    if (reported) return;
    reported = true;
    Report(GUIMSG_UPDATE_CHECK_DONE, new (std::nothrow) CUpdateCheckEnd(serial, failure));
}

void CUpdateCheck::OnData(const char* bytes, int count)
{
    if (settled) return;
    Read(bytes, count);
    // Nothing more is needed of this connection: the main window may close it now, rather than
    // wait for a server that keeps it open.
    if (settled) Finish();
}

void CUpdateCheck::Read(const char* bytes, int count)
{
    // The append below never takes text past MaxAnswerBytes, so this unsigned subtraction does not
    // wrap.
    size_t room = MaxAnswerBytes - text.size();
    text.append(bytes, size_t(count) < room ? size_t(count) : room);

    size_t headerEnd = HttpAnswer::HeaderEnd(text.data(), text.size());
    if (headerEnd == 0) {
        // A header that fills the whole allowance without ending settles the check with no offer.
        settled = text.size() >= MaxAnswerBytes;
        return;
    }
    if (HttpAnswer::StatusCode(text.data(), headerEnd) != 200) {
        settled = true;
        return;
    }
    HttpAnswer::VersionAnswer answer;
    switch (HttpAnswer::ParseVersionAnswer(text.data() + headerEnd, text.size() - headerEnd, answer)) {
    case HttpAnswer::VersionComplete:
        settled = true;
        Take(answer);
        break;
    case HttpAnswer::VersionMalformed: settled = true; break;
    case HttpAnswer::VersionIncomplete: settled = text.size() >= MaxAnswerBytes; break;
    }
}

void CUpdateCheck::Take(const HttpAnswer::VersionAnswer& answer)
{
    if (!records.IsUpdateCheckDue()) return;
    if (CZELSystemInfo::ZELVersion() < answer.build) {
        int code = GUIMSG_UPDATE_AVAILABLE;
        if (records.IsDownloadComplete(answer.build)) {
            // A file that cannot be read now keeps its records, and the build is offered as
            // available; only a proven difference clears them.
            DigestCheck check = CheckFileDigest(context.cabPath, answer.digest);
            if (check == DigestMatches)
                code = GUIMSG_UPDATE_READY;
            else if (check == DigestDiffers)
                records.Clear();  // not the package offered: fetched anew
        }
        Report(code, new CUpdateOffer(answer.build, answer.digest));
    }
    // Reached only with a complete answer, so a failed or malformed one does not mark the check as
    // made.
    records.MarkChecked(CZELTime().GetUnixTime());
}

void CUpdateCheck::OnDisconnected()
{
    Finish();
}
