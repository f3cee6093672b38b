// The preferences dialog on real core services, driven by window messages from a script that runs
// inside the dialog's own modal loop: load then OK keeps the record and sends only the anti-spam
// code, one change per control gives its field and code, Cancel stores nothing, the enabling
// rules, the LED lists, the proxy that leaves the access point alone, and the Accounts page's
// buttons on the protocols manager.
#include "Zel/prefs/PreferencesDialog.h"

#include "Zel/core/accounts/AccountOrder.h"
#include "Zel/core/accounts/ProtocolsManager.h"
#include "Zel/core/bus/ServicesManager.h"
#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/core/tests/AccountTestSupport.h"
#include "Zel/core/tests/PluginTreeSupport.h"
#include "Zel/core/tests/plugins/FakeAccountPlugin.h"
#include "Zel/net/ConnectionManager.h"
#include "Zel/prefs/GlobalSettings.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/shell/dialogs/DialogTemplates.h"
#include "Zel/shell/menu/PopupMenuWnd.h"
#include "Handheld/Nled.h"
#include "ZELCommon/tests/TempFolder.h"
#include "ZELCommon/tests/UiTestSupport.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using TestSupport::Scripted;

namespace {

// Keeps the codes in the order they arrive, repeats included. The tests compare the whole vector,
// so an extra code, a missing one or a changed order fails, not just the absence of an expected
// code.
class Recorder : public IOptionObserver {
public:
    void OnOptionChanged(int code) override { codes.push_back(code); }
    std::vector<int> codes;
};

// The dialog under test with a script on top. Control ids repeat between pages (1027 is used on
// pages 1, 3 and 7), so a step names a control by page index and id together.
class ScriptedPreferences : public Scripted<PreferencesDialog> {
public:
    using Scripted<PreferencesDialog>::Scripted;
    // The base handler runs first, so the script starts on a dialog whose own initialisation is
    // done and whose controls the steps can look up.
    void OnInitDialog() override
    {
        Scripted<PreferencesDialog>::OnInitDialog();
        StartScript();
    }
    // A control of page index.
    HWND Item(int page, int id)
    {
        // The id is looked up inside the page's own window, not in the whole dialog, since the
        // same id on another page is a different control. A page that is not found gives a null
        // window instead of a crash. The cast is unchecked and relies on the page's window being a
        // CZELWMUI_Dlg.
        TabPage* tab = FindPage(page);
        return tab ? static_cast<UI::CZELWMUI_Dlg*>(tab->window)->GetDlgItem(id) : nullptr;
    }
    HWND Page(int page) { return GetParent(Item(page, FirstControl(page))); }
    static int FirstControl(int page)
    {
        const int first[] = {1143, 1024, 1057, 1027, 1032, 1032, 1170, 1027, 1008, 1000};
        return first[page];
    }
    // Both ways out call EndDialog directly instead of clicking a button. The value given here is
    // the one that Run returns, so a test can tell which way the dialog ended.
    void Ok() { EndDialog(IDOK); }
    void Cancel() { EndDialog(IDCANCEL); }
};

// Everything the dialog can change, as text, for before-and-after comparisons.
std::wstring Snapshot(const GlobalSettings& s)
{
    std::wostringstream out;
    // Flags print as 0 or 1 with no separator. With the values of MakeUnusual, clMode 1,
    // clOnlyOnline true and clColumns 3 give "113", followed by the digit for clDontShowIcon.
    out << s.autoConnect << s.trayIcon << s.fullScreen << s.wideMenu << ' ' << s.clMode << s.clOnlyOnline
        << s.clColumns << s.clDontShowIcon << ' ';
    // The font is written byte by byte, so a change in any member of the LOGFONTW shows, the
    // unused tail of the face name included. The cast to int prints numbers rather than
    // characters: a height of 20 begins "20,0,0,0,".
    const unsigned char* font = reinterpret_cast<const unsigned char*>(&s.clFont);
    for (size_t i = 0; i < sizeof s.clFont; ++i) out << int(font[i]) << ',';
    // Streaming a null wide pointer is undefined, so each string is guarded and a null buffer
    // prints as nothing. A null string and an empty one therefore look the same in the snapshot.
    out << s.turnOffEvents << s.notifySignOn << s.notifySignOff << s.dontBlink << s.showMessages
        << s.dontShowIfOccupied << s.dontShowIfActive << s.wakeUp << s.useBlinking << ' ' << s.alertSoundOn
        << s.alertAdvancedSound << s.alertVolume << s.alertVibraOn << s.alertSoftMode << ' '
        << (s.alertPackName.GetBuffer() ? s.alertPackName.GetBuffer() : L"") << '|';
    // One group per alert, closed by a semicolon, so an added or removed alert changes the text as
    // well as an edited one.
    for (int i = 0; i < s.alerts.GetCount(); ++i)
        out << s.alerts[i].on << s.alerts[i].soundOn << s.alerts[i].vibra
            << (s.alerts[i].sound.GetBuffer() ? s.alerts[i].sound.GetBuffer() : L"") << ';';
    out << (s.skinName.GetBuffer() ? s.skinName.GetBuffer() : L"") << '|';
    for (COLORREF c : s.colors) out << c << ',';
    // The two LED numbers at the end are cast to int so that they print as numbers even if their
    // type is a character type. histMessagesToShow stands between one-digit flags: 13 with the
    // anti-spam bot on reads "131".
    out << s.useSmile << s.scaleSmile << (s.smilePack.GetBuffer() ? s.smilePack.GetBuffer() : L"") << '|'
        << (s.language.GetBuffer() ? s.language.GetBuffer() : L"") << '|' << s.histSaveHistory
        << s.histSaveNotInList << s.histShowInChat << s.histMessagesToShow << s.antispamEnable
        << (s.antispamQuestion.GetBuffer() ? s.antispamQuestion.GetBuffer() : L"") << '|'
        << (s.antispamAnswer.GetBuffer() ? s.antispamAnswer.GetBuffer() : L"") << '|'
        << (s.antispamConfirm.GetBuffer() ? s.antispamConfirm.GetBuffer() : L"") << '|' << s.dontSleep << ' '
        << int(s.blinkLed) << ' ' << int(s.vibraLed);
    return out.str();
}

// BM_CLICK is sent, not posted, so the button has changed its state and its parent has handled the
// click by the time this returns. The next line of a step can check the result at once.
void Click(HWND button)
{
    SendMessageW(button, BM_CLICK, 0, 0);
}

// CB_SETCURSEL changes the selection without telling the parent, unlike a choice made by the user.
// The CBN_SELCHANGE command is therefore sent by hand to the combo's parent, the page; without it,
// enabling rules that depend on the choice would not run.
void Choose(HWND combo, int index)
{
    SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), LPARAM(combo));
}

void Type(HWND edit, const std::wstring& text)
{
    // WM_SETTEXT only clears the old text. The new text goes in as WM_CHAR, one character at a
    // time, so that any length limit or digits-only style of the edit applies as it does to
    // typing; WM_SETTEXT would bypass both. An empty text leaves the edit cleared.
    SendMessageW(edit, WM_SETTEXT, 0, LPARAM(L""));
    for (wchar_t c : text) SendMessageW(edit, WM_CHAR, WPARAM(c), 0);
}

// The edit's text again in small letters, as typed.
void TypeLowered(HWND edit)
{
    // One unit more than the length leaves room for the terminator, which both GetWindowTextW and
    // CharLowerW need: "four" takes five units. The text is copied out before Type clears the
    // edit.
    std::vector<wchar_t> text(size_t(GetWindowTextLengthW(edit)) + 1, 0);
    GetWindowTextW(edit, text.data(), int(text.size()));
    CharLowerW(text.data());
    Type(edit, text.data());
}

// ToLower works in place, so it runs on a copy and the argument, usually a field of the settings
// from before the dialog, stays as it was for other comparisons.
CZELString Lowered(const CZELString& text)
{
    CZELString lowered = text;
    lowered.ToLower();
    return lowered;
}

// Unit for unit: CZELString's own == ignores letter case.
bool Exactly(const CZELString& a, const CZELString& b)
{
    // Lengths are compared first, so once they match, one empty string means both are, and the
    // buffers of empty strings are not touched. "Four" and "four" have equal lengths but differ in
    // wcscmp, so they count as different here.
    return a.GetLength() == b.GetLength() && (a.IsEmpty() || wcscmp(a.GetBuffer(), b.GetBuffer()) == 0);
}

// IsWindowEnabled reads the window's own state and not that of its parents or its visibility, so
// the answer also holds for controls on a page that is not in front.
bool Enabled(HWND window)
{
    return IsWindowEnabled(window) != FALSE;
}

// Gives each test real core services, settings loaded on top of them and a host window to own the
// dialog. SetUp and TearDown must stay in step: whatever a test installs globally has to be taken
// back there or in the test itself.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEL_REQUIRE_DISPLAY();
        // The path is kept in a member because place.settingsFile receives a pointer into it. The
        // string must neither change nor go away while the services may still use that pointer.
        settingsFile = folder.path + L"settings.zel";
        place.bus = &bus;
        place.images = &images;
        place.settingsFile = settingsFile.c_str();
        place.protosFolder = PluginTree::ProtosFolder(L"Accounts");
        // The order matters: the services are created from the filled-in place, the startup event
        // follows once they exist, and only then is the settings record tied to the bus and
        // loaded.
        CreateCoreServices(place);
        bus.FireStartupEvent();
        settings.SetPlace(&bus, CZELString());
        settings.Load();
        host = TestSupport::CreateHostWindow(240, 320);
        // A count of zero gives every test a machine without LEDs, whatever it runs on. The list
        // is global and TearDown does not reset it, so this also clears the LEDs that an earlier
        // test set up.
        LONG none = 0;
        HandheldSetNledDevices(&none, 0);
    }
    void TearDown() override
    {
        // The sub-dialog table is a local variable of the test that set it, so the global pointer
        // would dangle after the test. The menu runner is taken back for the same reason: later
        // tests must not get this test's scripted choices.
        SetPreferencesSubDialogs(nullptr);
        SetPopupMenuRunner(nullptr, nullptr);
        // host is still null if SetUp ended before making the window. The services go last, after
        // the window that could still call them and while bus and images, which are members, still
        // exist.
        if (host) DestroyWindow(host);
        DestroyCoreServices();
    }

    // Non-default values in every field the pages show.
    void MakeUnusual()
    {
        // Flags are inverted where any value will do, so they differ from the loaded ones whatever
        // those are. Others are fixed, such as turnOffEvents, showMessages and histShowInChat,
        // because they switch further controls on and those controls should take part in the round
        // trip.
        settings.autoConnect = !settings.autoConnect;
        settings.wideMenu = !settings.wideMenu;
        settings.clMode = 1;
        settings.clColumns = 3;
        settings.clOnlyOnline = true;
        settings.turnOffEvents = false;
        settings.notifySignOff = !settings.notifySignOff;
        settings.showMessages = true;
        settings.dontShowIfActive = !settings.dontShowIfActive;
        settings.alertVolume = 7;
        settings.alertVibraOn = !settings.alertVibraOn;
        settings.scaleSmile = !settings.scaleSmile;
        settings.histMessagesToShow = 13;
        settings.histShowInChat = true;
        settings.histSaveHistory = true;
        settings.antispamEnable = true;
        settings.antispamQuestion = CZELString(L"Two and two?");
        settings.antispamAnswer = CZELString(L"four");
        settings.antispamConfirm = CZELString(L"Welcome");
        settings.dontSleep = !settings.dontSleep;
        // And every other field a page shows, so a control that stores a constant shows up.
        settings.trayIcon = !settings.trayIcon;
        settings.fullScreen = !settings.fullScreen;
        settings.clDontShowIcon = !settings.clDontShowIcon;
        settings.clFont.lfHeight = 20;
        settings.clFont.lfItalic = 1;
        settings.notifySignOn = !settings.notifySignOn;
        settings.dontBlink = !settings.dontBlink;
        settings.dontShowIfOccupied = !settings.dontShowIfOccupied;
        settings.wakeUp = !settings.wakeUp;
        settings.useBlinking = !settings.useBlinking;
        settings.alertSoundOn = !settings.alertSoundOn;
        settings.alertAdvancedSound = !settings.alertAdvancedSound;
        settings.alertSoftMode = !settings.alertSoftMode;
        settings.useSmile = !settings.useSmile;
        settings.histSaveNotInList = !settings.histSaveNotInList;
        // These are indexes into the LED list, so they survive OK only with at least two LEDs
        // present. With none, both combos fall back to "Auto" and OK stores 255. A test that
        // compares snapshots must set up two LEDs before running the dialog.
        settings.blinkLed = 1;
        settings.vibraLed = 0;
    }

    // Runs the dialog at page with the script's steps, each getting the dialog.
    int Run(int page, const std::vector<std::function<void(ScriptedPreferences&)>>& steps, Recorder& recorder)
    {
        // The observer array and the dialog live on this stack frame, which is enough because
        // DoModalDialog returns only after the dialog has ended. The dialog works on the fixture's
        // own settings, so a test reads the outcome there.
        IOptionObserver* observers[] = {&recorder};
        ScriptedPreferences dialog(settings, observers, 1, page);
        // Each step is copied into its closure, while the dialog is taken by reference and
        // outlives the closures' use. The steps keep their order, and a script has to end with Ok
        // or Cancel to leave the modal loop.
        for (const auto& step : steps) dialog.steps.push_back([&dialog, step] { step(dialog); });
        return DoModalDialog(&dialog, host);
    }

    // Declared first and so destroyed last: the folder goes only after the members that may refer
    // to files in it.
    TestSupport::TempFolder folder{L"PreferencesTest"};
    std::wstring settingsFile;
    Services::CServicesManager bus;
    CSkinImageSet images;
    CoreServicesPlace place;
    // Declared after bus, whose address it receives in SetUp, so it is destroyed while the bus
    // still exists.
    GlobalSettings settings;
    HWND host = nullptr;
};

}  // namespace

TEST_F(Preferences, LoadedThenOkKeepsTheRecordAndSendsOnlyTheAntispamCode)
{
    // MakeUnusual picks LEDs 1 and 0, so two must exist. Without them the page could not select
    // either one, OK would store 255 for both, and the snapshots would differ for a reason that
    // has nothing to do with loading or storing.
    const LONG two[] = {0, -1};
    HandheldSetNledDevices(two, 2);
    MakeUnusual();
    const std::wstring before = Snapshot(settings);
    Recorder recorder;
    EXPECT_EQ(Run(0, {[](ScriptedPreferences& d) { d.Ok(); }}, recorder), IDOK);
    EXPECT_EQ(Snapshot(settings), before);
    EXPECT_EQ(recorder.codes, std::vector<int>{PrefAntispamSwitch});
}

TEST_F(Preferences, CancelStoresNothingAndSendsNothing)
{
    const std::wstring before = Snapshot(settings);
    Recorder recorder;
    // The dialog opens on page 0, but the changes cover check boxes, a combo and an edit on four
    // pages. Cancel must drop them all, and not just those of the page in front.
    EXPECT_EQ(Run(0, {[](ScriptedPreferences& d) {
                          Click(d.Item(0, 1141));
                          Click(d.Item(1, 1025));
                          Choose(d.Item(4, 1034), 0);
                          Type(d.Item(6, 1177), L"changed");
                          d.Cancel();
                      }},
                  recorder),
              IDCANCEL);
    EXPECT_EQ(Snapshot(settings), before);
    EXPECT_TRUE(recorder.codes.empty());
}

TEST_F(Preferences, EachControlStoresItsFieldAndSendsItsCode)
{
    // One row per control: change acts on the open dialog, and stored compares the settings after
    // OK with a copy from before. Check boxes are tested for a difference, choices for a value.
    // The columns combo shows why that helps: index 3 is stored as 4, because the column count
    // starts at one.
    struct Case {
        const char* name;
        std::function<void(ScriptedPreferences&)> change;
        std::function<bool(const GlobalSettings&, const GlobalSettings&)> stored;  // after, before
        std::vector<int> codes;                                                    // besides 21
    } cases[] = {
        {"auto-connect", [](ScriptedPreferences& d) { Click(d.Item(0, 1143)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.autoConnect != b.autoConnect; }, {}},
        {"tray icon", [](ScriptedPreferences& d) { Click(d.Item(0, 1141)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.trayIcon != b.trayIcon; }, {PrefTrayIcon}},
        {"full screen", [](ScriptedPreferences& d) { Click(d.Item(0, 1028)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.fullScreen != b.fullScreen; }, {}},
        {"wide menus", [](ScriptedPreferences& d) { Click(d.Item(0, 1029)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.wideMenu != b.wideMenu; }, {}},
        {"mode", [](ScriptedPreferences& d) { Choose(d.Item(1, 1024), 0); },
         [](const GlobalSettings& a, const GlobalSettings&) { return a.clMode == 0; }, {PrefClMode}},
        {"only online", [](ScriptedPreferences& d) { Click(d.Item(1, 1025)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.clOnlyOnline != b.clOnlyOnline; },
         {PrefClOnlyOnline}},
        {"columns", [](ScriptedPreferences& d) { Choose(d.Item(1, 1026), 3); },
         [](const GlobalSettings& a, const GlobalSettings&) { return a.clColumns == 4; }, {PrefClColumns}},
        {"no icons", [](ScriptedPreferences& d) { Click(d.Item(1, 1027)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.clDontShowIcon != b.clDontShowIcon; }, {}},
        {"sign on", [](ScriptedPreferences& d) { Click(d.Item(2, 1058)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.notifySignOn != b.notifySignOn; }, {}},
        {"led blinking", [](ScriptedPreferences& d) { Click(d.Item(2, 1155)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.useBlinking != b.useBlinking; }, {}},
        {"events off", [](ScriptedPreferences& d) { Click(d.Item(2, 1057)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.turnOffEvents != b.turnOffEvents; }, {}},
        {"sign off", [](ScriptedPreferences& d) { Click(d.Item(2, 1059)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.notifySignOff != b.notifySignOff; }, {}},
        {"no tray blinking", [](ScriptedPreferences& d) { Click(d.Item(2, 1060)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.dontBlink != b.dontBlink; }, {}},
        {"tray messages", [](ScriptedPreferences& d) { Click(d.Item(2, 1061)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.showMessages != b.showMessages; }, {}},
        {"not when occupied", [](ScriptedPreferences& d) { Click(d.Item(2, 1063)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.dontShowIfOccupied != b.dontShowIfOccupied; },
         {}},
        {"not when active", [](ScriptedPreferences& d) { Click(d.Item(2, 1064)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.dontShowIfActive != b.dontShowIfActive; }, {}},
        {"wake up", [](ScriptedPreferences& d) { Click(d.Item(2, 1165)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.wakeUp != b.wakeUp; }, {}},
        {"sound", [](ScriptedPreferences& d) { Click(d.Item(3, 1027)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.alertSoundOn != b.alertSoundOn; },
         {PrefAlertSound}},
        {"volume",
         [](ScriptedPreferences& d) { SendMessageW(d.Item(3, 1118), TBM_SETPOS, TRUE, 2); },
         [](const GlobalSettings& a, const GlobalSettings&) { return a.alertVolume == 2; }, {}},
        {"vibra", [](ScriptedPreferences& d) { Click(d.Item(3, 1028)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.alertVibraOn != b.alertVibraOn; }, {}},
        {"advanced sound", [](ScriptedPreferences& d) { Click(d.Item(3, 1030)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.alertAdvancedSound != b.alertAdvancedSound; },
         {}},
        {"soft mode", [](ScriptedPreferences& d) { Click(d.Item(3, 1029)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.alertSoftMode != b.alertSoftMode; }, {}},
        {"smilies off", [](ScriptedPreferences& d) { Click(d.Item(4, 1044)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.useSmile != b.useSmile; }, {PrefSmilies}},
        {"scaled smilies", [](ScriptedPreferences& d) { Click(d.Item(4, 1045)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.scaleSmile != b.scaleSmile; },
         {PrefSmileyScale}},
        {"save history", [](ScriptedPreferences& d) { Click(d.Item(5, 1032)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.histSaveHistory != b.histSaveHistory; }, {}},
        {"not in list", [](ScriptedPreferences& d) { Click(d.Item(5, 1033)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.histSaveNotInList != b.histSaveNotInList; }, {}},
        {"history in chat", [](ScriptedPreferences& d) { Click(d.Item(5, 1034)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.histShowInChat != b.histShowInChat; }, {}},
        {"history count", [](ScriptedPreferences& d) { Type(d.Item(5, 1056), L"7"); },
         [](const GlobalSettings& a, const GlobalSettings&) { return a.histMessagesToShow == 7; }, {}},
        {"history count 0", [](ScriptedPreferences& d) { Type(d.Item(5, 1056), L"0"); },
         [](const GlobalSettings& a, const GlobalSettings&) { return a.histMessagesToShow == 1; }, {}},
        {"history count 999", [](ScriptedPreferences& d) { Type(d.Item(5, 1056), L"999"); },
         [](const GlobalSettings& a, const GlobalSettings&) { return a.histMessagesToShow == 20; }, {}},
        {"history count empty", [](ScriptedPreferences& d) { Type(d.Item(5, 1056), L""); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.histMessagesToShow == b.histMessagesToShow; },
         {}},
        {"anti-spam bot", [](ScriptedPreferences& d) { Click(d.Item(6, 1172)); },
         [](const GlobalSettings& a, const GlobalSettings& b) {
             // The anti-spam values live both in the settings and in the contact list data
             // service, which is a separate copy. OK has to bring both up to date, so a match in
             // the record alone is not enough.
             return a.antispamEnable != b.antispamEnable && ContactListDataService->GetAntispamEnable() == a.antispamEnable;
         },
         {}},
        {"question", [](ScriptedPreferences& d) { Type(d.Item(6, 1175), L"Q?"); },
         [](const GlobalSettings& a, const GlobalSettings&) {
             // This comparison ignores letter case, which is enough for a wholly new text. The
             // rows for small letters further down use Exactly, because there the case is the only
             // difference.
             return a.antispamQuestion == L"Q?" && ContactListDataService->GetAntispamQuestion() == L"Q?";
         },
         {PrefAntispamQuestion}},
        {"answer", [](ScriptedPreferences& d) { Type(d.Item(6, 1177), L"A"); },
         [](const GlobalSettings& a, const GlobalSettings&) {
             return a.antispamAnswer == L"A" && ContactListDataService->GetAntispamAnswer() == L"A";
         },
         {PrefAntispamAnswer}},
        {"confirmation", [](ScriptedPreferences& d) { Type(d.Item(6, 1179), L"C"); },
         [](const GlobalSettings& a, const GlobalSettings&) { return a.antispamConfirm == L"C"; },
         {PrefAntispamConfirm}},
        // Texts that differ in letter case alone are other texts, sent to other people as typed.
        {"question in small letters", [](ScriptedPreferences& d) { TypeLowered(d.Item(6, 1175)); },
         [](const GlobalSettings& a, const GlobalSettings& b) {
             // The expected text is derived from the one before, so the row does not depend on its
             // wording. It does need at least one capital letter in the loaded text: otherwise
             // lowering changes nothing and the text's code, which goes out only for a change,
             // would be missing.
             return Exactly(a.antispamQuestion, Lowered(b.antispamQuestion)) &&
                    Exactly(ContactListDataService->GetAntispamQuestion(), Lowered(b.antispamQuestion));
         },
         {PrefAntispamQuestion}},
        {"answer in small letters", [](ScriptedPreferences& d) { TypeLowered(d.Item(6, 1177)); },
         [](const GlobalSettings& a, const GlobalSettings& b) {
             return Exactly(a.antispamAnswer, Lowered(b.antispamAnswer)) &&
                    Exactly(ContactListDataService->GetAntispamAnswer(), Lowered(b.antispamAnswer));
         },
         {PrefAntispamAnswer}},
        {"confirmation in small letters", [](ScriptedPreferences& d) { TypeLowered(d.Item(6, 1179)); },
         [](const GlobalSettings& a, const GlobalSettings& b) {
             // Expects the lowered confirmation in the service as well as in the record; the plain
             // confirmation row above looks at the record only.
             return Exactly(a.antispamConfirm, Lowered(b.antispamConfirm)) &&
                    Exactly(ContactListDataService->GetAntispamConfirm(), Lowered(b.antispamConfirm));
         },
         {PrefAntispamConfirm}},
        {"only from the list", [](ScriptedPreferences& d) { Click(d.Item(6, 1170)); },
         [](const GlobalSettings&, const GlobalSettings&) { return !ContactListDataService->GetAntispamMsgsFromNIL(); },
         {}},
        {"don't sleep", [](ScriptedPreferences& d) { Click(d.Item(7, 1027)); },
         [](const GlobalSettings& a, const GlobalSettings& b) { return a.dontSleep != b.dontSleep; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the record again for each row, so that values forced in an earlier round do not
        // carry over unnoticed. The settings for this round are then put on top.
        settings.Load();
        // This switch has no field in the settings; it is held by the service alone. It starts as
        // true so that the click in the "only from the list" row turns it off, and so that the
        // bot's controls, which depend on it, are enabled in the other rows.
        ContactListDataService->SetAntispamMsgsFromNIL(true);
        settings.histSaveHistory = true;
        settings.histShowInChat = true;
        // 5 lies inside the accepted range of 1 to 20 and differs from each expected result.
        // Typing 7 gives 7, 0 is raised to 1, 999 is cut to 20, and an empty edit leaves the 5
        // alone.
        settings.histMessagesToShow = 5;
        // Every control enabled, so each click reaches its box.
        settings.turnOffEvents = false;
        // With tray messages off, boxes 1063 and 1064 are disabled; with the sound off, so are
        // 1030 and the volume slider 1118. A disabled box ignores the click, and its row would
        // fail for that reason.
        settings.showMessages = true;
        settings.alertSoundOn = true;
        // A copy, taken after the forced values: the dialog writes into settings itself, so a
        // reference would compare the record with itself, and an earlier copy would count the
        // forced values as changes.
        GlobalSettings old = settings;
        Recorder recorder;
        auto change = c.change;
        EXPECT_EQ(Run(0, {[change](ScriptedPreferences& d) {
                              change(d);
                              d.Ok();
                          }},
                      recorder),
                  IDOK);
        EXPECT_TRUE(c.stored(settings, old));
        // The anti-spam switch is always announced, before the texts' codes.
        std::vector<int> codes;
        // Builds the expected sequence from the numeric order of the codes: smaller ones, the
        // switch, then larger ones. For the "question" row this loop adds nothing and the result
        // is the switch followed by PrefAntispamQuestion. A row must not list the switch itself,
        // as both loops would pass over it.
        for (int code : c.codes)
            if (code < PrefAntispamSwitch) codes.push_back(code);
        codes.push_back(PrefAntispamSwitch);
        for (int code : c.codes)
            if (code > PrefAntispamSwitch) codes.push_back(code);
        EXPECT_EQ(recorder.codes, codes);
    }
}

TEST_F(Preferences, EmptyPackListsStoreNothingOfTheirs)
{
    // No Skins, Smilies or Alerts folder: the lists are empty, and OK keeps the stored names.
    TestSupport::TempFolder empty{L"PreferencesNoPacks"};
    // Only the folder is changed, without a new Load, so the record keeps its values while the
    // dialog looks for packs in a place that has none.
    settings.SetPlace(&bus, CZELString(empty.path.c_str()));
    // Three names that no list can offer. A page that stored the selected entry of its empty combo
    // would replace them, and the snapshot would show it.
    settings.skinName = CZELString(L"Gone skin");
    settings.smilePack = CZELString(L"Gone smilies");
    settings.alertPackName = CZELString(L"Gone alerts");
    // The next line writes to the first alert, so the test has to stop here if there is none.
    ASSERT_GT(settings.alerts.GetCount(), 0);
    // Changes one alert itself, so the comparison also shows whether the alerts survive OK, and
    // not just the name of their pack.
    settings.alerts[0].vibra = 0x2D;
    const std::wstring before = Snapshot(settings);
    Recorder recorder;
    Run(PreferencesInterfacePage, {[](ScriptedPreferences& d) {
                                       // Confirms the starting point first: if a list did hold an
                                       // entry, the unchanged snapshot below would say nothing
                                       // about empty lists.
                                       EXPECT_EQ(SendMessageW(d.Item(4, 1032), CB_GETCOUNT, 0, 0), 0);
                                       EXPECT_EQ(SendMessageW(d.Item(4, 1033), CB_GETCOUNT, 0, 0), 0);
                                       EXPECT_EQ(SendMessageW(d.Item(3, 1032), CB_GETCOUNT, 0, 0), 0);
                                       d.Ok();
                                   }},
        recorder);
    EXPECT_EQ(Snapshot(settings), before);
    EXPECT_EQ(recorder.codes, std::vector<int>{PrefAntispamSwitch});
}

TEST_F(Preferences, EnablingRules)
{
    // Each row starts with everything switched on, applies its clicks in order and then checks
    // both id lists. Rules can combine: with only the sound off, 1028 stays enabled, and 1029 and
    // 1113 go off once 1027 and 1028 have both been clicked.
    struct Case {
        const char* name;
        int page;
        std::vector<int> clicks;
        std::vector<int> enabled, disabled;
    } cases[] = {
        {"events on", 2, {}, {1058, 1059, 1060, 1061, 1097, 1100}, {}},
        {"events off", 2, {1057}, {1057, 1165, 1155}, {1058, 1059, 1060, 1061, 1063, 1064, 1101, 1102}},
        {"tray messages off", 2, {1061}, {1058, 1061}, {1063, 1064, 1101, 1102}},
        {"sound off", 3, {1027}, {1028}, {1030, 1115, 1118, 1114}},
        {"sound and vibra off", 3, {1027, 1028}, {}, {1029, 1113}},
        {"no history", 5, {1032}, {}, {1033, 1103, 1034, 1104, 1056, 1092, 1093}},
        {"history not in chat", 5, {1034}, {1033}, {1056, 1092, 1093}},
        {"bot off", 6, {1172}, {1170, 1172}, {1174, 1175, 1176, 1177, 1178, 1179}},
        {"only the list", 6, {1170}, {}, {1172, 1173, 1174, 1175, 1179}},
        {"smilies off", 4, {1044}, {1032, 1034}, {1033, 1045, 1106}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts every switch back to on, so that one click always means off. turnOffEvents is the
        // inverted one: false means events are on, and clicking 1057 ticks the box and disables
        // the controls below it.
        settings.turnOffEvents = false;
        settings.showMessages = true;
        settings.alertSoundOn = true;
        settings.alertAdvancedSound = true;
        settings.alertVibraOn = true;
        settings.histSaveHistory = true;
        settings.histShowInChat = true;
        settings.antispamEnable = true;
        settings.useSmile = true;
        // While this is false the bot's own controls are disabled, as the "only the list" row
        // shows. It has to be true at the start of the other anti-spam row, or its enabled check
        // on 1172 would fail.
        ContactListDataService->SetAntispamMsgsFromNIL(true);
        Recorder recorder;
        // Clicks and checks share one step. That works because the clicks are sent and the page
        // has reacted before the next call. The captured references are good as well, since Run
        // returns before the loop moves on.
        Run(c.page, {[&](ScriptedPreferences& d) {
                        for (int id : c.clicks) Click(d.Item(c.page, id));
                        for (int id : c.enabled) EXPECT_TRUE(Enabled(d.Item(c.page, id))) << id;
                        for (int id : c.disabled) EXPECT_FALSE(Enabled(d.Item(c.page, id))) << id;
                        d.Cancel();
                    }},
            recorder);
    }
}

TEST_F(Preferences, HardwareListsTheLedsAndAutoStores255)
{
    const LONG two[] = {0, -1};
    // The same array is passed both times and only the count changes: first a machine without
    // LEDs, then one with two.
    for (int leds : {0, 2}) {
        SCOPED_TRACE(leds);
        HandheldSetNledDevices(two, leds);
        // 5 is beyond the list in both rounds and must fall back to "Auto". 1 is valid with two
        // LEDs and invalid with none, so the second combo covers both outcomes.
        settings.blinkLed = 5;
        settings.vibraLed = 1;
        Recorder recorder;
        Run(7, {[&](ScriptedPreferences& d) {
                    HWND blink = d.Item(7, 1186), vibra = d.Item(7, 1187);
                    // "Auto" takes entry 0 and the LEDs follow, so LED n sits at index n + 1. Two
                    // LEDs make three entries, and the stored 1 selects index 2; without LEDs only
                    // "Auto" remains, at index 0.
                    EXPECT_EQ(SendMessageW(blink, CB_GETCOUNT, 0, 0), leds + 1);
                    EXPECT_EQ(SendMessageW(blink, CB_GETCURSEL, 0, 0), 0);
                    EXPECT_EQ(SendMessageW(vibra, CB_GETCURSEL, 0, 0), leds == 2 ? 2 : 0);
                    // CB_GETLBTEXT is not told the size of the buffer, so the array must be longer
                    // than the entry. "Auto" needs five of the sixteen units.
                    wchar_t text[16] = L"";
                    SendMessageW(blink, CB_GETLBTEXT, 0, LPARAM(text));
                    EXPECT_STREQ(text, L"Auto");
                    d.Ok();
                }},
            recorder);
        // The index is turned back on OK: "Auto" becomes 255, so the unusable 5 is replaced, while
        // index 2 becomes LED 1 again.
        EXPECT_EQ(settings.blinkLed, 255);
        EXPECT_EQ(settings.vibraLed, leds == 2 ? 1 : 255);
    }
}

TEST_F(Preferences, ConnectionReplacesOnlyTheProxyAndKeepsAnUnusablePort)
{
    // What the connection manager holds before the page opens. No login is set, so the login
    // controls start disabled. The access point is there to show that OK reads the current
    // settings and replaces only the proxy part.
    ConnectionSettings stored;
    stored.accessPoint = CZELString(L"Office network");
    stored.proxyType = PROXY_HTTP;
    stored.proxyHost = CZELString(L"proxy.test");
    stored.proxyPort = 8080;
    // A port counts when it lies between 1 and 65535. 0, 70000 and an empty edit are outside that
    // and leave the stored 8080, while 65535 is accepted as the upper limit.
    struct Case {
        const wchar_t* port;
        int stored;
    } cases[] = {{L"3128", 3128}, {L"0", 8080}, {L"70000", 8080}, {L"", 8080}, {L"65535", 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.port)));
        // OK in the previous round has replaced the settings, so they are put back each time;
        // otherwise a port that should stay at 8080 would be compared with the one stored before
        // it.
        ConnectionManagerService->SetSettings(stored);
        Recorder recorder;
        Run(8, {[&](ScriptedPreferences& d) {
                    // The server edit is enabled because the stored type is a proxy, while 1012
                    // waits for the box 1011. The click on 1011 must come before the login is
                    // typed, since it is what enables 1012 and 1013.
                    EXPECT_TRUE(Enabled(d.Item(8, 1009)));
                    EXPECT_FALSE(Enabled(d.Item(8, 1012)));
                    Type(d.Item(8, 1010), c.port);
                    Click(d.Item(8, 1011));
                    EXPECT_TRUE(Enabled(d.Item(8, 1013)));
                    Type(d.Item(8, 1012), L"user");
                    d.Ok();
                }},
            recorder);
        // The result is read from the connection manager, because this page stores there and not
        // in the GlobalSettings record.
        ConnectionSettings now = ConnectionManagerService->GetSettings();
        EXPECT_EQ(now.proxyPort, c.stored);
        EXPECT_TRUE(now.accessPoint == L"Office network");
        EXPECT_TRUE(now.proxyLogin == L"user");
    }
    // "NONE" disables the server and everything after it.
    Recorder recorder;
    Run(8, {[&](ScriptedPreferences& d) {
                // Starts from what the last round stored, a proxy with a login, so the controls
                // have something to switch off. Choose also sends the change notification, and
                // that is what makes the page apply the rule.
                Choose(d.Item(8, 1008), 0);
                for (int id : {1009, 1010, 1011, 1095, 1012, 1013}) EXPECT_FALSE(Enabled(d.Item(8, id))) << id;
                d.Ok();
            }},
        recorder);
    EXPECT_EQ(ConnectionManagerService->GetSettings().proxyType, PROXY_NONE);
    EXPECT_TRUE(ConnectionManagerService->GetSettings().accessPoint == L"Office network");
}

namespace {

// Stands for a font dialog closed with OK after a change: it edits the font in place and returns
// true.
bool PickedFont(HWND, LOGFONTW& font)
{
    font.lfWeight = FW_BOLD;
    return true;
}
// Stands for a dialog closed with OK and no change. It returns true as well, so the page has to
// compare the fonts to know that there is nothing to announce.
bool UnchangedFont(HWND, LOGFONTW&)
{
    return true;
}
int g_messageWindowRuns = 0;
void MessageWindowStandIn(HWND, GlobalSettings&)
{
    ++g_messageWindowRuns;
}

}  // namespace

TEST_F(Preferences, SubDialogsActAtOnceAndCancelKeepsTheirChange)
{
    // Only the font entry is filled, because the steps open no other sub-dialog from this table.
    // The table has to stay alive through the runs below, since its address is handed over.
    PreferencesSubDialogs standIns = {PickedFont, nullptr, nullptr, nullptr, nullptr};
    SetPreferencesSubDialogs(&standIns);
    Recorder recorder;
    Run(1, {[&](ScriptedPreferences& d) {
                Click(d.Item(1, 1187));
                // Checked while the dialog is still open: the code must go out with the click, and
                // not wait for OK.
                EXPECT_EQ(recorder.codes, std::vector<int>{PrefClFont});
                d.Cancel();
            }},
        recorder);
    // The dialog ended with Cancel and the new weight is still there. Changes made through a
    // sub-dialog bypass the collecting of values on OK, and Cancel does not undo them.
    EXPECT_EQ(settings.clFont.lfWeight, FW_BOLD);
    EXPECT_EQ(recorder.codes, std::vector<int>{PrefClFont});

    standIns.font = UnchangedFont;
    // The same recorder serves again, so the font code of the first run has to go before the check
    // for silence.
    recorder.codes.clear();
    Run(1, {[&](ScriptedPreferences& d) {
                Click(d.Item(1, 1187));
                d.Cancel();
            }},
        recorder);
    EXPECT_TRUE(recorder.codes.empty());

    // The message-window settings are the chat window's: set in by the application.
    g_messageWindowRuns = 0;
    Run(0, {[&](ScriptedPreferences& d) {
                Click(d.Item(0, 1019));
                d.Cancel();
            }},
        recorder);
    EXPECT_EQ(g_messageWindowRuns, 0);
    SetMessageWindowSettingsDialog(MessageWindowStandIn);
    Run(0, {[&](ScriptedPreferences& d) {
                Click(d.Item(0, 1019));
                d.Cancel();
            }},
        recorder);
    // Taken back here because TearDown resets only the sub-dialog table and the menu runner, not
    // this hook.
    SetMessageWindowSettingsDialog(nullptr);
    EXPECT_EQ(g_messageWindowRuns, 1);
}

namespace {

// The hook is a plain function with no context argument, so what it sees and what it answers pass
// through globals. A test clears the list before use, as it would otherwise hold the accounts of
// an earlier test.
std::vector<unsigned> g_openedAccounts;
bool g_settingsConfirmed = true;
bool RecordAccountSettings(unsigned account, HWND)
{
    g_openedAccounts.push_back(account);
    return g_settingsConfirmed;
}
int g_pick = -1;
int g_menuItems = 0;
// Answers at once without showing a menu, so the click that opens it returns and the step goes on.
// The item count is kept because the menu is gone by the time the step can check it.
PopupMenuResult PickProtocol(void*, const CPopupMenu& menu, const RECT&, const POINT&, int)
{
    g_menuItems = menu.GetCount();
    return PopupMenuResult{nullptr, g_pick, 0};
}

// Reads the account ids in the order of the rows. It relies on the page keeping each row's account
// in the item's lParam; LVIF_PARAM asks for that field alone.
std::vector<unsigned> Rows(HWND list)
{
    std::vector<unsigned> rows;
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        SendMessageW(list, LVM_GETITEMW, 0, LPARAM(&item));
        rows.push_back(unsigned(item.lParam));
    }
    return rows;
}

// The manager's side of the comparison with Rows. The two may differ for a while after a deletion,
// because the page drops its row at once and the manager removes the account later.
std::vector<unsigned> ManagerOrder()
{
    return ManagerAccountOrder(ProtocolsManagerService);
}

int Selected(HWND list)
{
    // Starting at -1 makes the search include row 0. The result is -1 when no row is selected.
    return int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

}  // namespace

TEST_F(Preferences, AccountsPageActsOnTheProtocolsManagerAtOnce)
{
    const unsigned first = ProtocolsManagerService->CreateAccount(GUID_FAKE_A);
    const unsigned second = ProtocolsManagerService->CreateAccount(GUID_FAKE_A);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    PreferencesSubDialogs standIns = {nullptr, nullptr, nullptr, RecordAccountSettings, nullptr};
    SetPreferencesSubDialogs(&standIns);
    SetPopupMenuRunner(&PickProtocol, nullptr);
    g_openedAccounts.clear();
    // The protocol is found by its GUID, since its place among the loaded protocols is not fixed.
    // The menu command is built from this index.
    int protocolIndex = -1;
    for (int i = 0; i < ProtocolsManagerService->GetProtocolCount(); ++i)
        if (ProtocolsManagerService->GetProtocol(i).guid == GUID_FAKE_A) protocolIndex = i;
    ASSERT_GE(protocolIndex, 0);
    // Declared outside the script because the step fills it in and the check after the dialog
    // still needs it.
    unsigned added = 0;
    Recorder recorder;
    Run(PreferencesAccountsPage,
        {[&](ScriptedPreferences& d) {
             HWND list = d.Item(9, 1000);
             EXPECT_EQ(Rows(list), (std::vector<unsigned>{first, second}));
             EXPECT_EQ(Selected(list), 0);
             EXPECT_FALSE(IsWindowVisible(d.Item(9, 1003)));
             // Add: the menu lists the protocols; the new account's row is selected and opened.
             g_pick = 1000 + protocolIndex;
             Click(d.Item(9, 1001));
             EXPECT_EQ(g_menuItems, ProtocolsManagerService->GetProtocolCount());
             ASSERT_EQ(ProtocolsManagerService->GetAccountCount(), 3);
             // A new account goes to the end, so with three accounts it has position 2.
             added = ProtocolsManagerService->GetAccountId(2);
             EXPECT_EQ(Rows(list), (std::vector<unsigned>{first, second, added}));
             EXPECT_EQ(Selected(list), 2);
             EXPECT_EQ(g_openedAccounts, std::vector<unsigned>{added});
             // No choice: nothing.
             g_pick = -1;
             Click(d.Item(9, 1001));
             EXPECT_EQ(ProtocolsManagerService->GetAccountCount(), 3);
             // Its settings cancelled, a new account goes again, and the row before it is selected.
             g_pick = 1000 + protocolIndex;
             g_settingsConfirmed = false;
             Click(d.Item(9, 1001));
             g_settingsConfirmed = true;
             // One entry from the confirmed account and one from the cancelled one. The menu
             // closed without a choice has added none, and the cancelled account was opened before
             // it was taken back.
             EXPECT_EQ(g_openedAccounts.size(), 2u);
             EXPECT_EQ(Rows(list), (std::vector<unsigned>{first, second, added}));
             EXPECT_EQ(Selected(list), 2);
             // The manager takes the account back on its own queue, which a loaded machine may run late.
             for (ULONGLONG end = GetTickCount64() + 10000;
                  ProtocolsManagerService->GetAccountCount() > 3 && GetTickCount64() < end;) {
                 // The dialog's own loop gets no turn while this step runs, so the messages have
                 // to be pumped here for the queued removal to proceed. The wait ends when the
                 // count is back at three, or after ten seconds.
                 TestSupport::PumpMessages();
                 Sleep(1);
             }
             ASSERT_EQ(ProtocolsManagerService->GetAccountCount(), 3);
             // Up, then Down at the bottom does nothing.
             Click(d.Item(9, 1005));
             // The new account was at the bottom and selected. Up swaps it with second, and the
             // selection moves with it from row 2 to row 1, so repeated clicks keep moving the
             // same account.
             EXPECT_EQ(ManagerOrder(), (std::vector<unsigned>{first, added, second}));
             EXPECT_EQ(Rows(list), ManagerOrder());
             EXPECT_EQ(Selected(list), 1);
             Click(d.Item(9, 1006));
             Click(d.Item(9, 1006));
             EXPECT_EQ(ManagerOrder(), (std::vector<unsigned>{first, second, added}));
             EXPECT_EQ(Selected(list), 2);
             // Settings opens the selected account.
             Click(d.Item(9, 1002));
             EXPECT_EQ(g_openedAccounts.back(), added);
             // Deleting the first selects the new first.
             LVITEMW state = {};
             // LVM_SETITEMSTATE changes only the bits named in stateMask, so they must be set in
             // both fields. Focus moves along with the selection, as it does on a click.
             state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
             state.state = LVIS_SELECTED | LVIS_FOCUSED;
             SendMessageW(list, LVM_SETITEMSTATE, 0, LPARAM(&state));
             Click(d.Item(9, 1004));
             // The row is gone at once, although the manager may still hold the account; hence the
             // page is checked here and the manager only after the dialog.
             EXPECT_EQ(Rows(list), (std::vector<unsigned>{second, added}));
             EXPECT_EQ(Selected(list), 0);
             d.Ok();
         }},
        recorder);
    // The removal runs on the manager's queue.
    for (int i = 0; i < 200 && ProtocolsManagerService->GetAccountCount() != 2; ++i) {
        // Up to 200 rounds of about 10 ms, roughly two seconds. Running out of rounds is not
        // reported here: the comparison below then fails on the account that is still there.
        TestSupport::PumpMessages();
        Sleep(10);
    }
    EXPECT_EQ(ManagerOrder(), (std::vector<unsigned>{second, added}));
}

// Enter on the accounts list opens the selected account's settings, once, as the "Settings" button
// does; the preferences stay open.
TEST_F(Preferences, EnterOnTheAccountsListOpensTheSelectedAccount)
{
    const unsigned first = ProtocolsManagerService->CreateAccount(GUID_FAKE_A);
    const unsigned second = ProtocolsManagerService->CreateAccount(GUID_FAKE_A);
    ASSERT_NE(second, 0u);
    PreferencesSubDialogs standIns = {nullptr, nullptr, nullptr, RecordAccountSettings, nullptr};
    SetPreferencesSubDialogs(&standIns);
    g_openedAccounts.clear();
    Recorder recorder;
    // Two steps, because the keys are posted and must travel through the dialog's own loop, where
    // Enter could be taken for the default button. Sending them would skip that part. Cancel comes
    // in a later step, so that the keys are handled first.
    const int result = Run(PreferencesAccountsPage,
                           {[&](ScriptedPreferences& d) {
                                HWND list = d.Item(9, 1000);
                                EXPECT_EQ(Rows(list), (std::vector<unsigned>{first, second}));
                                LVITEMW state = {};
                                // Selects row 1 because row 0 is selected when the page opens.
                                // Opening second then proves that Enter follows the selection and
                                // not simply the first row.
                                state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
                                SendMessageW(list, LVM_SETITEMSTATE, 1, LPARAM(&state));
                                // Enter belongs to the control with the focus, so the list must
                                // have it before the keys are posted.
                                SetFocus(list);
                                PostMessageW(list, WM_KEYDOWN, VK_RETURN, 0x001C0001);
                                PostMessageW(list, WM_KEYUP, VK_RETURN, 0xC01C0001);
                            },
                            [&](ScriptedPreferences& d) { d.Cancel(); }},
                           recorder);
    // Had Enter reached the default button, the dialog would have ended before the Cancel step and
    // with a different result.
    EXPECT_EQ(result, IDCANCEL) << "Enter ended the preferences";
    EXPECT_EQ(g_openedAccounts, std::vector<unsigned>{second});
}

// The manager removes an account on its own queue, after the account has unloaded: a busy account
// keeps it there for a while. A move meanwhile goes by the accounts the page shows, not by rows.
TEST_F(Preferences, AccountsPageMovesByAccountWhileARemovalIsPending)
{
    AccountTest::FakePlugin fake(L"Accounts", L"FakeA");
    ASSERT_TRUE(fake.Loaded());
    // Created first, so it is in row 0, which is selected when the page opens. The Delete click
    // below therefore hits this account without any selecting.
    const unsigned busy = ProtocolsManagerService->CreateAccount(GUID_FAKE_A);
    const unsigned first = ProtocolsManagerService->CreateAccount(GUID_FAKE_A);
    const unsigned second = ProtocolsManagerService->CreateAccount(GUID_FAKE_A);
    ASSERT_TRUE(busy && first && second);
    Recorder recorder;
    Run(PreferencesAccountsPage,
        {[&](ScriptedPreferences& d) {
             HWND list = d.Item(9, 1000);
             ASSERT_EQ(Rows(list), (std::vector<unsigned>{busy, first, second}));
             // Makes the account busy before it is deleted, so its unloading is held up and the
             // manager keeps it while the steps below run. A result of 1 is required, as the rest
             // of the script depends on the delay.
             ASSERT_EQ(fake.notify(busy, FAKE_BUSY, 1500, nullptr, 0), 1);
             Click(d.Item(9, 1004));
             ASSERT_EQ(Rows(list), (std::vector<unsigned>{first, second}));
             // The situation under test: the page shows two accounts and the manager still has
             // three, so each row is one position off. Were the removal already over, rows and
             // positions would agree and the moves would prove nothing.
             ASSERT_EQ(ManagerOrder(), (std::vector<unsigned>{busy, first, second})) << "the removal ended early";
             // first is selected: down puts it after second.
             Click(d.Item(9, 1006));
             EXPECT_EQ(Rows(list), (std::vector<unsigned>{second, first}));
             // The page's row 0 is first, but position 0 in the manager is busy. Moving by row
             // would give first, busy, second; moving by account puts first after second and
             // leaves busy where it is.
             EXPECT_EQ(ManagerOrder(), (std::vector<unsigned>{busy, second, first}));
             // And up puts it back before second.
             Click(d.Item(9, 1005));
             // first is now in row 1, while position 1 in the manager holds second. By row, Up
             // would lift second above busy; by account, it puts first back in front of second.
             EXPECT_EQ(ManagerOrder(), (std::vector<unsigned>{busy, first, second}));
             d.Ok();
         }},
        recorder);
    for (ULONGLONG end = GetTickCount64() + 10000; ProtocolsManagerService->GetAccountCount() > 2 && GetTickCount64() < end;) {
        // The removal can finish only if messages are handled, and the dialog's loop has ended by
        // now. The ten-second limit keeps a removal that never finishes from hanging the test.
        TestSupport::PumpMessages();
        Sleep(10);
    }
    // With busy gone, the order made by the moves must remain: the late removal takes out that one
    // account and does not disturb the others.
    EXPECT_EQ(ManagerOrder(), (std::vector<unsigned>{first, second}));
}
