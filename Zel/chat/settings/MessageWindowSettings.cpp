/*
 * Keeps the chat window's options in memory between two passes over the settings store.
 * Construction runs Load, which first sets every default and then overwrites those that have a
 * usable stored value, so a missing key needs no special case. Destruction frees the font handles
 * and runs Save, which writes the fields back under the same keys. Without a store the defaults
 * stay and nothing is written. Default reply texts come from the text source, with built-in
 * English behind it.
 */
#include "Zel/chat/settings/MessageWindowSettings.h"

#include "Zel/core/CoreGuids.h"
#include "Zel/core/settings/SettingsStore.h"
#include "Zel/core/settings/StoredFont.h"
#include "Zel/core/settings/StringListSetting.h"

#include <algorithm>
#include <cstring>

namespace {

int Clamp(int value, int low, int high) { return std::min(std::max(value, low), high); }

// Folds any nonzero stored byte to 1, so a stored 7 is written back as 1.
int Flag(int value) { return value ? 1 : 0; }

const wchar_t* EnglishReply(int number)
{
    switch (number) {
    case 163: return L"Hi";
    case 164: return L"How are you?";
    case 165: return L"Bye";
    }
    return L"";
}

}  // namespace

// The record is zeroed first because Save stores its raw bytes: fields not set here, and the
// name's tail, must be defined too.
LOGFONTW MessageWindowSettings::DefaultFont(int height, int weight)
{
    LOGFONTW font;
    memset(&font, 0, sizeof font);
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfCharSet = 1;
    wcscpy(font.lfFaceName, L"Tahoma");
    return font;
}

// The handles start null because Load never touches them and DeleteFonts tests them. The store is
// kept as a bare pointer and used again by the destructor, so it must outlive this object.
MessageWindowSettings::MessageWindowSettings(CSettingsStore* store, TextSource texts)
    : headFont(nullptr), subheadFont(nullptr), textFont(nullptr), linkFont(nullptr), editFont(nullptr),
      store(store), texts(texts)
{
    Load();
}

MessageWindowSettings::~MessageWindowSettings()
{
    DeleteFonts();
    Save();
}

// Each handle is nulled once deleted, so a second call, such as the destructor's, does not delete
// it twice.
void MessageWindowSettings::DeleteFonts()
{
    HFONT* handles[] = {&headFont, &subheadFont, &textFont, &linkFont, &editFont};
    for (HFONT* handle : handles) {
        if (*handle) DeleteObject(*handle);
        *handle = nullptr;
    }
}

// An empty answer from the source counts as no answer and falls back to English.
CZELString MessageWindowSettings::Text(int number) const
{
    if (texts) {
        CZELString text = texts(number);
        if (!text.IsEmpty()) return text;
    }
    return CZELString(EnglishReply(number));
}

// Starts from an empty array, so earlier replies are lost. A text source set after loading changes
// the replies only when this runs again.
void MessageWindowSettings::ResetReplies()
{
    replies = CZELArray<CZELString>();
    for (int number = 163; number <= 165; ++number) replies.Add(Text(number));
}

void MessageWindowSettings::SetDefaults()
{
    showNames = 1;
    showTime = 0;
    messageFromNewLine = 0;
    yourName = L"I";
    headLogFont = DefaultFont(12, 700);
    subheadLogFont = DefaultFont(12, 400);
    textLogFont = DefaultFont(14, 400);
    maxLines = 3;
    showSendButton = 1;
    sendOnEnter = 1;
    typingNotify = 1;
    // Must follow the text font's line, whose value it copies.
    editLogFont = textLogFont;
    smiliesPerMessage = 10;
    compactSmileyDialog = 1;
    showBar = 1;
    barSmileyButton = 1;
    barSendButton = 0;
    sendRepliesAtOnce = 0;
    repliesInContextMenu = 1;
    ResetReplies();
    caretLeftRight = 1;
    caretUpDown = 1;
    volumeForScroll = 1;
    leftSoftKey = SoftKeyMinimize;
    rightSoftKey = SoftKeyMenu;
}

// The fallback goes in first, so every early return leaves a complete font.
void MessageWindowSettings::ReadFont(const wchar_t* key, LOGFONTW& font, const LOGFONTW& fallback)
{
    font = fallback;
    int size = 0;
    // Only a whole record is taken: a short blob would leave the rest of the font undefined.
    if (!store->GetValueSize(GUID_GUI, key, &size) || size != int(sizeof(LOGFONTW))) return;
    LOGFONTW stored;
    unsigned length = sizeof stored;
    if (!store->GetBlob(GUID_GUI, key, &stored, &length) || length != sizeof stored) return;
    // The stored name may fill its whole array; it is terminated before anything reads it as a
    // string.
    stored.lfFaceName[LF_FACESIZE - 1] = 0;
    if (IsStoredFontUsable(stored)) font = stored;
}

void MessageWindowSettings::ReadReplies()
{
    if (!StringListSetting::Load(*store, GUID_GUI, L"MWReplies", replies)) ResetReplies();
}

void MessageWindowSettings::Load()
{
    SetDefaults();
    if (!store) return;
    auto byte = [&](const wchar_t* key, int& field) {
        char value = 0;
        if (store->GetByte(GUID_GUI, key, &value)) field = Flag(value);
    };
    auto number = [&](const wchar_t* key, int& field) {
        int value = 0;
        if (store->GetInt(GUID_GUI, key, &value)) field = value;
    };
    byte(L"MWShowNames", showNames);
    byte(L"MWShowTime", showTime);
    byte(L"MWMsgFromNewl", messageFromNewLine);
    CZELString name;
    if (store->GetString(GUID_GUI, L"MWYourName", name)) yourName = name;
    ReadFont(L"MWHeadFont", headLogFont, DefaultFont(12, 700));
    ReadFont(L"MWHead2Font", subheadLogFont, DefaultFont(12, 400));
    ReadFont(L"MWTextFont", textLogFont, DefaultFont(14, 400));
    number(L"MWMaxLine", maxLines);
    // A stored 0 becomes 1 and a stored 9 becomes 5.
    maxLines = Clamp(maxLines, kMinLines, kMaxLines);
    byte(L"MWShowSB", showSendButton);
    byte(L"MWSendOnEnter", sendOnEnter);
    byte(L"MWTypingNotify", typingNotify);
    // The fallback is the fixed default, not the text font just loaded: a stored text height of 20
    // does not carry over to the edit box.
    ReadFont(L"MWEditFont", editLogFont, DefaultFont(14, 400));
    number(L"MWSmiliesNum", smiliesPerMessage);
    smiliesPerMessage = Clamp(smiliesPerMessage, 0, kMaxSmilies);
    byte(L"MWDlgCompactMode", compactSmileyDialog);
    byte(L"MWShowTB", showBar);
    byte(L"MWShowTBSmaily", barSmileyButton);
    byte(L"MWShowTBSend", barSendButton);
    byte(L"MWSendRepliesImmediately", sendRepliesAtOnce);
    byte(L"MWRepliesInContextMenu", repliesInContextMenu);
    ReadReplies();
    byte(L"MWCaretLeftRight", caretLeftRight);
    byte(L"MWCaretUpDown", caretUpDown);
    byte(L"MWVolumeForScroll", volumeForScroll);
    // Soft keys are kept as stored: an unknown action leaves its key doing nothing.
    char key = 0;
    // The cast keeps bytes above 127 positive: 200 loads as 200, not -56, and Save's narrowing
    // writes the same byte back. Flag is not used, as it would turn action 3 into 1.
    if (store->GetByte(GUID_GUI, L"MWLeftSK", &key)) leftSoftKey = (unsigned char)key;
    if (store->GetByte(GUID_GUI, L"MWRightSK", &key)) rightSoftKey = (unsigned char)key;
}

// Fields are written as they stand; limits are applied only by Load. Each key must be spelled
// exactly as there, or its value returns to the default at the next start.
void MessageWindowSettings::Save()
{
    if (!store) return;
    auto byte = [&](const wchar_t* key, int field) {
        char value = char(field);
        store->SetByte(GUID_GUI, key, &value);
    };
    auto number = [&](const wchar_t* key, int field) { store->SetInt(GUID_GUI, key, &field); };
    auto font = [&](const wchar_t* key, const LOGFONTW& value) {
        int length = int(sizeof value);
        store->SetBlob(GUID_GUI, key, &value, &length);
    };
    byte(L"MWShowNames", showNames);
    byte(L"MWShowTime", showTime);
    byte(L"MWMsgFromNewl", messageFromNewLine);
    store->SetString(GUID_GUI, L"MWYourName", yourName);
    font(L"MWHeadFont", headLogFont);
    font(L"MWHead2Font", subheadLogFont);
    font(L"MWTextFont", textLogFont);
    number(L"MWMaxLine", maxLines);
    byte(L"MWShowSB", showSendButton);
    byte(L"MWSendOnEnter", sendOnEnter);
    byte(L"MWTypingNotify", typingNotify);
    font(L"MWEditFont", editLogFont);
    number(L"MWSmiliesNum", smiliesPerMessage);
    byte(L"MWDlgCompactMode", compactSmileyDialog);
    byte(L"MWShowTB", showBar);
    byte(L"MWShowTBSmaily", barSmileyButton);
    byte(L"MWShowTBSend", barSendButton);
    byte(L"MWSendRepliesImmediately", sendRepliesAtOnce);
    byte(L"MWRepliesInContextMenu", repliesInContextMenu);
    StringListSetting::Save(*store, GUID_GUI, L"MWReplies", replies);
    byte(L"MWCaretLeftRight", caretLeftRight);
    byte(L"MWCaretUpDown", caretUpDown);
    byte(L"MWVolumeForScroll", volumeForScroll);
    byte(L"MWLeftSK", leftSoftKey);
    byte(L"MWRightSK", rightSoftKey);
}
