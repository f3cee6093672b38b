// The main window's own messages: incoming and outgoing messages with their history, the chats,
// notifications and the update offers; opening a chat with its pending messages; sending; the global
// status table and the accounts' stored statuses.
#include "Zel/shell/app/Application.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/accounts/AccountCodes.h"
#include "Zel/core/accounts/ChosenStatus.h"
#include "Zel/core/accounts/ManagerPayloads.h"
#include "Zel/core/accounts/ProtocolsManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/contactlist/ContactListPayloads.h"
#include "Zel/core/history/HistoryFile.h"
#include "Zel/chat/log/ConversationLimit.h"
#include "Zel/prefs/PreferencesDialog.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/shell/UserWarning.h"
#include "Zel/shell/alerts/AlertPlayer.h"
#include "Zel/shell/menu/MainMenu.h"
#include "Zel/shell/updater/UpdateReports.h"
#include "Zel/shell/updater/VersionUpdater.h"
#include "Handheld/Power.h"
#include "ZELCommon/ReplacementMarks.h"

#include <atomic>
#include <map>
#include <vector>

namespace {

// Pictures of the message lines (skin picture indices).
const int kImageIncoming = 24;
const int kImageOutgoing = 25;
const int kImageAcked = 26;
const int kImageOffline = 27;

// Message flags the window reads.
const int kFlagOffline = 1;
const int kFlagServiceLine = 2;

// The lines of a received file: saved (then where), or not and why (then its name).
const int kTextFileSaved = 292;
const int kTextFileTooLong = 293;
const int kTextFileCut = 294;
const int kTextFileNoName = 295;
const int kTextFileNotWritten = 296;
const int kTextFileOffline = 297;

// All contacts' waiting messages together: a peer writing from ever new names, each let through by
// the anti-spam filter, becomes a contact for each, so the limit of one contact alone would not
// bound them.
const int kMaxPendingEntries = 4 * MaxShownEntries;
const size_t kMaxPendingUnits = 4 * size_t(MaxShownUnits);

// The numbers of messages this program sends, from 1.
std::atomic<int> NextOutgoingNumber{1};

struct StatusRow {
    int status;
    int images[2];
    int imageCount;
};

// The global status table: status, its pictures; each named by the text of the status's number.
const StatusRow kStatusRows[] = {
    {5, {14, 7}, 2},  {6, {14, 6}, 2},  {7, {14, 4}, 2}, {8, {14, 0}, 2},   {9, {14, 1}, 2},
    {10, {14, 10}, 2}, {11, {14, 2}, 2}, {12, {14, 11}, 2}, {13, {14, 12}, 2}, {14, {14, 5}, 2},
    {2, {14, 0}, 1},  {3, {14, 9}, 2},  {4, {8, 9}, 2},  {1, {3, 0}, 1},    {0, {13, 0}, 1},
};

CZELString TimeText(const CZELTime& time)
{
    return CZELString(L"(") + time.ToString(CZELString(L"%c")) + L")";
}

}  // namespace

LRESULT CApplication::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE: SignOffBeforeQuit(); break;
    case WM_TIMER: OnTimerExpired(wParam); break;
    case WM_APP_WAKE: UpdateSoftKeys(false); break;
    case WM_APP_MESSAGE_SENT:
        if (CMessagePayload* payload = dynamic_cast<CMessagePayload*>(reinterpret_cast<CRefObject*>(lParam)))
            OnOutgoingMessage(payload->message);
        break;
    case WM_APP_MESSAGE_IN:
        if (CMessagePayload* payload = dynamic_cast<CMessagePayload*>(reinterpret_cast<CRefObject*>(lParam)))
            OnIncomingMessage(payload->message);
        break;
    case WM_APP_SEARCH_RESULT:
        AddSearchResult(unsigned(ValueOf(reinterpret_cast<CRefObject*>(wParam))), reinterpret_cast<const void*>(lParam));
        break;
    case WM_APP_DETAILS_RECEIVED: RefreshOwnDetailsDialog(unsigned(ValueOf(reinterpret_cast<CRefObject*>(wParam)))); break;
    case WM_APP_DETAILS_NOTIFY: RefreshContactDetailsDialog(int(ValueOf(reinterpret_cast<CRefObject*>(lParam)))); break;
    case WM_APP_SHOW_TEXT:
        if (wParam) ShowAccountWarning(unsigned(lParam), *reinterpret_cast<const CZELString*>(wParam));
        break;
    case WM_APP_ACCOUNT_CONNECTED:
        if (lParam)
            accountWarnings.Connected(unsigned(wParam));
        else
            accountWarnings.Disconnected(unsigned(wParam));
        break;
    case WM_APP_TAB_UPDATES: ShowTabUpdates(); break;
    case WM_APP_MESSAGE_ACK: OnTabMessage(message, wParam, lParam); break;
    case WM_APP_CONTACT_REMOVED:
        // lParam 0: he only moves to another group, and keeps his chat and what waits for him.
        if (!lParam) break;
        ForgetContact(int(wParam));
        OnTabMessage(message, wParam, lParam);
        break;
    case WM_APP_OPEN_TABS:
        if (chatWindow && lParam) {
            std::vector<int>& open = *reinterpret_cast<std::vector<int>*>(lParam);
            for (int i = 0; i < chatWindow->GetPageCount(); ++i) open.push_back(chatWindow->PageAt(i)->id);
        }
        break;
    case WM_APP_NO_ACCOUNTS:
        // An account may have been added since this was posted: the preferences are for a list still empty.
        if (ProtocolsManagerService && ProtocolsManagerService->GetAccountCount() > 0) break;
        // Opened before the first paint, their modal loop would leave the main window blank behind them.
        if (startCompleted)
            OpenPreferences(PreferencesAccountsPage);
        else
            preferencesWanted = true;
        break;
    case WM_APP_TITLED_TEXT:
        if (resources && wParam) {
            const CStringPairPayload* texts = reinterpret_cast<const CStringPairPayload*>(wParam);
            resources->Notifier().ShowMail(texts->text, texts->link);
            PlayEventAlert(resources->Alerts(), AE_MAIL);
        }
        break;
    case WM_APP_TIMER_SET: OnTimerSet(reinterpret_cast<CRefObject*>(wParam), reinterpret_cast<CRefObject*>(lParam)); break;
    case WM_APP_TIMER_CANCEL: OnTimerCancel(reinterpret_cast<CRefObject*>(lParam)); break;
    case WM_APP_ACCOUNT_REMOVING: EndAccountTimers(unsigned(wParam)); break;
    case WM_APP_UPDATE_CHECK: updater->StartUpdateCheck(guiQueue); break;
    case WM_APP_UPDATE_AVAILABLE:
    case WM_APP_UPDATE_READY:
    case WM_APP_CHECK_DONE:
    case WM_APP_DOWNLOAD_DONE: OnUpdateMessage(message, wParam, lParam); break;
    case WM_APP_TRAY_UPDATE: UpdateTrayIcon(); break;
    case WM_APP_FILE_RECEIVED:
        if (CFileReceivedPayload* file = dynamic_cast<CFileReceivedPayload*>(reinterpret_cast<CRefObject*>(lParam)))
            OnFileReceived(*file);
        break;
    case WM_APP_TRAY:
        if (wParam == TrayIconId && lParam == WM_LBUTTONDOWN) SetForegroundWindow(mainWindow);
        break;
    default: break;
    }
    return 1;
}

void CApplication::OnTabMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    int contact = int(wParam);
    if (!chatWindow || !chatWindow->HasTab(contact)) return;
    switch (message) {
    case WM_APP_MESSAGE_ACK: chatWindow->MarkMessageAcked(contact, ChatAck{int(lParam), 0, kImageAcked}); break;
    case WM_APP_CONTACT_REMOVED: chatWindow->CloseTab(contact); break;
    default: break;
    }
}

void CApplication::ForgetContact(int contact)
{
    // Gone with his account (removed, or renamed away from its list): his waiting messages and
    // bubbles would open nothing. His history file stays.
    for (int i = pending.GetCount() - 1; i >= 0; --i)
        if (pending[i].contact == contact) pending.RemoveAt(i);
    if (resources) resources->Notifier().RemoveContactNotifications(contact);
}

void CApplication::ShowTabUpdates()
{
    for (const TabUpdate& update : tabUpdates.Take()) {
        if (!chatWindow || !update.contact || !chatWindow->HasTab(update.contact)) continue;
        if (update.hasIcons) chatWindow->SetTabIcons(update.contact, update.icons);
        if (update.hasCaption) chatWindow->SetTabCaption(update.contact, update.caption);
    }
}

void CApplication::OnUpdateMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_APP_UPDATE_AVAILABLE:
    case WM_APP_UPDATE_READY: {
        // Without the package's digest nothing could be checked before the install: no offer.
        const CUpdateOffer* offer = dynamic_cast<const CUpdateOffer*>(reinterpret_cast<CRefObject*>(lParam));
        if (!offer || offer->Build() != unsigned(wParam)) break;
        updater->NoteOffer(offer->Build(), offer->digest);
        Inform(&CNotifier::ShowUpdate, int(wParam), message == WM_APP_UPDATE_AVAILABLE);
        break;
    }
    case WM_APP_CHECK_DONE: updater->CheckEnded(uintptr_t(wParam)); break;
    case WM_APP_DOWNLOAD_DONE:
        updater->DownloadEnded();
        // He asked for it and waits: a download that brought nothing to install is told.
        if (lParam != DownloadVerified) Inform(&CNotifier::ShowUpdateFailed, int(wParam), lParam == DownloadDamaged);
        break;
    default: break;
    }
}

CZELString CApplication::Alias(int contact) const
{
    CZELString alias;
    if (ContactListDataService) ContactListDataService->GetPropertyString(contact, CZELString(L"CL Alias"), alias);
    return alias;
}

ChatLogEntry CApplication::EntryOf(int kind, const MessageRecord& message, int image, const CZELString& name) const
{
    ChatLogEntry entry;
    entry.direction = kind;
    entry.messageNumber = message.messageNumber;
    entry.kind = image;
    entry.name = name;
    entry.timeText = TimeText(message.timeStamp);
    entry.text = message.text;
    return entry;
}

HistoryPlace CApplication::OwnHistoryPlace()
{
    HistoryPlace history;
    history.folder = place.historyFolder;
    history.bus = &Bus();
    return history;
}

int CApplication::AppendHistory(int contact, int direction, const MessageRecord& message)
{
    // The record the preferences edit is what counts while the program runs.
    if (!settings.histSaveHistory) return HistoryOk;
    return CHistoryFile(OwnHistoryPlace()).Append(contact, 1, (unsigned char)direction, 0, message.timeStamp.GetUnixTime(),
                                        message.text);
}

void CApplication::OnIncomingMessage(const MessageRecord& record)
{
    MessageRecord message = record;
    int contact = message.contactId;
    if (message.flags == kFlagServiceLine) {
        OpenChat(contact);
        ChatLogEntry line;
        line.direction = ChatLineEvent;
        line.messageNumber = message.messageNumber;
        line.kind = message.kind;
        line.name = message.text;
        line.timeText = message.secondText;
        if (chatWindow) chatWindow->AddMessage(contact, line);
        return;
    }
    AppendHistory(contact, 0, message);
    if (settings.wakeUp) {
        wchar_t state[101] = L"";
        DWORD flags = 0;
        if (GetSystemPowerStateName(state, 101, &flags) == ERROR_SUCCESS && _wcsicmp(state, L"on") != 0)
            SetSystemPowerStateName(L"on", 0, POWER_FORCE);
    }
    int image = message.kind != -1 ? message.kind : message.flags == kFlagOffline ? kImageOffline : kImageIncoming;
    if (contactList) contactList->MarkNewMessage(contact, message.messageNumber, image);
    ChatLogEntry entry = EntryOf(ChatLineIncoming, message, image, Alias(contact));
    if (chatWindow && chatWindow->HasTab(contact)) chatWindow->AddMessage(contact, entry);
    else AddPending(contact, entry);
    if (!resources) return;
    PlayEventAlert(resources->Alerts(), AE_MESSAGE_IN);
    bool inFront = chatWindow && chatWindow->IsInFront(contact);
    if (!inFront) resources->Notifier().ShowMessage(message.messageNumber, image, contact, message.text);
}

void CApplication::AddPending(int contact, const ChatLogEntry& entry)
{
    pending.Add(PendingMessage{contact, entry});
    // The contact keeps what his tab would show: his newest messages. The history file has them all.
    std::vector<int> his;
    for (int i = 0; i < pending.GetCount(); ++i)
        if (pending[i].contact == contact) his.push_back(i);
    const int count = int(his.size());
    int drop = count - NewestKept(count, MaxShownEntries, size_t(MaxShownUnits),
                                  [&](int k) { return pending[his[size_t(k)]].entry.text.GetLength(); });
    for (int k = drop - 1; k >= 0; --k) pending.RemoveAt(his[size_t(k)]);
    // Past the bound of all contacts together, whoever holds most gives up his oldest: strangers
    // writing from many names lose their own messages, not the few a friend sent before them. The
    // newest message always stays.
    size_t units = 0;
    for (int i = 0; i < pending.GetCount(); ++i) units += size_t(pending[i].entry.text.GetLength());
    while (pending.GetCount() > kMaxPendingEntries || (units > kMaxPendingUnits && pending.GetCount() > 1)) {
        const bool byEntries = pending.GetCount() > kMaxPendingEntries;
        struct Held {
            size_t weight = 0;
            int oldest = -1;
        };
        std::map<int, Held> held;
        int heaviest = -1;
        size_t most = 0;
        for (int i = 0; i + 1 < pending.GetCount(); ++i) {
            Held& sender = held[pending[i].contact];
            if (sender.oldest < 0) sender.oldest = i;
            sender.weight += byEntries ? 1 : size_t(pending[i].entry.text.GetLength());
            // Ties go to the one whose oldest came first, as plain age would have it.
            if (sender.weight > most || (sender.weight == most && sender.oldest < heaviest)) {
                most = sender.weight;
                heaviest = sender.oldest;
            }
        }
        if (heaviest < 0) break;
        units -= size_t(pending[heaviest].entry.text.GetLength());
        pending.RemoveAt(heaviest);
    }
}

void CApplication::OnOutgoingMessage(const MessageRecord& record)
{
    MessageRecord message = record;
    AppendHistory(message.contactId, 1, message);
    if (chatWindow && chatWindow->HasTab(message.contactId))
        chatWindow->AddMessage(message.contactId,
                               EntryOf(ChatLineOutgoing, message, message.kind, chatWindow->GetYourName()));
}

void CApplication::OnFileReceived(const CFileReceivedPayload& file)
{
    if (!file.contactId || !MakeChatWindow()) return;
    CZELString text;
    if (file.outcome == FileSaved) {
        text = GuiText(kTextFileSaved) + L" " + file.path;
    } else {
        int number = kTextFileNotWritten;
        switch (file.outcome) {
        case FileLongerThanOffered: number = kTextFileTooLong; break;
        case FileShorterThanOffered: number = kTextFileCut; break;
        case FileNoFreeName: number = kTextFileNoName; break;
        case FileAccountOffline: number = kTextFileOffline; break;
        default: break;
        }
        text = GuiText(number) + L" " + file.name;
    }
    ChatLogEntry line;
    line.direction = ChatLineEvent;
    line.messageNumber = -1;
    line.kind = kImageIncoming;
    line.name = text;
    line.timeText = TimeText(CZELTime());
    MakeChatTab(file.contactId);
    if (!chatWindow->HasTab(file.contactId)) return;
    chatWindow->AddMessage(file.contactId, line);
    if (!chatWindow->IsInFront(file.contactId)) Inform(&CNotifier::ShowInfo, text);
}

void CApplication::OpenChat(int contact)
{
    if (!MakeChatWindow()) return;
    MakeChatTab(contact);
    chatWindow->ShowTab(contact);
    chatWindow->Show(true);
}

void CApplication::MakeChatTab(int contact)
{
    if (!MakeChatWindow()) return;
    if (!chatWindow->HasTab(contact)) {
        // The pictures the list holds: asking the account would wait for its thread, which may be
        // busy reading what a peer sent; later changes reach the tab as they reach the list.
        CZELArray<int> icons;
        if (contactList) contactList->ContactImages(contact, icons);
        chatWindow->OpenTab(contact, Alias(contact), icons);

        // The contact's pending messages, in the order they came.
        CZELArray<ChatLogEntry> arrived;
        int n = 0;
        for (int i = pending.GetCount() - 1; i >= 0; --i) {
            if (pending[i].contact != contact) continue;
            ++n;
            arrived.Add(pending[i].entry);
            pending.RemoveAt(i);
        }
        CZELArray<ChatLogEntry> list;
        for (int i = arrived.GetCount() - 1; i >= 0; --i) list.Add(arrived[i]);
        // With the history shown in the chat, the records before the pending messages come from
        // the file, where the pending ones were appended on arrival: those are shown as they came,
        // with their own pictures (an authorisation request's, say), which the file does not keep.
        if (settings.histSaveHistory && settings.histShowInChat) {
            CZELArray<ChatLogEntry> loaded;
            int count = n + (settings.histMessagesToShow > 0 ? settings.histMessagesToShow : 0);
            if (CHistoryFile(OwnHistoryPlace()).LoadLast(contact, unsigned(count), loaded) == HistoryOk) {
                CZELArray<ChatLogEntry> shown;
                for (int i = 0; i < loaded.GetCount() - n; ++i) shown.Add(loaded[i]);
                for (int i = 0; i < list.GetCount(); ++i) shown.Add(list[i]);
                list = shown;
            }
        }
        if (list.GetCount() > n) {
            // The separator between the older history and the new messages.
            ChatLogEntry separator;
            separator.direction = ChatLineSeparator;
            separator.messageNumber = -1;
            separator.kind = -1;
            CZELArray<ChatLogEntry> withSeparator;
            for (int i = 0; i < list.GetCount(); ++i) {
                if (i == list.GetCount() - n) withSeparator.Add(separator);
                withSeparator.Add(list[i]);
            }
            list = withSeparator;
        }
        if (list.GetCount()) chatWindow->AddMessages(contact, list);
    }
}

int CApplication::SendMessageToContact(int contact, const CZELString& text)
{
    if (!ContactListDataService || !ProtocolsManagerService) return 0;
    unsigned account = ContactListDataService->GetItemAccount(contact);
    int status = AccountStatus::Offline;
    if (ProtocolsManagerService->GetStatus(account, &status) != 0 || !AccountStatus::IsConnected(status)) return 0;
    MessageRecord message;
    message.contactId = contact;
    message.messageNumber = NextOutgoingNumber++;
    message.flags = 0;
    message.kind = kImageOutgoing;
    message.text = text;
    // What goes, what the chat shows and what the history keeps are one text.
    MarkUnkeptUnits(message.text);
    ProtocolsManagerService->SendInstantMessage(account, message, false);
    if (resources) PlayEventAlert(resources->Alerts(), AE_MESSAGE_OUT);
    return 1;
}

bool CApplication::OfferToConnect(HWND owner, unsigned account)
{
    if (!ProtocolsManagerService || !account) return false;
    int status = AccountStatus::Offline;
    if (ProtocolsManagerService->GetStatus(account, &status) != 0 || status != AccountStatus::Offline) return false;
    CZELString name;
    ProtocolsManagerService->GetAccountName(name, account, false);
    const CZELString question = ReplacePlaceholder(GuiText(281), name);
    if (AskUserToConfirm(owner, question, GuiText(287), GuiText(244)))
        ProtocolsManagerService->SetStatus(account, AccountStatus::Online);
    return true;
}

void CApplication::ShowAccountWarning(unsigned account, const CZELString& text)
{
    if (!resources) return;
    CZELString name;
    if (account && ProtocolsManagerService) ProtocolsManagerService->GetAccountName(name, account, false);
    CZELString shown = accountWarnings.Take(account, name, text);
    if (!shown.IsEmpty()) Inform(&CNotifier::ShowInfo, shown);
}

void CApplication::FillGlobalStatusTable(CZELString& title, CZELArray<StatusEntry>& table)
{
    title = GuiText(15);
    for (const StatusRow& row : kStatusRows) {
        StatusEntry entry;
        entry.status = row.status;
        entry.name = GuiText(row.status);
        for (int i = 0; i < row.imageCount; ++i) entry.images.Add(row.images[i]);
        table.Add(entry);
    }
}

void CApplication::RestoreAccountStatuses()
{
    if (!ProtocolsManagerService) return;
    for (unsigned index = 0;; ++index) {
        unsigned account = ProtocolsManagerService->GetAccountId(index);
        if (!account) break;
        char status = 0;
        if (ProtocolsManagerService->GetAccountByte(account, CZELString(ChosenStatusValueName()), &status) &&
            static_cast<unsigned char>(status) > AccountStatus::Connecting)
            ProtocolsManagerService->SetStatus(account, static_cast<unsigned char>(status));
    }
}
