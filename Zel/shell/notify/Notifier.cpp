/*
 * Queues notices and shows them one at a time in a single system bubble. The Show methods build an
 * entry for Add, which stores it and calls ShowNext; a free bubble goes to the entry of the lowest
 * kind. A target window receives timers and soft keys for OnMessage, and the close timer and the
 * keys end in CloseCurrent, which clears the bubble and calls ShowNext again. The member current
 * indexes the entry on show or is -1, so removals must keep it in step. A message that times out
 * stays queued as waiting; other kinds are dropped.
 */
#include "Zel/shell/notify/Notifier.h"

#include "Zel/core/accounts/ProtocolsManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/prefs/GlobalSettings.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/shell/alerts/NotificationLed.h"
#include "Zel/shell/app/GuiResources.h"
#include "Zel/shell/notify/GlobalStatusQuery.h"
#include "Zel/shell/notify/NotifyHtml.h"
#include "ZELCommon/DirectionControls.h"
#include "ZELCommon/TextCut.h"
#include "ZELCommon/ZELBrowserLauncher.h"
#include "Handheld/Notification.h"

#include <cwchar>
#include <string>

namespace {

const wchar_t kTargetClass[] = L"ZELNotificationsTargetWindow";
const CLSID kNotificationClass = {0xA319BA90, 0x7F8A, 0x4BD4, {0xB2, 0xC2, 0x48, 0x94, 0x8E, 0x0D, 0x16, 0x5B}};
const int kMessageMs = 7000;
const int kWarningMs = 7000;
const int kMailMs = 14000;
const int kStatusMs = 7000;

// Message notices waiting their turn, of one contact and of all: each shows for 7 s, so a sender
// writing without end would fill the list (and the hours ahead) without end. The oldest give way;
// the messages themselves wait for their chat. A bubble shows a few lines of the text.
const int kMaxMessageNoticesPerContact = 10;
const int kMaxMessageNotices = 50;
const size_t kMaxNoticeTextUnits = 1000;
// Warnings, mail, status notices and update offers come before every message, and a server may send
// any number of them: of each kind only the newest wait, so a message still shows within minutes.
const int kMaxWaitingNoticesOfAKind = 20;

// Language texts.
const int kTextOffline = 0;
const int kTextOnline = 2;
const int kTextUpdateAvailable = 223;
const int kTextUpdateReady = 224;
const int kTextUpdateNotLoaded = 299;
const int kTextUpdateDamaged = 300;
const int kTextUpdateNotInstalled = 301;
const int kTextStatus = 225;
const int kTextWarning = 226;
const int kTextInformation = 227;
const int kTextEmail = 228;
const int kTextOk = 243;
const int kTextOpen = 249;
const int kTextHide = 250;

// Skin pictures of the bubbles.
const int kImageInformation = 59;
const int kImageMail = 60;
const int kImageWarning = 64;

// The text with its "%d" replaced by the number. The text comes from a language module: nothing
// else in it is taken as a format.
CZELString WithNumber(const CZELString& text, int number)
{
    std::wstring pattern(text.GetBuffer() ? text.GetBuffer() : L"", size_t(text.GetLength()));
    // Only the first "%d" is replaced: "Build %d" with 1042 becomes "Build 1042". A text without
    // one stays as it is, and the result is cut at 260 units.
    size_t at = pattern.find(L"%d");
    if (at != std::wstring::npos) pattern.replace(at, 2, std::to_wstring(number));
    if (pattern.size() > 260) pattern.resize(260);
    return CZELString(pattern.c_str(), int(pattern.size()));
}

// The notifier's pointer arrives with WM_NCCREATE and is kept in the window's user data. Messages
// before that find null and get default handling only.
LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    CNotifier* notifier = reinterpret_cast<CNotifier*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (notifier) notifier->OnMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

HINSTANCE ProgramInstance()
{
    return GetModuleHandleW(nullptr);
}

bool RegisterTargetClass()
{
    static bool registered = false;
    if (registered) return true;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = TargetProc;
    windowClass.hInstance = ProgramInstance();
    windowClass.hbrBackground = HBRUSH(GetStockObject(HOLLOW_BRUSH));
    windowClass.lpszClassName = kTargetClass;
    // A class that is already registered counts as success; a real failure is not remembered, so
    // the next call tries again.
    registered = RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

}  // namespace

CNotifier::CNotifier(INotifierCallbacks* callbacks, GlobalSettings& settings, CSkinImageSet* images, HWND owner)
    : callbacks(callbacks), settings(settings), images(images), owner(owner), current(-1), target(nullptr),
      blinkPhase(true), ledOn(false), ledDevice(-1), bubbleUp(false)
{
    // A bubble an earlier run left behind goes.
    SHNotificationRemove(&kNotificationClass, BubbleId);
    CreateTargetWindow();
}

// The target window goes first, and its timers with it, so nothing calls back into a
// half-destroyed notifier. The icons go last, after the bubble that may be showing one of them.
CNotifier::~CNotifier()
{
    if (target) DestroyWindow(target);
    target = nullptr;
    if (bubbleUp) SHNotificationRemove(&kNotificationClass, BubbleId);
    bubbleUp = false;
    if (ledOn) SetLed(false);
    for (const auto& icon : icons)
        if (icon.second) DestroyIcon(icon.second);
}

void CNotifier::CreateTargetWindow()
{
    // Without the class the notifier still adds bubbles; keys and timers have no effect.
    if (!RegisterTargetClass()) return;
    // Owned by the main window: the bubbles it is the sink of stand inside that window.
    target = CreateWindowExW(0, kTargetClass, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, owner, nullptr, ProgramInstance(), this);
}

// ---- Raising ----

void CNotifier::ShowMessage(int item, int image, int contact, const CZELString& text)
{
    NotificationEntry entry;
    entry.item = item;
    entry.kind = NK_MESSAGE;
    entry.contact = contact;
    entry.image = image;
    entry.title = WithoutDirectionControls(ContactAlias(contact));
    // The text is cut before it becomes HTML; cutting afterwards could split a tag or an entity.
    entry.body = NotifyHtml::MessageToHtml(CutMarked(text, kMaxNoticeTextUnits));
    // Called before Add, so the limits are checked against the old notices and the new one cannot
    // be chosen to go.
    DropOldMessageNotices(contact);
    Add(entry);
}

void CNotifier::DropOldMessageNotices(int contact)
{
    // Room for one more: the oldest notices that are not on show go.
    int his = 0, all = 0;
    for (int i = 0; i < entries.GetCount(); ++i) {
        if (entries[i].kind < NK_MESSAGE) continue;
        ++all;
        his += entries[i].contact == contact;
    }
    // Goes from the oldest on and stops once both counts are under their limits. With 10 of his
    // among 30 only his oldest goes; with 10 of his among 50 and another contact's notice first,
    // that one goes for the total and then his oldest for his own limit.
    for (int i = 0; i < entries.GetCount() && (his >= kMaxMessageNoticesPerContact || all >= kMaxMessageNotices);) {
        const bool mine = entries[i].contact == contact;
        const bool goes = (mine && his >= kMaxMessageNoticesPerContact) || all >= kMaxMessageNotices;
        if (i == current || entries[i].kind < NK_MESSAGE || !goes) {
            ++i;
            continue;
        }
        // The index stays put, because the next entry has moved into this place.
        RemoveWaiting(i);
        --all;
        his -= mine;
    }
}

void CNotifier::DropOldNoticesOfKind(int kind)
{
    // Room for one more of the kind: its oldest that are not on show go.
    int waiting = 0;
    // Unlike the message count, this one leaves out the notice on show.
    for (int i = 0; i < entries.GetCount(); ++i) waiting += entries[i].kind == kind && i != current;
    for (int i = 0; i < entries.GetCount() && waiting >= kMaxWaitingNoticesOfAKind;) {
        if (i == current || entries[i].kind != kind) {
            ++i;
            continue;
        }
        RemoveWaiting(i);
        --waiting;
    }
}

// Not for the entry on show, which has to go through CloseCurrent. Removing an earlier entry
// shifts the one on show down by one, and current follows it: with current 4, removing 2 makes it
// 3.
void CNotifier::RemoveWaiting(int index)
{
    entries.RemoveAt(index);
    if (current > index) --current;
}

// With events turned off a status notice is never queued, whereas a message still is and only goes
// without its bubble.
void CNotifier::ShowContactOnline(int contact)
{
    if (settings.turnOffEvents || !settings.notifySignOn) return;
    ShowContactStatus(contact, true);
}

void CNotifier::ShowContactOffline(int contact)
{
    if (settings.turnOffEvents || !settings.notifySignOff) return;
    ShowContactStatus(contact, false);
}

void CNotifier::ShowContactStatus(int contact, bool online)
{
    NotificationEntry entry;
    entry.item = contact;
    entry.kind = NK_STATUS;
    entry.contact = contact;
    entry.image = kImageInformation;
    entry.title = GuiText(kTextStatus);
    entry.body = StatusBody(contact, online);
    // A contact whose status flaps would queue a 7 s bubble for every change: a waiting notice of his
    // status is out of date once the next comes, and gives way to it.
    for (int i = entries.GetCount() - 1; i >= 0; --i) {
        // The loop runs backwards so that a removal does not shift entries still to be visited.
        // The notice on show stays until its time is up.
        if (i == current || entries[i].kind != NK_STATUS || entries[i].contact != contact) continue;
        RemoveWaiting(i);
    }
    Add(entry);
}

void CNotifier::ShowMail(const CZELString& text, const CZELString& link)
{
    NotificationEntry entry;
    entry.kind = NK_MAIL;
    entry.image = kImageMail;
    entry.title = GuiText(kTextEmail);
    entry.body = NotifyHtml::TextToHtml(text);
    // Kept for the Open key: OnCommand hands it to the browser.
    entry.link = link;
    Add(entry);
}

void CNotifier::ShowUpdate(int build, bool available)
{
    NotificationEntry entry;
    // The build number comes back to the callbacks through item when the user presses the first
    // key.
    entry.item = build;
    entry.kind = available ? NK_UPDATE_AVAILABLE : NK_UPDATE_READY;
    entry.image = kImageInformation;
    entry.title = GuiText(kTextInformation);
    entry.body = NotifyHtml::TextToHtml(WithNumber(GuiText(available ? kTextUpdateAvailable : kTextUpdateReady), build));
    Add(entry);
}

void CNotifier::ShowUpdateFailed(int build, bool damaged)
{
    ShowInfo(WithNumber(GuiText(damaged ? kTextUpdateDamaged : kTextUpdateNotLoaded), build));
}

void CNotifier::ShowUpdateNotInstalled(int build)
{
    ShowInfo(WithNumber(GuiText(kTextUpdateNotInstalled), build));
}

// The failed-update notices use this too, so they queue, time out and are limited together as
// warnings.
void CNotifier::ShowInfo(const CZELString& text)
{
    NotificationEntry entry;
    entry.kind = NK_WARNING;
    entry.image = kImageWarning;
    entry.title = GuiText(kTextWarning);
    entry.body = NotifyHtml::TextToHtml(text);
    Add(entry);
}

void CNotifier::Add(const NotificationEntry& entry)
{
    // Messages are left out here, as ShowMessage has already made room under limits of its own.
    if (entry.kind < NK_MESSAGE) DropOldNoticesOfKind(entry.kind);
    entries.Add(entry);
    ShowNext();
}

void CNotifier::RemoveContactNotifications(int contact)
{
    // Runs backwards because entries are removed on the way. Closing the one on show makes
    // ShowNext pick another, which may again be this contact's; it then has a lower index and is
    // closed when the loop gets there.
    for (int i = entries.GetCount() - 1; i >= 0; --i) {
        if (i >= entries.GetCount() || entries[i].contact != contact) continue;
        if (i == current) {
            CloseCurrent(true);
            continue;
        }
        RemoveWaiting(i);
    }
    if (current == -1) ShowNext();
}

// ---- Choosing and showing ----

int CNotifier::LowestKindIndex() const
{
    // The kind's number is its priority, lowest first. The strict comparison keeps the earliest of
    // equal kinds, and an empty list gives -1.
    int best = -1;
    for (int i = 0; i < entries.GetCount(); ++i)
        if (best == -1 || entries[i].kind < entries[best].kind) best = i;
    return best;
}

// Any notice on show other than a waiting message keeps the bubble until it is closed, and new
// ones wait behind it.
void CNotifier::ShowNext()
{
    if (entries.GetCount() == 0) return;
    if (current == -1) {
        current = LowestKindIndex();
        ShowCurrent();
        return;
    }
    // A waiting message gives the bubble up to whatever came since.
    if (entries[current].kind == NK_MESSAGE_WAITING) CloseCurrent(false);
}

// Sets what ends each kind: update offers and waiting messages get no close timer and stay until a
// key is pressed or something replaces them, while the others close by themselves. Warnings are
// the ones that do not blink.
void CNotifier::ShowCurrent()
{
    if (current < 0 || current >= entries.GetCount()) return;
    switch (entries[current].kind) {
    case NK_UPDATE_AVAILABLE:
    case NK_UPDATE_READY:
        AddBubble();
        StartBlinking();
        break;
    case NK_WARNING:
        AddBubble();
        if (target) SetTimer(target, CloseTimer, kWarningMs, nullptr);
        break;
    case NK_MAIL:
        AddBubble();
        StartBlinking();
        if (target) SetTimer(target, CloseTimer, kMailMs, nullptr);
        break;
    case NK_STATUS:
        AddBubble();
        StartBlinking();
        if (target) SetTimer(target, CloseTimer, kStatusMs, nullptr);
        break;
    case NK_MESSAGE:
        // With events turned off the message still takes its turn and its timer runs, so the queue
        // moves on as usual.
        if (!settings.turnOffEvents) AddBubble();
        StartBlinking();
        if (target) SetTimer(target, CloseTimer, kMessageMs, nullptr);
        break;
    case NK_MESSAGE_WAITING:
        if (!settings.turnOffEvents) AddBubble();
        StartBlinking();
        break;
    default: break;
    }
}

void CNotifier::StartBlinking()
{
    // True makes the first tick show the empty icon, since the bubble starts with its picture.
    blinkPhase = true;
    if (target) SetTimer(target, BlinkTimer, BlinkMs, nullptr);
}

// Decides from its arguments alone, so AddBubble has to gather settings and state beforehand. True
// sends the notice to the tray as an icon without popping the bubble up.
bool CNotifier::GoesToTray(int kind, bool showMessages, bool dontShowIfOccupied, bool statusKnown, int globalStatus,
                           bool dontShowIfActive, bool mainWindowInFront)
{
    // With message display on, only a waiting message goes to the tray by this rule; with it off,
    // each kind numbered above NK_UPDATE_READY does.
    bool tray = showMessages ? kind == NK_MESSAGE_WAITING : kind > NK_UPDATE_READY;
    if (kind == NK_MESSAGE && !tray) {
        if (dontShowIfOccupied && statusKnown && IsDoNotDisturbStatus(globalStatus)) tray = true;
        if (dontShowIfActive) tray = mainWindowInFront;
    }
    return tray;
}

void CNotifier::AddBubble()
{
    const NotificationEntry& entry = entries[current];
    int status = 0;
    // The && order means the status is asked for only when the notice is a message and the setting
    // needs it. When the query is skipped or fails, known is false and the zero in status is not
    // taken for an answer.
    bool known = entry.kind == NK_MESSAGE && settings.dontShowIfOccupied && QueryGlobalStatus(&status);
    bool inFront = entry.kind == NK_MESSAGE && settings.dontShowIfActive && MainWindowInFront();
    bool tray = GoesToTray(entry.kind, settings.showMessages, settings.dontShowIfOccupied, known, status,
                           settings.dontShowIfActive, inFront);

    CZELString keyFirst = GuiText(entry.kind == NK_MAIL || entry.kind >= NK_MESSAGE ? kTextOpen : kTextOk);
    CZELString keyHide = GuiText(kTextHide);
    wchar_t program[MAX_PATH + 1] = L"";
    GetModuleFileNameW(nullptr, program, MAX_PATH);

    SHNOTIFICATIONDATA data = {};
    data.cbStruct = sizeof data;
    data.dwID = BubbleId;
    data.npPriority = SHNP_INFORM;
    data.csDuration = 0xFFFFFFFF;  // the notifier closes its bubbles itself
    // The icon belongs to the notifier's cache and stays valid while the bubble shows it.
    data.hicon = GetIcon(entry.image);
    data.grfFlags = SHNF_SILENT | (tray ? SHNF_STRAIGHTTOTRAY : 0);
    data.clsid = kNotificationClass;
    data.hwndSink = target;
    data.pszHTML = entry.body.GetBuffer() ? entry.body.GetBuffer() : L"";
    data.pszTitle = entry.title.GetBuffer() ? entry.title.GetBuffer() : L"";
    // Warnings and status notices have one key that merely closes. An update offer has two, and
    // its first is labelled with the OK text but sends CommandOpen, so pressing it starts the
    // update callback.
    bool single = entry.kind == NK_WARNING || entry.kind == NK_STATUS;
    // The key leaves the bubble standing; OnCommand takes it down, so entry, timers and LED are
    // cleared along with it.
    data.rgskn[0] = {keyFirst.GetBuffer(), DWORD(single ? CommandOk : CommandOpen), NOTIF_SOFTKEY_FLAGS_STAYOPEN};
    if (!single) data.rgskn[1] = {keyHide.GetBuffer(), DWORD(CommandHide), NOTIF_SOFTKEY_FLAGS_STAYOPEN};
    data.pszTodaySK = L"ZEL";
    data.pszTodayExec = program;
    SHNotificationAdd(&data);
    bubbleUp = true;
}

// ---- Closing ----

void CNotifier::CloseCurrent(bool dropEntry)
{
    if (current < 0 || current >= entries.GetCount()) {
        current = -1;
        return;
    }
    int kind = entries[current].kind;
    // Messages alone can outlive their bubble, and only when the caller does not ask for removal,
    // as on a timeout.
    bool drop = dropEntry || kind < NK_MESSAGE;
    if (kind != NK_WARNING && target) KillTimer(target, BlinkTimer);
    if (target) KillTimer(target, CloseTimer);
    // ledOn is checked as well, so an LED lit earlier goes out even if the blinking setting has
    // been switched off since.
    if ((kind == NK_MESSAGE || kind == NK_MESSAGE_WAITING) && (settings.useBlinking || ledOn)) SetLed(false);
    if (bubbleUp) SHNotificationRemove(&kNotificationClass, BubbleId);
    bubbleUp = false;
    if (drop) entries.RemoveAt(current);
    else entries[current].kind = NK_MESSAGE_WAITING;
    // Reset before ShowNext, which would otherwise take the old index for a notice still on show.
    // A message that timed out with nothing else queued is picked again here, now as waiting and
    // without a close timer.
    current = -1;
    ShowNext();
}

// ---- Timers and keys ----

LRESULT CNotifier::OnMessage(HWND, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_COMMAND: OnCommand(LOWORD(wParam)); break;
    case WM_TIMER:
        if (wParam == CloseTimer) CloseCurrent(false);
        else if (wParam == BlinkTimer) OnBlinkTimer();
        break;
    default: break;
    }
    return 0;
}

void CNotifier::OnCommand(int command)
{
    if (command != CommandOpen && command != CommandHide && command != CommandOk) return;
    if (current < 0 || current >= entries.GetCount()) return;
    // A copy, because CloseCurrent(true) removes the entry from the list.
    NotificationEntry entry = entries[current];
    // Closed before the browser or a callback runs, so whatever they do to the notifier finds the
    // next notice already in place.
    CloseCurrent(true);
    if (command != CommandOpen) return;
    switch (entry.kind) {
    case NK_MAIL: CZELBrowserLauncher::Launch(entry.link); break;
    case NK_UPDATE_AVAILABLE:
    case NK_UPDATE_READY:
        // The flag tells the two update kinds apart: true for one that is available, false for one
        // that is ready.
        if (callbacks) callbacks->OnUpdateReady(entry.item, entry.kind == NK_UPDATE_AVAILABLE);
        break;
    default:
        // A message's item is its number; what opens is its contact's chat.
        if (callbacks) callbacks->OpenContact(entry.contact ? entry.contact : entry.item, true);
        break;
    }
}

void CNotifier::OnBlinkTimer()
{
    if (current < 0 || current >= entries.GetCount()) return;
    const NotificationEntry& entry = entries[current];
    // "Turn off" and "Dont blinking" keep the icon still; the LED follows "Use blinking" alone.
    if (!settings.turnOffEvents && !settings.dontBlink) {
        // -1 has no picture and gives the transparent icon, so the two phases alternate between
        // nothing and the notice's own picture.
        SetBubbleIcon(GetIcon(blinkPhase ? -1 : entry.image));
        blinkPhase = !blinkPhase;
    }
    // The LED is lit at the first blink tick, not when the message appears, and ledOn keeps later
    // ticks from setting it again.
    if (settings.useBlinking && !ledOn && (entry.kind == NK_MESSAGE || entry.kind == NK_MESSAGE_WAITING)) SetLed(true);
}

void CNotifier::SetBubbleIcon(HICON icon)
{
    SHNOTIFICATIONDATA data = {};
    data.cbStruct = sizeof data;
    // Fails when no bubble is up, as for a message shown with events turned off; there is then
    // nothing to change.
    if (SHNotificationGetData(&kNotificationClass, BubbleId, &data) != S_OK) return;
    data.hicon = icon;
    SHNotificationUpdate(SHNUM_ICON, &data);
}

void CNotifier::SetLed(bool on)
{
    // Off goes to the LED set blinking: "HardBlinkLed" may name another by now (the user chose it
    // while a message waited), and the one blinking would otherwise blink on for good.
    const int device = on || !ledOn ? NotificationLedDevice(static_cast<signed char>(settings.blinkLed)) : ledDevice;
    if (on) ledDevice = device;
    if (device >= 0) SetNotificationLed(on, device);
    // Set even when no device was found, so the blink timer does not look for one at every tick.
    ledOn = on;
}

// Each picture is made once and kept until the destructor, which matters because blinking asks for
// two icons over and over. A failed one is kept as null and not tried again.
HICON CNotifier::GetIcon(int image)
{
    auto found = icons.find(image);
    if (found != icons.end()) return found->second;
    HICON icon = MakeBubbleIcon(images, image);
    icons[image] = icon;
    return icon;
}

// ---- What the notifier learns from the program ----

CZELString CNotifier::ContactAlias(int contact)
{
    CZELString alias;
    if (ContactListDataService) ContactListDataService->GetPropertyString(contact, CZELString(L"CL Alias"), alias);
    return alias;
}

CZELString CNotifier::StatusBody(int contact, bool online)
{
    CZELString protocol, account;
    // Without both services the protocol and account names stay empty and the notice is still
    // shown.
    if (ContactListDataService && ProtocolsManagerService) {
        unsigned id = ContactListDataService->GetItemAccount(contact);
        protocol = ProtocolsManagerService->GetAccountProtocol(id).displayName;
        ProtocolsManagerService->GetAccountName(account, id, false);
    }
    return NotifyHtml::StatusHtml(WithoutDirectionControls(ContactAlias(contact)), online, GuiText(online ? kTextOnline : kTextOffline), protocol,
                                  account);
}

bool CNotifier::MainWindowInFront()
{
    HWND window = GetForegroundWindow();
    // Climbs from the foreground window through its parents, which finds the main window when a
    // child of it is in front. A null owner gives false.
    for (; window && owner; window = GetAncestor(window, GA_PARENT))
        if (window == owner) return true;
    // The main window's owned windows count as it too.
    window = GetForegroundWindow();
    return owner && window && GetAncestor(window, GA_ROOTOWNER) == owner;
}
