/*
 * Builds the skin, language and smiley resources in dependency order, takes them down again, and
 * rebuilds the affected part when an option changes. Current holds the one live object, through
 * which the free functions at the end reach it; without one they fall back to English text or
 * null. Language access after construction goes through languageLock, and chatWindowLock covers
 * the hand-over between a smiley pack finishing on its loader thread and the chat window being
 * set.
 */
#include "Zel/shell/app/GuiResources.h"

#include "Handheld/TitleButtonTexts.h"
#include "Zel/chat/ChatDlg.h"
#include "Zel/chat/GridPickerWnd.h"
#include "Zel/chat/MessageBarWnd.h"
#include "Zel/core/skin/SkinImageSet.h"
#include "Zel/core/skin/SkinImages.h"
#include "Zel/prefs/GlobalSettings.h"
#include "Zel/shell/CoreServices.h"
#include "Zel/shell/alerts/AlertPlayer.h"
#include "Zel/shell/helpers/ResourcePaths.h"
#include "Zel/shell/lang/EnglishTexts.h"
#include "Zel/shell/notify/Notifier.h"
#include "Zel/shell/skin/ColorScheme.h"
#include "Zel/shell/skin/SkinBackgroundBrush.h"
#include "Zel/shell/skin/SkinPictureFile.h"
#include "ZELCommon/MUIController.h"
#include "ZELCommon/ZELPath.h"

#include <atomic>

namespace {

// Atomic because texts are also read off the user-interface thread. It guards only the pointer,
// not the object's lifetime.
std::atomic<CGuiResources*> Current{nullptr};

const wchar_t kDefaultLanguage[] = L"English";

// The title strip's done and cancel buttons speak the language the program shows ("OK", "Cancel").
void GiveShellButtonTexts(MUI::CZELWMMUI_Controller& language)
{
    CZELString done, cancel;
    language.GetString(243, done);
    language.GetString(244, cancel);
    HandheldSetTitleButtonTexts(done.GetBuffer(), cancel.GetBuffer());
}

}  // namespace

// The order matters: the picture set needs its loader and skin before the brush is made from it,
// and publishing needs the brush and the language name. The smiley pack gets this object as its
// observer before construction ends; a callback that early finds chatWindow null and posts
// nothing.
CGuiResources::CGuiResources(GlobalSettings& settings, CSkinImageSet& images, INotifierCallbacks* notifierCallbacks,
                             HWND owner)
    : settings(settings),
      images(images),
      notifierCallbacks(notifierCallbacks),
      owner(owner),
      brush(new SkinBackgroundBrush),
      chatWindow(nullptr)
{
    images.SetLoader(LoadSkinPicture);
    images.SetSkin(CZELString(), settings.skinName);
    brush->Create(images);
    language.reset(new MUI::CZELWMMUI_Controller(CZELPath::AppDir() + GetLangsFolderName(),
                                                 CZELString(GetLangModulePrefix()), CZELString(kDefaultLanguage),
                                                 EnglishText));
    language->ChangeLang(settings.language);
    GiveShellButtonTexts(*language);
    LoadSmileyPack();
    for (CZELArray<int>& list : notificationState) list = CZELArray<int>();
    PublishToService();
    // Stored last, so that GuiText and the other free functions cannot reach a half-built object.
    Current.store(this);
}

CGuiResources::~CGuiResources()
{
    // Cleared first: from here on GuiText answers from the built-in English instead of a
    // controller about to go.
    Current.store(nullptr);
    HandheldSetTitleButtonTexts(nullptr, nullptr);
    // The order of construction: pictures (the application's), brush, language, alerts, notifier,
    // smilies, notification state.
    brush.reset();
    {
        // Waits for a Text call still reading from the language module; one that gets the lock
        // later finds no controller and returns an empty string.
        CZELLock hold(languageLock);
        language.reset();
    }
    alertPlayer.reset();
    notifier.reset();
    SetSmileyPackInUse(nullptr);
    smileyPack.reset();
}

// No lock guards the creation here or in Notifier, so the first call has to come from the owner's
// thread.
CAlertPlayer& CGuiResources::Alerts()
{
    if (!alertPlayer) alertPlayer.reset(new CAlertPlayer(settings, owner));
    return *alertPlayer;
}

CNotifier& CGuiResources::Notifier()
{
    if (!notifier) notifier.reset(new CNotifier(notifierCallbacks, settings, &images, owner));
    return *notifier;
}

// Creates both ahead of need, so that a later first use from another thread, for instance through
// GuiNotifier, does not create them there.
void CGuiResources::MakeHiddenWindows()
{
    Alerts();
    Notifier();
}

void CGuiResources::LoadSmileyPack()
{
    // The windows stop reading the old pack before it goes; its loader is stopped and waited for.
    SetSmileyPackInUse(nullptr);
    smileyPack.reset();
    SetSmileyScaling(settings.scaleSmile);
    // With smilies turned off an empty pack is still made, because Smilies dereferences the
    // pointer without a check.
    smileyPack.reset(settings.useSmile ? new CSmileyPack(settings.smilePack, this) : new CSmileyPack());
    SetSmileyPackInUse(smileyPack.get());
}

// Pass null before the chat window is destroyed, or the loader thread could post through a dead
// pointer. Taking the lock also waits for a callback already posting.
void CGuiResources::SetChatWindow(CChatDlg* window)
{
    CZELLock hold(chatWindowLock);
    chatWindow = window;
    // A pack that finished loading while the window was being made told no window: its strip,
    // filled before the pack was there, waits for this.
    if (chatWindow && chatWindow->GetWindow() && smileyPack && smileyPack->IsLoaded())
        PostMessageW(chatWindow->GetWindow(), WM_SMILEY_PACK_LOADED, 0, 0);
}

// Has to run again after each change of skin or language, since the service is handed the brush
// handle, colour and name current at the time of the call.
void CGuiResources::PublishToService()
{
    if (!SkinImagesService) return;
    SkinImagesService->SetBkBrush(brush->Get());
    SkinImagesService->SetTextColor(GetSchemeColor(ColorScheme::TextColor));
    SkinImagesService->SetLanguageName(settings.language);
}

HBRUSH CGuiResources::GetBkBrush() const
{
    return brush->Get();
}

CZELString CGuiResources::Text(int number)
{
    CZELString text;
    CZELLock hold(languageLock);
    if (language) language->GetString(number, text);
    return text;
}

void CGuiResources::ChangeLanguage(const CZELString& name)
{
    CZELLock hold(languageLock);
    if (!language) return;
    language->ChangeLang(name);
    // The title buttons were given their texts earlier and do not ask for them, so a switch has to
    // hand them over again.
    GiveShellButtonTexts(*language);
}

CZELString CGuiResources::CurrentLanguage()
{
    CZELLock hold(languageLock);
    return language ? language->GetCurLang() : CZELString(kDefaultLanguage);
}

void CGuiResources::OnSmileyPackLoaded(CSmileyPack*)
{
    CZELLock hold(chatWindowLock);
    if (chatWindow && chatWindow->GetWindow()) PostMessageW(chatWindow->GetWindow(), WM_SMILEY_PACK_LOADED, 0, 0);
}

void CGuiResources::OnOptionChanged(int code)
{
    switch (code) {
    // The old pictures go before the new skin is named, and the colours and brush are renewed
    // before publishing, which reads both.
    case OPT_SKIN:
        images.UnloadAll();
        images.SetSkin(CZELString(), settings.skinName);
        ColorScheme::LoadPack(settings.skinName, settings.colors);
        brush->Rebuild(images);
        PublishToService();
        break;
    // The logs are laid out again before LoadSmileyPack destroys the pack they were using. The
    // strip is refilled later, by the message posted when the new pack has loaded.
    case OPT_SMILEY_PACK:
        if (chatWindow) chatWindow->RelayoutLogs();
        LoadSmileyPack();
        break;
    case OPT_SMILEY_SCALE:
        SetSmileyScaling(settings.scaleSmile);
        // Only the pictures' size changed: the logs keep their smilies and are laid out again.
        if (chatWindow) chatWindow->RelayoutLogsKeepingSmilies();
        // The strip's cells stand where the old size put them: it fills again at the new one.
        if (chatWindow && chatWindow->Bar() && chatWindow->Bar()->Strip()) chatWindow->Bar()->Strip()->Fill();
        break;
    case OPT_LANGUAGE:
        ChangeLanguage(settings.language);
        PublishToService();
        break;
    // Empties all three lists, while OPT_NOTIFICATIONS_FIRST empties only list 0. Codes without a
    // case, such as OPT_COLORS, change nothing here.
    case OPT_NOTIFICATIONS_ALL:
        for (CZELArray<int>& list : notificationState) list = CZELArray<int>();
        break;
    case OPT_NOTIFICATIONS_FIRST:
        notificationState[0] = CZELArray<int>();
        break;
    default:
        break;
    }
}

// Current is loaded once into a local, so the pointer tested is the pointer used.
CZELString GuiText(int number)
{
    if (CGuiResources* resources = Current.load()) return resources->Text(number);
    CZELString text;
    EnglishText(number, text);
    return text;
}

HBRUSH GuiBackgroundBrush()
{
    CGuiResources* resources = Current.load();
    return resources ? resources->GetBkBrush() : nullptr;
}

CSkinImageSet* GuiImages()
{
    CGuiResources* resources = Current.load();
    return resources ? &resources->Images() : nullptr;
}

CNotifier* GuiNotifier()
{
    CGuiResources* resources = Current.load();
    return resources ? &resources->Notifier() : nullptr;
}
