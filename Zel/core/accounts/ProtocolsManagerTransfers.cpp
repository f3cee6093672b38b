// CProtocolsManager: files the accounts receive, written into the history folder on the manager's
// queue. Each account numbers its transfers itself (from 1, again after every sign-in), so a
// transfer is known by its account and key together. A file is made new when its transfer begins
// and only ever written up to the size offered; it is kept only when exactly that many bytes came.
#include "Zel/core/accounts/ProtocolsManager.h"

#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ProtocolsManagerInternal.h"
#include "Zel/core/history/SafeFileName.h"
#include "ZELCommon/ZELFile.h"
#include "ZELCommon/ZELPath.h"

#include <cwchar>
#include <new>

namespace {

// "name (2).ext" to "name (999).ext" are tried after the name itself.
const int kLastNumberedName = 999;

CZELString NumberedName(const CZELString& name, int n)
{
    if (n < 2) return name;
    int dot = -1;
    for (int at = 0; (at = name.Find(at, CZELString(L"."))) >= 0; ++at) dot = at;
    if (dot <= 0) dot = name.GetLength();
    wchar_t suffix[16];
    swprintf(suffix, 16, L" (%d)", n);
    return name.Substring(0, dot) + suffix + name.Substring(dot, name.GetLength() - dot);
}

}  // namespace

size_t CProtocolsManager::FindTransfer(unsigned id, int key) const
{
    for (size_t i = 0; i < transfers.size(); ++i)
        if (transfers[i].account == id && transfers[i].entry.key == key) return i;
    return transfers.size();
}

void CProtocolsManager::AnnounceFile(unsigned id, int contactId, const CZELString& name, const CZELString& path,
                                     int outcome)
{
    Fire(PMEV_FILE_RECEIVED, NewValue(intptr_t(id)),
         new (std::nothrow) CFileReceivedPayload(contactId, name, path, outcome), false);
}

void CProtocolsManager::OnFileBegin(unsigned id, CRefObject* p2)
{
    CFileBeginPayload* begin = dynamic_cast<CFileBeginPayload*>(p2);
    if (!begin) return;
    const HistoryFileEntry& entry = begin->entry;
    // A key begun again replaces the transfer the account no longer runs.
    size_t old = FindTransfer(id, entry.key);
    if (old < transfers.size()) EndTransfer(old, FileShorterThanOffered, false);

    // The name may come from the peer: it stays a bare name inside the history folder, never one
    // of the history's own files, and never a file that is there already (a file received twice,
    // or the user's own, is not written to): "name (2).ext" and so on instead. The file is made
    // here, new, so no other transfer or program takes the name meanwhile.
    CZELString folder = historyFolder.IsEmpty() ? CZELPath::GetHistDir() : historyFolder;
    // The first file may come before the first history file made the folder.
    CreateDirectoryW(folder.GetBuffer(), nullptr);
    CZELString name = MakeTransferFileName(entry.fileName);
    CZELString path;
    int outcome = FileNoFreeName;
    if (entry.size >= 0) {
        for (int n = 1; n <= kLastNumberedName && path.IsEmpty(); ++n) {
            // A name the file system would refuse is fitted to it.
            CZELString candidate = FitFileName(folder, NumberedName(name, n));
            if (candidate.IsEmpty()) {
                outcome = FileNotWritten;
                break;
            }
            CZELFile file(candidate, CZELFile::ModeWrite);
            if (file.Create()) {
                path = candidate;
            } else if (file.LastError() != ERROR_FILE_EXISTS && file.LastError() != ERROR_ALREADY_EXISTS) {
                outcome = FileNotWritten;
                break;
            }
        }
    } else {
        outcome = FileNotWritten;
    }
    if (path.IsEmpty()) {
        // Refused: the account drops the offer, the user hears why.
        PostToAccount(id, PM_FILE_OPENED, NewValue(entry.key), NewValue(0));
        AnnounceFile(id, entry.contactId, name, CZELString(), outcome);
        return;
    }
    try {
        transfers.push_back(Transfer{id, entry, path, 0});
    } catch (const std::bad_alloc&) {
        DeleteFileW(path.GetBuffer());
        PostToAccount(id, PM_FILE_OPENED, NewValue(entry.key), NewValue(0));
        return;
    }
    PostToAccount(id, PM_FILE_OPENED, NewValue(entry.key), NewValue(1));
}

void CProtocolsManager::OnFileData(unsigned id, CRefObject* p2)
{
    CFileDataPayload* data = dynamic_cast<CFileDataPayload*>(p2);
    if (!data) return;
    size_t i = FindTransfer(id, data->key);
    if (i < transfers.size() && data->buffer && data->length) {
        Transfer& transfer = transfers[i];
        const unsigned long long offered = (unsigned long long)transfer.entry.size;
        if (data->length > offered - transfer.received) {
            EndTransfer(i, FileLongerThanOffered, true);
        } else {
            // Only the file made for it, at the end of what it wrote: never a file that is not ours.
            CZELFile file(transfer.path, CZELFile::ModeWrite);
            if (file.Open() && file.SeekTo(transfer.received) && file.Write(data->buffer, int(data->length))) {
                transfer.received += data->length;
                file.Close();
            } else {
                file.Close();
                EndTransfer(i, FileNotWritten, true);
            }
        }
    }
    data->FreeBuffer();
}

void CProtocolsManager::OnFileEnd(unsigned id, CRefObject* p2)
{
    CFileEndPayload* end = dynamic_cast<CFileEndPayload*>(p2);
    if (!end) return;
    size_t i = FindTransfer(id, end->key);
    if (i == transfers.size()) return;
    const Transfer& transfer = transfers[i];
    EndTransfer(i, transfer.received == (unsigned long long)transfer.entry.size ? FileSaved : FileShorterThanOffered,
                false);
}

void CProtocolsManager::EndTransfer(size_t i, int outcome, bool tellAccount)
{
    Transfer transfer = transfers[i];
    transfers.erase(transfers.begin() + long(i));
    if (outcome != FileSaved) DeleteFileW(transfer.path.GetBuffer());
    // The account's answer to an offer it still runs: refused, so it stops taking the sender's bytes
    // and the sender learns the transfer failed.
    if (tellAccount) PostToAccount(transfer.account, PM_FILE_OPENED, NewValue(transfer.entry.key), NewValue(0));
    CZELString name = transfer.path;
    int slash = -1;
    for (int at = 0; (at = name.Find(at, CZELString(L"\\"))) >= 0; ++at) slash = at;
    name = name.Substring(slash + 1, name.GetLength() - slash - 1);
    AnnounceFile(transfer.account, transfer.entry.contactId, name, outcome == FileSaved ? transfer.path : CZELString(),
                 outcome);
}

void CProtocolsManager::DropAccountTransfers(unsigned id, int outcome, bool quiet)
{
    for (size_t i = transfers.size(); i-- > 0;) {
        if (transfers[i].account != id) continue;
        if (quiet) {
            DeleteFileW(transfers[i].path.GetBuffer());
            transfers.erase(transfers.begin() + long(i));
        } else {
            EndTransfer(i, outcome, false);
        }
    }
}
