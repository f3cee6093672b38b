#include "Zel/core/contactlist/AntiSpam.h"

#include "Zel/core/contactlist/ContactListData.h"
#include "Zel/core/CoreGuids.h"
#include "Zel/core/settings/SettingsStore.h"

const wchar_t DefaultAntispamQuestion[] =
    L"Hello! An anti-spam control is on here, so please answer one simple question before your message "
    L"is delivered: what is the name of the golden fossil tree resin that is used in jewellery? "
    L"Please reply in English, in one word.";
const wchar_t DefaultAntispamAnswer[] = L"Amber";
const wchar_t DefaultAntispamConfirm[] = L"Thank you. Now you can send messages directly to my contact list.";

namespace {

const wchar_t kEnable[] = L"AntispamEnable";
const wchar_t kMsgsFromNIL[] = L"AntispamMsgsFromNIL";
const wchar_t kQuestion[] = L"AntispamQuestion";
const wchar_t kAnswer[] = L"AntispamAnswer";
const wchar_t kConfirm[] = L"AntispamConfirm";

}  // namespace

void ApplyAntispamDefaults(CContactListData& contactList)
{
    if (contactList.GetAntispamQuestion().IsEmpty()) contactList.SetAntispamQuestion(CZELString(DefaultAntispamQuestion));
    if (contactList.GetAntispamAnswer().IsEmpty()) contactList.SetAntispamAnswer(CZELString(DefaultAntispamAnswer));
    if (contactList.GetAntispamConfirm().IsEmpty()) contactList.SetAntispamConfirm(CZELString(DefaultAntispamConfirm));
}

bool CContactListData::GetSettingByte(const wchar_t* key, bool defaultValue)
{
    char value = defaultValue ? 1 : 0;
    if (CSettingsStore* store = Settings()) store->GetByte(GUID_CONTACT_LIST_DATA, CZELString(key), &value);
    return value != 0;
}

void CContactListData::SetSettingByte(const wchar_t* key, bool value)
{
    char byte = value ? 1 : 0;
    if (CSettingsStore* store = Settings()) store->SetByte(GUID_CONTACT_LIST_DATA, CZELString(key), &byte);
}

CZELString CContactListData::GetSettingString(const wchar_t* key)
{
    CZELString text;
    if (CSettingsStore* store = Settings()) store->GetString(GUID_CONTACT_LIST_DATA, CZELString(key), text);
    return text;
}

void CContactListData::SetSettingString(const wchar_t* key, const CZELString& text)
{
    if (CSettingsStore* store = Settings()) store->SetString(GUID_CONTACT_LIST_DATA, CZELString(key), text);
}

void CContactListData::SetAntispamEnable(bool enable)
{
    SetSettingByte(kEnable, enable);
}

bool CContactListData::GetAntispamEnable()
{
    return GetSettingByte(kEnable, true);
}

void CContactListData::SetAntispamMsgsFromNIL(bool accept)
{
    SetSettingByte(kMsgsFromNIL, accept);
}

bool CContactListData::GetAntispamMsgsFromNIL()
{
    return GetSettingByte(kMsgsFromNIL, true);
}

void CContactListData::SetAntispamQuestion(const CZELString& text)
{
    SetSettingString(kQuestion, text);
}

CZELString CContactListData::GetAntispamQuestion()
{
    return GetSettingString(kQuestion);
}

void CContactListData::SetAntispamAnswer(const CZELString& text)
{
    SetSettingString(kAnswer, text);
}

CZELString CContactListData::GetAntispamAnswer()
{
    return GetSettingString(kAnswer);
}

void CContactListData::SetAntispamConfirm(const CZELString& text)
{
    SetSettingString(kConfirm, text);
}

CZELString CContactListData::GetAntispamConfirm()
{
    return GetSettingString(kConfirm);
}

void CContactListData::HoldForSender(int tempContactId, const MessageRecord& message)
{
    if (message.kind == -1) return;
    std::vector<MessageRecord>& held = antispamHeld[tempContactId];
    // One of each kind: a request sent again says nothing new, and a peer cannot pile them up.
    for (std::vector<MessageRecord>::iterator it = held.begin(); it != held.end(); ++it) {
        if (it->kind != message.kind) continue;
        held.erase(it);
        break;
    }
    held.push_back(message);
}

void CContactListData::ReleaseHeld(int tempContactId, bool inPlace)
{
    std::map<int, std::vector<MessageRecord>>::iterator held = antispamHeld.find(tempContactId);
    if (held == antispamHeld.end()) return;
    unsigned account = 0;
    if (CContactItem* sender = FindTempContact(tempContactId, &account)) {
        ReleasedRecords& released = antispamReleased[std::make_pair(account, AccountNameOf(*sender))];
        released.records.swap(held->second);
        released.inPlace = inPlace;
    }
    antispamHeld.erase(held);
}

int CContactListData::ForgetSender(int tempContactId, unsigned account, const CContactItem& sender,
                                   std::vector<MessageRecord>& kept)
{
    // Ids are never handed out again: what is left of him here would only grow the filter's state.
    antispamAsked.erase(tempContactId);
    antispamPassed.erase(tempContactId);
    antispamFailed.erase(tempContactId);
    std::map<int, std::vector<MessageRecord>>::iterator held = antispamHeld.find(tempContactId);
    if (held == antispamHeld.end()) return 0;
    // His own account's contact only: another account's of that name is someone else.
    const int listed = FindListContactByName(account, AccountNameOf(sender));
    if (listed) kept.swap(held->second);
    antispamHeld.erase(held);
    return listed;
}

int CContactListData::FilterIncomingMessage(int contactId, const MessageRecord& message)
{
    if (!GetAntispamEnable()) {
        // Every sender then joins the list at once: not while its top level is full either. A request
        // kept back meanwhile reaches the user with the message that lets him in.
        CLock hold(lock);
        MarkTempContactUsed(contactId);
        try {
            if (TopLevelFullFor(contactId)) {
                HoldForSender(contactId, message);
                return 0;
            }
            ReleaseHeld(contactId, false);
        } catch (...) {
            return 0;
        }
        return 1;
    }
    // The stored texts are read before the lock is taken: the settings store has its own.
    CZELString answer = GetAntispamAnswer();
    const wchar_t* replyKey = nullptr;
    int result = 0;
    {
        CLock hold(lock);
        // No temporary contact (it went with his account): nothing is kept for an id that nobody
        // would ever forget again.
        if (!FindTempContact(contactId)) return 0;
        MarkTempContactUsed(contactId);
        try {
            // A blocked sender's requests are kept too: the question, once turned off, lets him in.
            if (antispamFailed.count(contactId)) {
                HoldForSender(contactId, message);
                return 0;
            }
            // A right answer lets exactly the next message through, and with it the sender into the
            // list: not while its top level is full. What is held for him goes before that message.
            if (antispamPassed.count(contactId)) {
                if (TopLevelFullFor(contactId)) {
                    HoldForSender(contactId, message);
                    return 0;
                }
                ReleaseHeld(contactId, false);
                antispamPassed.erase(contactId);
                return 1;
            }
            if (antispamAsked.erase(contactId)) {
                CZELString reply = message.text;
                reply.ToLower();
                answer.ToLower();
                if (reply == answer) {
                    if (antispamHeld.count(contactId) && !TopLevelFullFor(contactId) && FindTempContact(contactId)) {
                        // What he sent is delivered now, in the answer's place: its sender will not send it
                        // again. The thanks go with it, to the list contact he becomes (PostIncomingMessage):
                        // this temporary one is gone before an account could send to it.
                        ReleaseHeld(contactId, true);
                        result = 1;
                    } else {
                        // Kept until the list has room for him: it reaches the user with his next message.
                        antispamPassed.insert(contactId);
                        replyKey = kConfirm;
                    }
                } else {
                    // One wrong answer blocks the sender until the program restarts (or the question
                    // is turned off). A request taken for the answer is kept as a request.
                    antispamFailed.insert(contactId);
                    HoldForSender(contactId, message);
                }
            } else {
                antispamAsked.insert(contactId);
                HoldForSender(contactId, message);
                replyKey = kQuestion;
            }
        } catch (...) {
            return 0;
        }
    }
    if (replyKey) {
        // Sent silently: the question and the thanks show in no chat and no history.
        MessageRecord reply;
        reply.contactId = contactId;
        reply.flags = 0;
        reply.text = GetSettingString(replyKey);
        accounts.SendInstantMessage(GetItemAccount(contactId), reply, true);
    }
    return result;
}
