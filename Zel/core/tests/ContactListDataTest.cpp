/*
 * Exercises the contact list service end to end: ids and list contents, the events a subscribed
 * queue receives, batches, queued removals and moves, properties, keys, temporary contacts and
 * account removal. Most tests fill accounts through the fixture's list, call Settle and clear the
 * recorder, then act, Settle again and compare what was recorded with what the list now answers.
 * Settle has to come before the recorder is read or a queued change is checked, because removals
 * and moves are carried out on the queue and not in the call. Account news comes in through
 * Announce or, in the start-up test, through events fired on the bus itself.
 */
#include "ContactListTestSupport.h"

#include "ZELCommon/ZELRand.h"
#include "ZELCommon/tests/SlotOf.h"

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <thread>

using namespace ContactListTest;
using TestSupport::SlotOf;

namespace {

// The property that name look-ups match on: FindOrAddContact stores the name it was given under
// it, and GetContactKey puts its value after the account key and a bar. Some tests spell the same
// text out where they check this.
const CZELString kAccountName(L"Account name");

// One wanted event. A second value of -1 is not the same as 0: removing a top-level contact
// directly is expected with 0, its group, while moving that contact out of the top level is
// expected with -1.
struct Expected {
    int code;
    intptr_t p1;
    intptr_t p2;
};

// Compares by position, so a wrong order fails as well as a wrong event.
void ExpectEvents(const std::vector<EventRecord>& got, const std::vector<Expected>& want)
{
    // A fatal assertion in a helper leaves the helper and not the test that called it. It protects
    // the indexing below, but callers that go on to index their own records must check the size
    // again, as they do with got.empty() or an assertion of their own.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(got[i].code, want[i].code);
        EXPECT_EQ(got[i].p1, want[i].p1);
        EXPECT_EQ(got[i].p2, want[i].p2);
    }
}

// Flattens the list to pairs that vectors can compare: {group, 0} is the group itself, {group,
// contact} a member and {0, contact} a top-level contact. An unknown account and an empty list
// both come out empty, so tests that must tell them apart look at the result of GetAccountItems
// directly.
std::vector<std::pair<int, int>> Items(CContactListData& list, unsigned account)
{
    CZELArray<ContactListItemPair> items;
    std::vector<std::pair<int, int>> out;
    if (!list.GetAccountItems(account, items)) return out;
    for (int i = 0; i < items.GetCount(); ++i) out.push_back({items[i].groupId, items[i].contactId});
    return out;
}

// The result of GetAccountGroups is dropped, so here too an unknown account looks like one without
// groups.
std::vector<int> Groups(CContactListData& list, unsigned account)
{
    CZELArray<int> groups;
    std::vector<int> out;
    list.GetAccountGroups(account, groups);
    for (int i = 0; i < groups.GetCount(); ++i) out.push_back(groups[i]);
    return out;
}

}  // namespace

// Pins the position of each virtual method of the interface. Code compiled against it calls by
// slot, so a method inserted before AddGroup would move AddGroup from 2 to 3 and send such callers
// to the wrong function. A method appended after GetAccountItemValues would take slot 38 and leave
// these numbers alone.
TEST(ContactListSlotsTest, OperationsSitInTheirSlotsInOrder)
{
    EXPECT_EQ(SlotOf(&IContactListData::BeginUpdate), 0);
    EXPECT_EQ(SlotOf(&IContactListData::EndUpdate), 1);
    EXPECT_EQ(SlotOf(&IContactListData::AddGroup), 2);
    EXPECT_EQ(SlotOf(&IContactListData::NotifyGroupAdded), 3);
    EXPECT_EQ(SlotOf(&IContactListData::RemoveGroup), 4);
    EXPECT_EQ(SlotOf(&IContactListData::NotifyGroupChanged), 5);
    EXPECT_EQ(SlotOf(&IContactListData::AddContact), 6);
    EXPECT_EQ(SlotOf(&IContactListData::NotifyContactAdded), 7);
    EXPECT_EQ(SlotOf(&IContactListData::RemoveContact), 8);
    EXPECT_EQ(SlotOf(&IContactListData::MoveContact), 9);
    EXPECT_EQ(SlotOf(&IContactListData::GetContactGroup), 10);
    EXPECT_EQ(SlotOf(&IContactListData::NotifyContactStatus), 11);
    EXPECT_EQ(SlotOf(&IContactListData::NotifyContactChanged), 12);
    EXPECT_EQ(SlotOf(&IContactListData::FilterIncomingMessage), 13);
    EXPECT_EQ(SlotOf(&IContactListData::PostIncomingMessage), 14);
    EXPECT_EQ(SlotOf(&IContactListData::PostMessageAck), 15);
    EXPECT_EQ(SlotOf(&IContactListData::PostTypingNotify), 16);
    EXPECT_EQ(SlotOf(&IContactListData::GetContactKey), 17);
    EXPECT_EQ(SlotOf(&IContactListData::FindContactByKey), 18);
    EXPECT_EQ(SlotOf(&IContactListData::FindOrAddContact), 19);
    EXPECT_EQ(SlotOf(&IContactListData::RemoveTempContact), 20);
    EXPECT_EQ(SlotOf(&IContactListData::RemoveAccountTempContacts), 21);
    EXPECT_EQ(SlotOf(&IContactListData::IsTempContact), 22);
    EXPECT_EQ(SlotOf(&IContactListData::GetItemAccount), 23);
    EXPECT_EQ(SlotOf(&IContactListData::GetPropertyBlob), 24);
    EXPECT_EQ(SlotOf(&IContactListData::GetPropertyString), 25);
    EXPECT_EQ(SlotOf(&IContactListData::GetPropertyInt), 26);
    EXPECT_EQ(SlotOf(&IContactListData::GetPropertyShort), 27);
    EXPECT_EQ(SlotOf(&IContactListData::GetPropertyByte), 28);
    EXPECT_EQ(SlotOf(&IContactListData::SetPropertyBlob), 29);
    EXPECT_EQ(SlotOf(&IContactListData::SetPropertyString), 30);
    EXPECT_EQ(SlotOf(&IContactListData::SetPropertyInt), 31);
    EXPECT_EQ(SlotOf(&IContactListData::SetPropertyShort), 32);
    EXPECT_EQ(SlotOf(&IContactListData::SetPropertyByte), 33);
    EXPECT_EQ(SlotOf(&IContactListData::GetAccountItems), 34);
    EXPECT_EQ(SlotOf(&IContactListData::GetAccountGroups), 35);
    EXPECT_EQ(SlotOf(&IContactListData::GetAntispamMsgsFromNIL), 36);
    EXPECT_EQ(SlotOf(&IContactListData::GetAccountItemValues), 37);
    // QueueReceiver is an interface of its own, so its numbering starts again at 0.
    EXPECT_EQ(SlotOf(&QueueReceiver::HandleMessage), 0);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ContactListDataTest : public ContactListFixture {};

TEST_F(ContactListDataTest, TheServiceOnTheBusIsItsInterface)
{
    void* service = bus.GetService(GUID_CONTACT_LIST_DATA);
    ASSERT_NE(service, nullptr);
    // The bus hands out a void pointer, which users cast straight back to the interface. It
    // therefore has to be the address of the IContactListData part of the object; the address of
    // another base could differ, and calls through it would use the wrong table.
    EXPECT_EQ(service, static_cast<IContactListData*>(list.get()));
    EXPECT_NE(list->GetQueueHandle(), 0);
}

// Groups and contacts count separately, and the top bit tells them apart. The calls give group 1,
// contact 0x80000001, temporary contact 0x80000002, contact 0x80000003 and then group 2. Contact
// ids are negative as int, which is why they are compared as unsigned.
TEST_F(ContactListDataTest, IdsStartAtOneForGroupsAndAtTheTopBitForContacts)
{
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    int contact = list->AddContact(AccountA, group);
    int temp = list->FindOrAddContact(AccountA, CZELString(L"stranger"));
    int second = list->AddContact(AccountA, 0);
    EXPECT_EQ(group, 1);
    EXPECT_EQ(unsigned(contact), 0x80000001u);
    // Temporary and list contacts share one counter.
    EXPECT_EQ(unsigned(temp), 0x80000002u);
    EXPECT_EQ(unsigned(second), 0x80000003u);
    EXPECT_EQ(list->AddGroup(AccountA), 2);
    EXPECT_TRUE(IsGroupId(group));
    EXPECT_TRUE(IsContactId(contact));
    // Zero must be neither kind: the adders return it for a refusal, and callers pass it as the
    // group that means the top level.
    EXPECT_FALSE(IsGroupId(0));
    EXPECT_FALSE(IsContactId(0));
}

// Each refusal has its own cause: no such account, no such group (77), an existing item of the
// wrong kind, and an existing group of the wrong account. All answer 0.
TEST_F(ContactListDataTest, AddersRefuseWhatNamesNoPlaceInTheAccountsList)
{
    CreateAccount(AccountA);
    CreateAccount(AccountB);
    int groupA = list->AddGroup(AccountA);
    int contactA = list->AddContact(AccountA, groupA);
    struct Case {
        const char* name;
        std::function<int()> add;
    } cases[] = {
        {"a group for an account never announced", [&] { return list->AddGroup(AccountC); }},
        {"a contact in a group that does not exist", [&] { return list->AddContact(AccountA, 77); }},
        {"a contact in a contact", [&] { return list->AddContact(AccountA, contactA); }},
        {"a contact in another account's group", [&] { return list->AddContact(AccountB, groupA); }},
    };
    // The table holds functions and not results, so each call is made here, under the trace that
    // names its case. Evaluating them while the table is built would report every failure without
    // its name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.add(), 0);
    }
    // A refusal uses up no id.
    EXPECT_EQ(unsigned(list->AddContact(AccountA, 0)), 0x80000002u);
    // Group ids are counted over all accounts: account A's group took 1, so account B's first
    // group is 2. Had the refused call for AccountC used a number, this would be 3.
    EXPECT_EQ(list->AddGroup(AccountB), 2);
}

// Group 0 is accepted without a look at the account, unlike a named group or a call to AddGroup.
// Such a contact has an id, an account and properties, but no listing or name look-up reaches it.
TEST_F(ContactListDataTest, ATopLevelContactOfAnUnknownAccountGetsAnIdButJoinsNoList)
{
    int contact = list->AddContact(AccountC, 0);
    EXPECT_EQ(unsigned(contact), 0x80000001u);
    EXPECT_EQ(list->GetItemAccount(contact), AccountC);
    EXPECT_TRUE(SetName(contact, L"orphan"));
    CZELArray<ContactListItemPair> items;
    EXPECT_FALSE(list->GetAccountItems(AccountC, items));
    // Asserts no more than that the orphan is not the answer, although it carries exactly this
    // name: look-ups go through the account's list, which it never joined.
    EXPECT_NE(list->FindOrAddContact(AccountC, CZELString(L"orphan")), contact);
}

// The depth on this thread runs 1, 2, 1, 0, and the steps from 0 to 1 and from 1 to 0 are the
// announced ones. The third end finds depth 0 and must leave it there: at -1 the next begin would
// merely bring it back to 0 and go unannounced.
TEST_F(ContactListDataTest, NestedUpdatesAnnounceOneBeginAndOneEnd)
{
    list->BeginUpdate();
    list->BeginUpdate();
    list->EndUpdate();
    list->EndUpdate();
    // An unmatched end is ignored; the next begin is announced again.
    list->EndUpdate();
    list->BeginUpdate();
    list->EndUpdate();
    Settle();
    EXPECT_EQ(recorder->Codes(), (std::vector<int>{CLE_UPDATE_BEGIN, CLE_UPDATE_END, CLE_UPDATE_BEGIN, CLE_UPDATE_END}));
}

// Between BeginUpdate and EndUpdate additions and changes are not announced: the subscribers read
// the whole list when the batch ends. Removals still are, while the item exists, and messages are
// relayed as ever.
TEST_F(ContactListDataTest, InABatchOnlyRemovalsAndMessagesAreAnnouncedUntilItsEnd)
{
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    int moved = list->AddContact(AccountA, 0);
    int removed = list->AddContact(AccountA, group);
    Settle();
    // The setup is settled and its events dropped, so that the records compared below begin with
    // the batch.
    recorder->Clear();

    list->BeginUpdate();
    int added = list->AddGroup(AccountA);
    list->NotifyGroupAdded(added);
    list->NotifyGroupChanged(group);
    int contact = list->AddContact(AccountA, added);
    list->NotifyContactAdded(contact, FakeAccounts::IconsOf(contact));
    list->NotifyContactStatus(contact, FakeAccounts::IconsOf(contact));
    list->NotifyContactChanged(contact);
    EXPECT_TRUE(list->MoveContact(moved, added));
    EXPECT_TRUE(list->RemoveContact(removed));
    MessageRecord message;
    EXPECT_TRUE(list->PostIncomingMessage(contact, message));
    Settle();
    // Taken after Settle, so the queued move has been carried out, and before EndUpdate, so the
    // count covers the time in which the batch was open.
    int icons = accounts.iconRequests;
    list->EndUpdate();
    Settle();
    ExpectEvents(recorder->Records(), {{CLE_UPDATE_BEGIN, -1, -1},
                                       {CLE_CONTACT_REMOVED, moved, -1},
                                       {CLE_CONTACT_REMOVED, removed, group},
                                       {CLE_INCOMING_MESSAGE, contact, -1},
                                       {CLE_UPDATE_END, -1, -1}});
    // Nobody asked the account for the moved contact's status: nothing would carry it.
    EXPECT_EQ(icons, 0);
    // The changes took effect although they were not announced. The removed contact is gone from
    // the first group, and in the new group the moved contact (0x80000001) stands before the one
    // added in the batch (0x80000003), because members come in ascending id order.
    EXPECT_EQ(Items(*list, AccountA),
              (std::vector<std::pair<int, int>>{{group, 0}, {added, 0}, {added, moved}, {added, contact}}));

    // After the batch each is announced again.
    recorder->Clear();
    list->NotifyContactChanged(contact);
    Settle();
    ExpectEvents(recorder->Records(), {{CLE_CONTACT_CHANGED, contact, -1}});
}

// A batch holds back only its own accounts' news. It is the thread's that opened it, and the
// accounts of the items named on that thread in it become the batch's: their items wait for its end
// whichever thread names them. Another account's items are announced at once, so a contact of his
// who comes online meanwhile is not heard of only when the batch ends.
TEST_F(ContactListDataTest, ABatchHoldsBackOnlyTheNewsOfItsOwnAccounts)
{
    CreateAccount(AccountA);
    CreateAccount(AccountB);
    const int groupA = list->AddGroup(AccountA);
    const int contactA = list->AddContact(AccountA, groupA);
    const int groupB = list->AddGroup(AccountB);
    const int contactB = list->AddContact(AccountB, groupB);
    Settle();
    recorder->Clear();

    // Two signals hold the batch open while the main thread acts: opened says that the batch has
    // begun and named its contact, close lets it end. The batching thread must make both the begin
    // and the end, since a batch belongs to the thread that opened it.
    std::promise<void> opened, close;
    std::thread batching([&] {
        // Account A marks its contact, as at its sign-on or sign-off.
        list->BeginUpdate();
        // Naming this contact is what ties account A to the batch. Without it the batch would have
        // no account, and the last two cases of the table would be announced at once.
        list->NotifyContactStatus(contactA, FakeAccounts::IconsOf(contactA));
        opened.set_value();
        close.get_future().wait();
        list->EndUpdate();
    });
    // Waiting for the promise first ensures that the begin event was raised before Settle;
    // settling earlier could find nothing to wait for.
    opened.get_future().wait();
    Settle();
    ExpectEvents(recorder->Records(), {{CLE_UPDATE_BEGIN, -1, -1}});
    recorder->Clear();

    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<Expected> events;
    } cases[] = {
        {"another account's contact comes online",
         [&] { list->NotifyContactStatus(contactB, FakeAccounts::IconsOf(contactB)); },
         {{CLE_CONTACT_STATUS, contactB, -1}}},
        {"another account's contact changes", [&] { list->NotifyContactChanged(contactB); },
         {{CLE_CONTACT_CHANGED, contactB, -1}}},
        {"another account's group changes", [&] { list->NotifyGroupChanged(groupB); },
         {{CLE_GROUP_CHANGED, groupB, -1}}},
        {"another account's contact is added",
         [&] { list->NotifyContactAdded(contactB, FakeAccounts::IconsOf(contactB)); },
         {{CLE_CONTACT_ADDED, contactB, -1}}},
        {"the batch's account's contact, named elsewhere",
         [&] { list->NotifyContactStatus(contactA, FakeAccounts::IconsOf(contactA)); }, {}},
        {"the batch's account's group, named elsewhere", [&] { list->NotifyGroupChanged(groupA); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        Settle();
        ExpectEvents(recorder->Records(), c.events);
        recorder->Clear();
    }

    // The join comes before Settle, so EndUpdate has returned and its event is on its way when the
    // recorder is awaited.
    close.set_value();
    batching.join();
    Settle();
    ExpectEvents(recorder->Records(), {{CLE_UPDATE_END, -1, -1}});
    recorder->Clear();
    // Its batch over, the account's news is announced again.
    list->NotifyContactStatus(contactA, FakeAccounts::IconsOf(contactA));
    Settle();
    ExpectEvents(recorder->Records(), {{CLE_CONTACT_STATUS, contactA, -1}});
}

// The order of the table matters. The update begin is followed at once by its end, as an open
// batch would hold back the additions and changes tested next. The removals stand last because the
// other cases need the items, and the group goes after the top-level contact while its own member
// is still inside, so that the member's removal is seen first.
TEST_F(ContactListDataTest, EveryEventReachesASubscribedQueue)
{
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    int contact = list->AddContact(AccountA, group);
    int top = list->AddContact(AccountA, 0);
    // The image number expected for the contact is the low 16 bits of its id: 0x80000001 gives 1.
    // This lets the test see that the icons of the right contact arrived.
    int image = contact & 0xFFFF;
    MessageRecord message;
    message.text = CZELString(L"hi there");
    Settle();
    recorder->Clear();

    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<Expected> events;
    } cases[] = {
        {"accounts loaded", [&] { Announce(PMEV_ACCOUNTS_LOADED, 0); }, {{CLE_ACCOUNTS_READY, -1, -1}}},
        {"update begin", [&] { list->BeginUpdate(); }, {{CLE_UPDATE_BEGIN, -1, -1}}},
        {"update end", [&] { list->EndUpdate(); }, {{CLE_UPDATE_END, -1, -1}}},
        {"group added", [&] { list->NotifyGroupAdded(group); }, {{CLE_GROUP_ADDED, group, -1}}},
        {"group changed", [&] { list->NotifyGroupChanged(group); }, {{CLE_GROUP_CHANGED, group, -1}}},
        {"contact added", [&] { list->NotifyContactAdded(contact, FakeAccounts::IconsOf(contact)); },
         {{CLE_CONTACT_ADDED, contact, -1}}},
        {"contact status", [&] { list->NotifyContactStatus(contact, FakeAccounts::IconsOf(contact)); },
         {{CLE_CONTACT_STATUS, contact, -1}}},
        {"contact changed", [&] { list->NotifyContactChanged(contact); }, {{CLE_CONTACT_CHANGED, contact, -1}}},
        {"incoming message", [&] { EXPECT_TRUE(list->PostIncomingMessage(contact, message)); },
         {{CLE_INCOMING_MESSAGE, contact, -1}}},
        {"message ack", [&] { EXPECT_TRUE(list->PostMessageAck(contact, 42)); }, {{CLE_MESSAGE_ACK, contact, 42}}},
        {"typing", [&] { EXPECT_TRUE(list->PostTypingNotify(contact, 0)); }, {{CLE_TYPING, contact, 0}}},
        {"typing over", [&] { EXPECT_TRUE(list->PostTypingNotify(contact, 1)); }, {{CLE_TYPING, contact, 1}}},
        {"top-level contact removed", [&] { EXPECT_TRUE(list->RemoveContact(top)); },
         {{CLE_CONTACT_REMOVED, top, 0}}},
        {"group removed", [&] { EXPECT_TRUE(list->RemoveGroup(group)); },
         {{CLE_CONTACT_REMOVED, contact, -1}, {CLE_GROUP_REMOVED, group, -1}}},
    };
    // The second value of CLE_CONTACT_REMOVED depends on what removed the contact. RemoveContact
    // sends its group, or 0 at the top level; a move sends the old group, or -1 from the top
    // level; removing the whole group sends -1 for each member. Subscribers that read the value
    // need these differences kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        Settle();
        std::vector<EventRecord> got = recorder->Records();
        ExpectEvents(got, c.events);
        // These checks look inside the first record, so they need the test for emptiness: a failed
        // comparison above does not stop the loop.
        if (!got.empty() && got[0].code == CLE_CONTACT_ADDED) {
            EXPECT_EQ(got[0].group, group);
            EXPECT_EQ(got[0].status, 2);
            EXPECT_EQ(got[0].image, image);
        }
        if (!got.empty() && got[0].code == CLE_CONTACT_STATUS) {
            EXPECT_EQ(got[0].image, image);
        }
        if (!got.empty() && got[0].code == CLE_INCOMING_MESSAGE) {
            EXPECT_EQ(got[0].text, L"hi there");
            // The plug-ins name the contact in the call only, as here: the record must carry it on.
            EXPECT_EQ(got[0].messageContact, contact);
        }
        recorder->Clear();
    }
}

// Covers four ways to miss: an id of the other kind, an id nobody has, a temporary contact where a
// list contact is needed, and a group where a contact is needed. The results of the posting calls
// are left unchecked, because they tell whether the ask was queued and not whether it did
// anything.
TEST_F(ContactListDataTest, NotifiersAndRelaysIgnoreWhatIsNotAListItem)
{
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    int contact = list->AddContact(AccountA, group);
    int temp = list->FindOrAddContact(AccountA, CZELString(L"stranger"));
    MessageRecord message;
    Settle();
    recorder->Clear();
    struct Case {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"group added for a contact id", [&] { list->NotifyGroupAdded(contact); }},
        {"group added for an unknown id", [&] { list->NotifyGroupAdded(999); }},
        {"group changed for an unknown id", [&] { list->NotifyGroupChanged(0); }},
        {"contact added for a group id", [&] { list->NotifyContactAdded(group, StatusInfo()); }},
        {"contact added for a temporary contact", [&] { list->NotifyContactAdded(temp, StatusInfo()); }},
        {"status of an unknown contact", [&] { list->NotifyContactStatus(int(0x8000FFFF), StatusInfo()); }},
        {"changed of a temporary contact", [&] { list->NotifyContactChanged(temp); }},
        {"message of a temporary contact", [&] { list->PostIncomingMessage(temp, message); }},
        {"message of an unknown contact", [&] { list->PostIncomingMessage(-5, message); }},
        {"message addressed to a group", [&] { list->PostIncomingMessage(group, message); }},
        {"ack of an unknown contact", [&] { list->PostMessageAck(12345, 1); }},
        {"typing of a temporary contact", [&] { list->PostTypingNotify(temp, 0); }},
        {"removal of an unknown contact", [&] { list->RemoveContact(int(0x80001234)); }},
        {"removal of a contact as a group", [&] { list->RemoveGroup(contact); }},
        {"removal of a group as a contact", [&] { list->RemoveContact(group); }},
        {"removal of a temporary contact as a list contact", [&] { list->RemoveContact(temp); }},
        {"move of an unknown contact", [&] { list->MoveContact(int(0x80001234), group); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        Settle();
        // Settling inside the loop pins a stray event to the case that caused it; settled once at
        // the end, it could belong to any of them.
        EXPECT_TRUE(recorder->Codes().empty());
        recorder->Clear();
    }
    // Silence alone would not show that nothing happened. The contact must still be in its group
    // after the ask to remove it as a group, and the temporary contact must have survived the ask
    // to remove it as a list contact.
    EXPECT_EQ(list->GetContactGroup(contact), group);
    EXPECT_EQ(list->IsTempContact(temp), 1);
}

TEST_F(ContactListDataTest, RemovingAGroupAnnouncesEachContactThenTheGroupWhileTheyStillExist)
{
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    int first = list->AddContact(AccountA, group);
    int second = list->AddContact(AccountA, group);
    // This group and its contact are the control: both must still be listed after the first group
    // has gone.
    int other = list->AddGroup(AccountA);
    int stays = list->AddContact(AccountA, other);
    SetName(first, L"one");
    SetName(second, L"two");
    Settle();
    recorder->Clear();

    EXPECT_TRUE(list->RemoveGroup(group));
    Settle();
    std::vector<EventRecord> got = recorder->Records();
    ExpectEvents(got, {{CLE_CONTACT_REMOVED, first, -1}, {CLE_CONTACT_REMOVED, second, -1}, {CLE_GROUP_REMOVED, group, -1}});
    // Needed although the events were just compared: that helper returns on a wrong size without
    // ending this test, and the records are indexed up to 2 below.
    ASSERT_EQ(got.size(), 3u);
    // Synchronous: each item was still there, with its properties, while the subscriber handled it.
    EXPECT_TRUE(got[0].itemExisted);
    EXPECT_EQ(got[0].nameSeen, L"one");
    EXPECT_EQ(got[1].nameSeen, L"two");
    EXPECT_TRUE(got[2].itemExisted);
    // And gone afterwards.
    EXPECT_EQ(list->GetItemAccount(first), 0u);
    EXPECT_EQ(list->GetItemAccount(group), 0u);
    EXPECT_EQ(Items(*list, AccountA), (std::vector<std::pair<int, int>>{{other, 0}, {other, stays}}));
}

// While a removal waits for its subscribers the lock is left, and plug-in threads go on adding:
// nothing they add to what is being removed may be left behind, out of every list.
TEST_F(ContactListDataTest, NothingJoinsWhatIsBeingRemoved)
{
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    list->AddContact(AccountA, group);
    std::vector<int> addedToGroup;
    int addedGroup = 0, addedTop = 0;
    // The hook calls AddContact from inside the delivery of a removal event, while the list waits
    // for its subscriber. If the list kept its lock during that wait, a call from here could not
    // get through.
    recorder->onEvent = [&](const EventRecord& event) {
        // Twice at most, so that a list that kept taking contacts could still end its removal.
        if ((event.code == CLE_CONTACT_REMOVED || event.code == CLE_GROUP_REMOVED) && addedToGroup.size() < 2)
            addedToGroup.push_back(list->AddContact(AccountA, group));
    };
    EXPECT_TRUE(list->RemoveGroup(group));
    Settle();
    // Two refusals, one for each event of this removal: the member's and then the group's own. The
    // group therefore refuses from the moment its removal starts until it is gone.
    EXPECT_EQ(addedToGroup, (std::vector<int>{0, 0}));
    EXPECT_EQ(list->GetItemAccount(group), 0u);

    // What joins an account while its list is emptied goes too; then the account is gone.
    int late = list->AddContact(AccountA, 0);
    recorder->onEvent = [&](const EventRecord& event) {
        // Acts on the event of the one late contact, and once: the check of addedGroup keeps later
        // events from adding more. Unlike the group above, an account being emptied still hands
        // out ids, and what it accepts has to be removed in the same run.
        if (event.code == CLE_CONTACT_REMOVED && event.p1 == late && !addedGroup) {
            addedGroup = list->AddGroup(AccountA);
            addedTop = list->AddContact(AccountA, 0);
        }
    };
    Announce(PMEV_ACCOUNT_REMOVING, AccountA);
    Settle();
    // The hook refers to local variables, while the recorder belongs to the fixture and outlives
    // this body. An event delivered after the test ends must not find the hook in place.
    recorder->onEvent = nullptr;
    EXPECT_NE(addedGroup, 0);
    EXPECT_NE(addedTop, 0);
    EXPECT_EQ(list->GetItemAccount(addedGroup), 0u);
    EXPECT_EQ(list->GetItemAccount(addedTop), 0u);
    EXPECT_EQ(list->AddGroup(AccountA), 0);
}

// A direct removal reports the group the contact was in, 0 for none, and the contact can still be
// read while the event is handled. The second contact was given no name, so an empty text is what
// the subscriber sees there.
TEST_F(ContactListDataTest, RemovingAContactAnnouncesItsGroupWhileItStillExists)
{
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    int member = list->AddContact(AccountA, group);
    int top = list->AddContact(AccountA, 0);
    SetName(member, L"member");
    Settle();
    recorder->Clear();
    struct Case {
        const char* name;
        int contact;
        int group;
        const wchar_t* seen;
    } cases[] = {{"in a group", member, group, L"member"}, {"at the top level", top, 0, L""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(list->RemoveContact(c.contact));
        Settle();
        std::vector<EventRecord> got = recorder->Records();
        ExpectEvents(got, {{CLE_CONTACT_REMOVED, c.contact, c.group}});
        if (!got.empty()) {
            EXPECT_TRUE(got[0].itemExisted);
            EXPECT_EQ(got[0].nameSeen, c.seen);
        }
        EXPECT_EQ(list->GetItemAccount(c.contact), 0u);
        recorder->Clear();
    }
    // Taking the last member out leaves the group standing, empty.
    EXPECT_EQ(Items(*list, AccountA), (std::vector<std::pair<int, int>>{{group, 0}}));
}

// A plug-in merges its server's list by what GetAccountItems, GetContactGroup and the name lookups
// give, maybe right after asking removals and moves that still wait on the queue: what it asked to
// go is no longer the account's to list, find or add to, and a contact asked to move is seen where
// it goes; else the merge would take up a contact about to vanish, or move it back too late. The
// queue still takes the asks in turn: who was asked to leave a group before its removal stays.
TEST_F(ContactListDataTest, WhatARemovalOrMoveAskedIsSeenDoneWhileItWaits)
{
    CreateAccount(AccountA);
    // Stands at the top level, outside the groups under test, so that its removal alters none of
    // the results they are checked for.
    const int pacer = list->AddContact(AccountA, 0);
    const int group = list->AddGroup(AccountA);
    const int stays = list->AddContact(AccountA, group);
    const int gone = list->AddContact(AccountA, group);
    const int arrives = list->AddContact(AccountA, group);
    const int leaving = list->AddGroup(AccountA);
    const int member = list->AddContact(AccountA, leaving);
    const int leaves = list->AddContact(AccountA, leaving);
    const int other = list->AddGroup(AccountA);
    SetName(stays, L"stays");
    SetName(gone, L"gone");
    SetName(member, L"member");
    Settle();
    // The pacer's removal holds the queue until released, so the asks after it wait.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    recorder->probeRemovals = false;
    recorder->onEvent = [&](const EventRecord& event) {
        // Holds the queue for the pacer's event alone; the removals that follow pass straight
        // through. The limit of 20 seconds keeps a test that failed before setting release from
        // blocking the queue for good.
        if (event.code != CLE_CONTACT_REMOVED || event.p1 != pacer) return;
        SetEvent(held);
        WaitForSingleObject(release, 20000);
    };
    ASSERT_TRUE(list->RemoveContact(pacer));
    // Proves that the queue is already inside the handler. Without this wait the asks below might
    // be carried out before the list is read, and the test would pass without having seen a
    // waiting one.
    ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
    // The four asks queue up in this order. One member of the first group is to go; one contact
    // leaves the doomed group for the other; one moves into the doomed group; then that group is
    // removed. When they are carried out, the contact that left first is kept, while the original
    // member and the one that arrived go with the group.
    EXPECT_TRUE(list->RemoveContact(gone));
    EXPECT_TRUE(list->MoveContact(leaves, other));
    EXPECT_TRUE(list->MoveContact(arrives, leaving));
    EXPECT_TRUE(list->RemoveGroup(leaving));

    // None of the four has been carried out yet, but the answer is already the final one: the
    // doomed group and its contents are hidden, and the moved contact shows under its new group.
    EXPECT_EQ(Items(*list, AccountA),
              (std::vector<std::pair<int, int>>{{group, 0}, {group, stays}, {other, 0}, {other, leaves}}));
    CZELArray<int> groups;
    list->GetAccountGroups(AccountA, groups);
    EXPECT_EQ(groups.GetCount(), 2);
    EXPECT_EQ(list->GetContactGroup(leaves), other);
    EXPECT_EQ(list->FindContactByKey(CZELString(KeyA) + L"|member"), 0);
    EXPECT_EQ(list->FindContactByKey(CZELString(KeyA) + L"|stays"), stays);
    // The contact asked to go is still stored under this name, as the property read below shows.
    // The look-up must pass over it and make a temporary contact; returning the old id would hand
    // the caller a contact about to vanish.
    const int again = list->FindOrAddContact(AccountA, CZELString(L"gone"));
    EXPECT_NE(again, gone);
    EXPECT_TRUE(list->IsTempContact(again));
    EXPECT_EQ(list->AddContact(AccountA, leaving), 0);
    // Subscribers still read what is being removed while they are told of it.
    EXPECT_EQ(Property(gone, L"Account name"), L"gone");
    // A move shows at once where it goes; none goes into what is being removed.
    EXPECT_TRUE(list->MoveContact(stays, other));
    EXPECT_EQ(list->GetContactGroup(stays), other);
    // The result is not checked, since it tells about queueing. What counts is that the contact is
    // still shown in the group it was last moved to, both here and after the queue has run.
    list->MoveContact(stays, leaving);
    EXPECT_EQ(list->GetContactGroup(stays), other);

    SetEvent(release);
    Settle();
    // The hook goes first and the handles after it. The hook waits on these handles, so closing
    // them while it could still run would leave it waiting on a closed one.
    recorder->onEvent = nullptr;
    CloseHandle(held);
    CloseHandle(release);
    const std::vector<std::pair<int, int>> after{{group, 0}, {other, 0}, {other, stays}, {other, leaves}};
    EXPECT_EQ(Items(*list, AccountA), after);
    EXPECT_EQ(list->GetContactGroup(stays), other);
    for (int item : {pacer, gone, leaving, member, arrives}) EXPECT_EQ(list->GetItemAccount(item), 0u) << item;
}

// A move that takes effect gives two events, a removal with the old place and an addition whose
// record carries the new group, the status and the image. A move to a place the contact cannot go
// gives none and leaves it where it was.
TEST_F(ContactListDataTest, MovesAnnounceRemovalThenAdditionWithTheNewGroupAndStatus)
{
    CreateAccount(AccountA);
    CreateAccount(AccountB);
    int from = list->AddGroup(AccountA);
    int to = list->AddGroup(AccountA);
    int foreign = list->AddGroup(AccountB);
    int member = list->AddContact(AccountA, from);
    int top = list->AddContact(AccountA, 0);
    Settle();
    recorder->Clear();

    struct Case {
        const char* name;
        int contact;
        int target;
        std::vector<Expected> events;
        int groupAfter;
    } cases[] = {
        {"from a group to another", member, to, {{CLE_CONTACT_REMOVED, member, from}, {CLE_CONTACT_ADDED, member, -1}}, to},
        {"from the top level to a group", top, from, {{CLE_CONTACT_REMOVED, top, -1}, {CLE_CONTACT_ADDED, top, -1}}, from},
        {"to the top level", member, 0, {}, to},
        {"to a group that does not exist", member, 99, {}, to},
        {"to another account's group", member, foreign, {}, to},
        {"to a contact", member, top, {}, to},
    };
    // The cases build on each other. The first puts the member into its second group, and the four
    // refused moves must then leave it there, which is why each expects that same group
    // afterwards. MoveContact returns true for the refused ones too, because they were queued all
    // the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(list->MoveContact(c.contact, c.target));
        Settle();
        std::vector<EventRecord> got = recorder->Records();
        ExpectEvents(got, c.events);
        // Two records mean the move took place; the second is the addition, which has to bring
        // everything a subscriber needs to show the contact anew.
        if (got.size() == 2) {
            EXPECT_EQ(got[1].group, c.target);
            EXPECT_EQ(got[1].status, 2);
            EXPECT_EQ(got[1].image, c.contact & 0xFFFF);
        }
        EXPECT_EQ(list->GetContactGroup(c.contact), c.groupAfter);
        recorder->Clear();
    }
    EXPECT_EQ(Items(*list, AccountA), (std::vector<std::pair<int, int>>{{from, 0}, {from, top}, {to, 0}, {to, member}}));
}

TEST_F(ContactListDataTest, AccountItemsListEachGroupWithItsContactsThenTheTopLevel)
{
    EXPECT_TRUE(Items(*list, AccountA).empty());
    CZELArray<ContactListItemPair> items;
    CZELArray<int> groups;
    // False means that the account is unknown. Once it has been announced, the same call succeeds
    // with an empty array, so a caller can tell an empty list from a missing account.
    EXPECT_FALSE(list->GetAccountItems(AccountA, items));
    EXPECT_FALSE(list->GetAccountGroups(AccountA, groups));

    CreateAccount(AccountA);
    EXPECT_TRUE(list->GetAccountItems(AccountA, items));
    EXPECT_EQ(items.GetCount(), 0);
    int group = list->AddGroup(AccountA);
    int top = list->AddContact(AccountA, 0);
    int first = list->AddContact(AccountA, group);
    int second = list->AddContact(AccountA, group);
    // These ids appear as plain numbers in the list expected next. Asserting them first makes a
    // change in numbering fail here, with a clear cause.
    ASSERT_EQ(group, 1);
    ASSERT_EQ(unsigned(top), 0x80000001u);
    // The top-level contact has the lowest contact id, 0x80000001, and still comes last: groups
    // with their members go first, whatever the ids are.
    EXPECT_EQ(Items(*list, AccountA), (std::vector<std::pair<int, int>>{{1, 0}, {1, first}, {1, second}, {0, top}}));
    EXPECT_EQ(unsigned(first), 0x80000002u);
    EXPECT_EQ(unsigned(second), 0x80000003u);
    int later = list->AddGroup(AccountA);
    EXPECT_EQ(Groups(*list, AccountA), (std::vector<int>{group, later}));
    // Appended after what the array held.
    CZELArray<int> more;
    // A value that is no group id marks what the caller had put in. The call must keep it in front
    // and add the two groups, giving three entries.
    more.Add(-7);
    EXPECT_TRUE(list->GetAccountGroups(AccountA, more));
    ASSERT_EQ(more.GetCount(), 3);
    EXPECT_EQ(more[0], -7);
}

// One call reads a whole account's items with two of their properties, fetching items ahead of the
// one it reads: each item must come with its own values, to the last, as the one-by-one reads give them.
TEST_F(ContactListDataTest, AccountItemValuesAreTheItemsWithTheirOwnProperties)
{
    struct Visited {
        ContactListItemPair item;
        bool hasText;
        std::wstring text;
        bool hasByte;
        char byte;
    };
    // Lives outside the callback, which captures nothing and reaches it through the context
    // pointer.
    std::vector<Visited> visited;
    // A null text or byte means that the item has no such value, which is recorded apart from an
    // empty text or a zero byte. The values are copied during the visit, so the comparison
    // afterwards does not rest on how long the pointers stay valid.
    const AccountItemValuesVisit record = [](void* context, const ContactListItemPair& item, const CZELString* text,
                                             const char* byte) {
        static_cast<std::vector<Visited>*>(context)->push_back(
            {item, text != nullptr, text ? Text(*text) : std::wstring(), byte != nullptr, byte ? *byte : char(0)});
    };
    const CZELString textKey(L"Account name"), byteKey(L"Subscription");
    // Three outcomes before there is anything to visit: an unknown account fails, a missing
    // visitor fails even for a known account, and an empty list succeeds without a visit.
    EXPECT_FALSE(list->GetAccountItemValues(AccountA, textKey, byteKey, record, &visited));
    CreateAccount(AccountA);
    EXPECT_FALSE(list->GetAccountItemValues(AccountA, textKey, byteKey, nullptr, &visited));
    EXPECT_TRUE(list->GetAccountItemValues(AccountA, textKey, byteKey, record, &visited));
    EXPECT_TRUE(visited.empty());

    // Groups and contacts by turns of what they hold: none, both values, a value of another length
    // where the byte is asked, an empty text, a long text (kept in a block of its own), a byte alone.
    std::vector<int> ids;
    // Each round adds a group and its 40 contacts, 41 ids, so the group of round g sits at index g
    // * 41: 0, 41 and 82. With five top-level contacts that makes 128 items, enough that reading
    // ahead meets both full groups and the end of the list.
    for (int g = 0; g < 3; ++g) {
        ids.push_back(list->AddGroup(AccountA));
        for (int c = 0; c < 40; ++c) ids.push_back(list->AddContact(AccountA, ids[size_t(g) * 41]));
    }
    for (int c = 0; c < 5; ++c) ids.push_back(list->AddContact(AccountA, 0));
    for (size_t i = 0; i < ids.size(); ++i) {
        // The highest index is 127, so each item gets a byte of its own that fits even a signed
        // char. A value delivered with the wrong item would show.
        const char byte = char(i);
        const short wide = short(i);
        const std::wstring name = L"item " + std::to_wstring(i);
        // Six kinds against a stride of 41 also give the groups different contents: index 0 holds
        // nothing, index 41 (remainder 5) a byte alone, and index 82 (remainder 4) a long text
        // with a byte.
        switch (i % 6) {
        case 0:
            break;
        case 1:
            list->SetPropertyString(ids[i], textKey, CZELString(name.c_str()));
            list->SetPropertyByte(ids[i], byteKey, &byte);
            break;
        case 2:
            list->SetPropertyString(ids[i], textKey, CZELString(name.c_str()));
            // Stores two bytes under the name from which one byte is read. The visit must report
            // no byte here, just as GetPropertyByte refuses a value of another length.
            list->SetPropertyShort(ids[i], byteKey, &wide);
            break;
        case 3:
            list->SetPropertyString(ids[i], textKey, CZELString());
            list->SetPropertyByte(ids[i], byteKey, &byte);
            break;
        case 4:
            list->SetPropertyString(ids[i], textKey, CZELString((name + std::wstring(40, L'x')).c_str()));
            list->SetPropertyByte(ids[i], byteKey, &byte);
            break;
        case 5:
            list->SetPropertyByte(ids[i], byteKey, &byte);
            break;
        }
    }

    ASSERT_TRUE(list->GetAccountItemValues(AccountA, textKey, byteKey, record, &visited));
    CZELArray<ContactListItemPair> items;
    ASSERT_TRUE(list->GetAccountItems(AccountA, items));
    ASSERT_EQ(visited.size(), size_t(items.GetCount()));
    ASSERT_EQ(visited.size(), ids.size());
    for (int i = 0; i < items.GetCount(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const Visited& got = visited[size_t(i)];
        EXPECT_EQ(got.item.groupId, items[i].groupId);
        EXPECT_EQ(got.item.contactId, items[i].contactId);
        // A pair without a contact stands for the group itself, so the properties to compare are
        // the group's.
        const int id = items[i].contactId ? items[i].contactId : items[i].groupId;
        CZELString text;
        char byte = 0;
        // An empty text is a text: a merge must tell it from none.
        unsigned noBytes = 0;
        // GetPropertyString returns false for an empty text as it does for a missing one. The
        // second read settles it: with room for 0 bytes, GetPropertyBlob succeeds if an empty
        // value is stored and fails if there is none. A text with content has already succeeded in
        // the first read.
        EXPECT_EQ(got.hasText, list->GetPropertyString(id, textKey, text) ||
                                   list->GetPropertyBlob(id, textKey, nullptr, &noBytes));
        EXPECT_EQ(got.text, Text(text));
        EXPECT_EQ(got.hasByte, list->GetPropertyByte(id, byteKey, &byte));
        EXPECT_EQ(got.byte, got.hasByte ? byte : char(0));
    }
    // Every kind of item was met.
    const auto met = [&visited](std::function<bool(const Visited&)> kind) {
        return std::any_of(visited.begin(), visited.end(), kind);
    };
    EXPECT_TRUE(met([](const Visited& v) { return !v.hasText && !v.hasByte; }));
    EXPECT_TRUE(met([](const Visited& v) { return v.hasText && !v.hasByte; }));
    EXPECT_TRUE(met([](const Visited& v) { return !v.hasText && v.hasByte; }));
    EXPECT_TRUE(met([](const Visited& v) { return v.text.size() > 40; }));
    EXPECT_TRUE(met([](const Visited& v) { return v.hasText && v.text.empty(); }));
}

// The stored length alone decides which typed getter succeeds: 4 bytes for int, 2 for short, 1 for
// byte, and at least one for a string. The setter used does not matter, so a blob of four bytes
// also reads as an int. Numbers are kept low byte first, 0x01020304 as 4, 3, 2, 1, and text is
// kept as UTF-8, so the accented letter takes C3 A9.
TEST_F(ContactListDataTest, TypedPropertiesAcceptOnlyTheirOwnLength)
{
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    int contact = list->AddContact(AccountA, group);
    int temp = list->FindOrAddContact(AccountA, CZELString(L"stranger"));
    const int intValue = 0x01020304;
    const short shortValue = 0x0506;
    const char byteValue = char(0xF7);
    struct Case {
        const char* name;
        std::function<bool(int item, const CZELString& key)> set;
        Bytes stored;
        bool isInt, isShort, isByte, isString;
    } cases[] = {
        {"int", [&](int i, const CZELString& k) { return list->SetPropertyInt(i, k, &intValue); }, {4, 3, 2, 1}, true,
         false, false, true},
        {"short", [&](int i, const CZELString& k) { return list->SetPropertyShort(i, k, &shortValue); }, {6, 5}, false,
         true, false, true},
        {"byte", [&](int i, const CZELString& k) { return list->SetPropertyByte(i, k, &byteValue); }, {0xF7}, false,
         false, true, true},
        {"string", [&](int i, const CZELString& k) { return list->SetPropertyString(i, k, CZELString(L"h\u00e9")); },
         {'h', 0xC3, 0xA9}, false, false, false, true},
        {"empty string", [&](int i, const CZELString& k) { return list->SetPropertyString(i, k, CZELString()); }, {},
         false, false, false, false},
        {"blob of four", [&](int i, const CZELString& k) {
             const unsigned char b[] = {9, 8, 7, 6};
             int n = 4;
             return list->SetPropertyBlob(i, k, b, &n);
         },
         {9, 8, 7, 6}, true, false, false, true},
    };
    // Groups, list contacts and temporary contacts must all keep properties the same way. Every
    // case writes to the same name, so each one also replaces a value of another type or length
    // left by the case before.
    for (int item : {group, contact, temp}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on item " + std::to_string(item));
            CZELString key(L"Value");
            ASSERT_TRUE(c.set(item, key));
            // Names ignore letter case.
            CZELString other(L"VALUE");
            unsigned char buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
            unsigned capacity = unsigned(c.stored.size());
            EXPECT_TRUE(list->GetPropertyBlob(item, other, buffer, &capacity));
            EXPECT_EQ(Bytes(buffer, buffer + c.stored.size()), c.stored);
            // An empty value has no shorter size to try: with a capacity of 0, subtracting one
            // from an unsigned would give the largest number and not a smaller room.
            if (!c.stored.empty()) {
                // One byte short of the stored length: nothing is copied.
                unsigned shorter = capacity - 1;
                unsigned char untouched[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
                EXPECT_FALSE(list->GetPropertyBlob(item, other, untouched, &shorter));
                EXPECT_EQ(untouched[0], 0xEE);
            }
            // Starting values that no case stores. A getter that fails must leave its output
            // alone, and the checks below look for -1 and the default text for that reason.
            int i = -1;
            short s = -1;
            char b = -1;
            CZELString text(L"default");
            EXPECT_EQ(list->GetPropertyInt(item, other, &i), c.isInt);
            EXPECT_EQ(list->GetPropertyShort(item, other, &s), c.isShort);
            EXPECT_EQ(list->GetPropertyByte(item, other, &b), c.isByte);
            EXPECT_EQ(list->GetPropertyString(item, other, text), c.isString);
            // Two cases read as an int, but only one holds intValue. Its first stored byte is 4,
            // while the blob of four starts with 9.
            if (c.isInt && c.stored[0] == 4) {
                EXPECT_EQ(i, intValue);
            }
            if (!c.isInt) {
                EXPECT_EQ(i, -1);
            }
            if (c.isShort) {
                EXPECT_EQ(s, shortValue);
            }
            if (!c.isShort) {
                EXPECT_EQ(s, -1);
            }
            if (c.isByte) {
                EXPECT_EQ(b, byteValue);
            }
            if (!c.isString) {
                EXPECT_EQ(Text(text), L"default");
            }
        }
    }
    // The loop's last write to the contact was the blob 9, 8, 7, 6. Read as text, each of these
    // bytes is one character, so the result has four control characters and not the digits.
    EXPECT_EQ(Property(contact, L"value"), L"\u0009\u0008\u0007\u0006");
}

// The limit on names counts UTF-8 bytes, not characters: 255 plain letters fit and 256 do not, and
// 100 characters of three bytes each make 300 and are refused. Lengths and values come by pointer,
// so a null for either is a refusal, as is a negative length.
TEST_F(ContactListDataTest, PropertySettersRefuseWhatCannotBeStored)
{
    CreateAccount(AccountA);
    int contact = list->AddContact(AccountA, 0);
    const int value = 5;
    const int negative = -1, four = 4;
    struct Case {
        const char* name;
        std::function<bool()> set;
        bool stored;
    } cases[] = {
        {"an unknown item", [&] { return list->SetPropertyInt(12345, CZELString(L"x"), &value); }, false},
        {"no item at all", [&] { return list->SetPropertyInt(0, CZELString(L"x"), &value); }, false},
        {"a name of 255 bytes", [&] { return list->SetPropertyInt(contact, FromWide(std::wstring(255, L'n')), &value); }, true},
        {"a name of 256 bytes", [&] { return list->SetPropertyInt(contact, FromWide(std::wstring(256, L'n')), &value); }, false},
        {"a name of 100 three-byte characters",
         [&] { return list->SetPropertyInt(contact, FromWide(std::wstring(100, L'\u4e2d')), &value); }, false},
        {"a negative length", [&] { return list->SetPropertyBlob(contact, CZELString(L"x"), "abcd", &negative); }, false},
        {"no length", [&] { return list->SetPropertyBlob(contact, CZELString(L"x"), "abcd", nullptr); }, false},
        {"no bytes", [&] { return list->SetPropertyBlob(contact, CZELString(L"x"), nullptr, &four); }, false},
        {"no int", [&] { return list->SetPropertyInt(contact, CZELString(L"x"), nullptr); }, false},
        {"no short", [&] { return list->SetPropertyShort(contact, CZELString(L"x"), nullptr); }, false},
        {"no byte", [&] { return list->SetPropertyByte(contact, CZELString(L"x"), nullptr); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set(), c.stored);
    }
    int out = 0;
    // Every write to this name was refused, so nothing may be found under it. The reads after it
    // add an unknown item, a missing output and a missing capacity, each of which must fail.
    EXPECT_FALSE(list->GetPropertyInt(contact, CZELString(L"x"), &out));
    EXPECT_FALSE(list->GetPropertyInt(12345, CZELString(L"x"), &out));
    EXPECT_FALSE(list->GetPropertyInt(contact, CZELString(L"x"), nullptr));
    unsigned capacity = 4;
    EXPECT_FALSE(list->GetPropertyBlob(contact, CZELString(L"x"), &out, nullptr));
    EXPECT_FALSE(list->GetPropertyBlob(12345, CZELString(L"x"), &out, &capacity));
}

// The second write names the property in another letter case and must land on the same one. The 4
// bytes become 18, so the int getter, which wants exactly 4, no longer answers and the text does.
TEST_F(ContactListDataTest, ASetterReplacesTheValueInPlace)
{
    CreateAccount(AccountA);
    int contact = list->AddContact(AccountA, 0);
    const int four = 4;
    EXPECT_TRUE(list->SetPropertyInt(contact, CZELString(L"Count"), &four));
    EXPECT_TRUE(list->SetPropertyString(contact, CZELString(L"count"), CZELString(L"a much longer text")));
    int out = 0;
    EXPECT_FALSE(list->GetPropertyInt(contact, CZELString(L"COUNT"), &out));
    EXPECT_EQ(Property(contact, L"Count"), L"a much longer text");
}

// A key is the account key, a bar and the contact's account name. A contact without a name still
// gets a key, one that ends in the bar; a group and an unknown id get an empty text.
TEST_F(ContactListDataTest, KeysJoinTheAccountKeyAndTheContactsAccountName)
{
    CreateAccount(AccountA);
    CreateAccount(AccountB);
    int group = list->AddGroup(AccountA);
    int alice = list->AddContact(AccountA, group);
    int top = list->AddContact(AccountA, 0);
    int unnamed = list->AddContact(AccountA, 0);
    int bobs = list->AddContact(AccountB, 0);
    SetName(alice, L"12345");
    SetName(top, L"Carol");
    SetName(bobs, L"12345");
    int temp = list->FindOrAddContact(AccountA, CZELString(L"stranger"));

    EXPECT_EQ(Text(list->GetContactKey(alice)), std::wstring(KeyA) + L"|12345");
    EXPECT_EQ(Text(list->GetContactKey(unnamed)), std::wstring(KeyA) + L"|");
    EXPECT_EQ(Text(list->GetContactKey(bobs)), std::wstring(KeyB) + L"|12345");
    EXPECT_EQ(Text(list->GetContactKey(temp)), std::wstring(KeyA) + L"|stranger");
    EXPECT_EQ(Text(list->GetContactKey(group)), L"");
    EXPECT_EQ(Text(list->GetContactKey(int(0x80009999))), L"");

    // Two contacts share the name 12345 in different accounts, so the account part has to choose
    // between them. The temporary contact gets a key from GetContactKey, but searching for that
    // key finds nothing. The last case holds a second bar and fits no account and name present,
    // wherever it is split.
    struct Case {
        const char* name;
        std::wstring key;
        int found;
    } cases[] = {
        {"a key of account A", std::wstring(KeyA) + L"|12345", alice},
        {"the same number in account B", std::wstring(KeyB) + L"|12345", bobs},
        {"letter case ignored", L"{bb11faad-81a3-4cd4-913b-39dda89cf340}ALICE|carol", top},
        {"the empty name finds an unnamed contact", std::wstring(KeyA) + L"|", unnamed},
        {"an unknown name", std::wstring(KeyA) + L"|nobody", 0},
        {"temporary contacts are not searched", std::wstring(KeyA) + L"|stranger", 0},
        {"no bar", std::wstring(KeyA), 0},
        {"a bar first", L"|12345", 0},
        {"an unknown account", L"{00000000-0000-0000-0000-000000000000}x|12345", 0},
        {"an empty key", L"", 0},
        {"a bar in the name", std::wstring(KeyA) + L"|123|45", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->FindContactByKey(FromWide(c.key)), c.found);
        // Every key the service hands out finds its contact again.
    }
    for (int contact : {alice, top, unnamed, bobs}) EXPECT_EQ(list->FindContactByKey(list->GetContactKey(contact)), contact);
}

// An account's own name may hold a bar (an XMPP user name may): the key still finds its contact, in
// its own account, and never a contact of an account whose key is the part before that bar.
TEST_F(ContactListDataTest, KeysOfAnAccountWhoseNameHoldsABarFindTheirContacts)
{
    const std::wstring guid = L"{97573E1B-25C2-4222-A5E3-C2CC540F0ADE}";
    // One account key is the beginning of the other, right up to a bar. Cut at the first bar, the
    // longer account's keys would lead to the shorter account with the rest taken for a name; the
    // look-up has to choose the cut that fits.
    accounts.SetKey(AccountB, guid + L"a");
    accounts.SetKey(AccountC, guid + L"a|b@example.org");
    CreateAccount(AccountB);
    CreateAccount(AccountC);
    int shorter = list->AddContact(AccountB, 0);
    int group = list->AddGroup(AccountC);
    int inGroup = list->AddContact(AccountC, group);
    int top = list->AddContact(AccountC, 0);
    // The same name is given to a contact in each account, so an answer from the wrong account
    // shows as a wrong id and not just as a missing one.
    SetName(shorter, L"carol@example.org");
    SetName(inGroup, L"carol@example.org");
    SetName(top, L"dave@example.org");

    EXPECT_EQ(Text(list->GetContactKey(inGroup)), guid + L"a|b@example.org|carol@example.org");
    struct Case {
        const char* name;
        std::wstring key;
        int found;
    } cases[] = {
        {"a contact in a group", guid + L"a|b@example.org|carol@example.org", inGroup},
        {"a top-level contact", guid + L"a|b@example.org|dave@example.org", top},
        {"letter case ignored", L"{97573e1b-25c2-4222-a5e3-c2cc540f0ade}A|B@EXAMPLE.ORG|Dave@Example.org", top},
        {"the other account's contact", guid + L"a|carol@example.org", shorter},
        {"no such contact in the other account", guid + L"a|dave@example.org", 0},
        {"an unknown name", guid + L"a|b@example.org|nobody", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list->FindContactByKey(FromWide(c.key)), c.found);
    }
    // Every key the service hands out finds its contact again.
    for (int contact : {shorter, inGroup, top}) {
        SCOPED_TRACE(contact);
        EXPECT_EQ(list->FindContactByKey(list->GetContactKey(contact)), contact);
    }
}

// A temporary contact has a contact id, an account and properties but belongs to no group or list,
// and it is looked up by account and name without regard to letter case.
TEST_F(ContactListDataTest, TemporaryContactsAreFoundOrMadeAndRemovedApart)
{
    CreateAccount(AccountA);
    CreateAccount(AccountB);
    int listed = list->AddContact(AccountA, 0);
    SetName(listed, L"friend");
    Settle();
    recorder->Clear();

    // The list is searched before a stranger is made: a name already listed gives the list
    // contact, even in another letter case.
    EXPECT_EQ(list->FindOrAddContact(AccountA, CZELString(L"FRIEND")), listed);
    int stranger = list->FindOrAddContact(AccountA, CZELString(L"stranger"));
    EXPECT_TRUE(IsContactId(stranger));
    EXPECT_EQ(list->IsTempContact(stranger), 1);
    EXPECT_EQ(list->IsTempContact(listed), 0);
    EXPECT_EQ(list->GetItemAccount(stranger), AccountA);
    EXPECT_EQ(list->GetContactGroup(stranger), 0);
    EXPECT_EQ(Property(stranger, L"Account name"), L"stranger");
    EXPECT_EQ(list->FindOrAddContact(AccountA, CZELString(L"Stranger")), stranger);
    int otherAccount = list->FindOrAddContact(AccountB, CZELString(L"stranger"));
    EXPECT_NE(otherAccount, stranger);
    int second = list->FindOrAddContact(AccountA, CZELString(L"another"));
    // Temporary contacts belong to no list and are never announced.
    EXPECT_EQ(Items(*list, AccountA), (std::vector<std::pair<int, int>>{{0, listed}}));

    list->RemoveTempContact(stranger);
    EXPECT_EQ(list->IsTempContact(stranger), 0);
    EXPECT_EQ(list->GetItemAccount(stranger), 0u);
    int again = list->FindOrAddContact(AccountA, CZELString(L"stranger"));
    // The name comes back under a fresh id. A caller still holding the old id must not find itself
    // speaking of the new contact.
    EXPECT_NE(again, stranger);
    list->RemoveTempContact(listed);  // not a temporary contact: nothing happens
    EXPECT_EQ(list->GetItemAccount(listed), AccountA);

    list->RemoveAccountTempContacts(AccountA);
    EXPECT_EQ(list->IsTempContact(again), 0);
    EXPECT_EQ(list->IsTempContact(second), 0);
    EXPECT_EQ(list->IsTempContact(otherAccount), 1);

    // The account's removal takes its temporary contacts too, and no new one is made for it.
    int gone = list->FindOrAddContact(AccountB, CZELString(L"gone"));
    Announce(PMEV_ACCOUNT_REMOVING, AccountB);
    // No Settle comes before these checks: the temporary contacts must be gone when Announce
    // returns, and the account must already refuse a new one.
    EXPECT_EQ(list->IsTempContact(gone), 0);
    EXPECT_EQ(list->IsTempContact(otherAccount), 0);
    EXPECT_EQ(list->GetItemAccount(gone), 0u);
    EXPECT_EQ(list->FindOrAddContact(AccountB, CZELString(L"gone")), 0);
    Settle();
    // The account's removal is itself wrapped in an update, so these two codes are allowed. Any
    // other code would mean that a temporary contact had been announced.
    for (int code : recorder->Codes()) EXPECT_TRUE(code == CLE_UPDATE_BEGIN || code == CLE_UPDATE_END);
}

TEST_F(ContactListDataTest, AnAccountHoldsABoundedNumberOfStrangers)
{
    CreateAccount(AccountA);
    CreateAccount(AccountB);
    int listed = list->AddContact(AccountA, 0);
    SetName(listed, L"friend");
    // A peer writing from ever new names: each name costs a temporary contact until the bound.
    std::vector<int> strangers;
    // Stops at the first refusal, so a bound that is too low shows in the count asserted after the
    // loop. The listed contact takes up none of this room.
    for (unsigned i = 0; i < MaxTempContacts; ++i) {
        int id = list->FindOrAddContact(AccountA, FromWide(L"spam" + std::to_wstring(i)));
        if (!id) break;
        strangers.push_back(id);
    }
    ASSERT_EQ(strangers.size(), size_t(MaxTempContacts));
    EXPECT_EQ(list->FindOrAddContact(AccountA, FromWide(L"one more")), 0);
    // What is there already is still found; other accounts keep their own room.
    EXPECT_EQ(list->FindOrAddContact(AccountA, FromWide(L"SPAM0")), strangers.front());
    EXPECT_EQ(list->FindOrAddContact(AccountA, FromWide(L"friend")), listed);
    int elsewhere = list->FindOrAddContact(AccountB, FromWide(L"one more"));
    EXPECT_EQ(list->IsTempContact(elsewhere), 1);
    // A stranger who leaves makes room for the next.
    list->RemoveTempContact(strangers.front());
    int next = list->FindOrAddContact(AccountA, FromWide(L"one more"));
    EXPECT_EQ(list->IsTempContact(next), 1);
    // The account is full again: one removal made room for one stranger, not for two.
    EXPECT_EQ(list->FindOrAddContact(AccountA, FromWide(L"and another")), 0);
}

// A temporary contact made to show someone (a search row's) goes when the row does, but only while
// nobody else has taken it up: a sender's message looks his name up again and hands him to the
// filter, and the plug-in that did keeps the contact in its own tables.
TEST_F(ContactListDataTest, ATemporaryContactMadeToBeShownGoesOnlyWhileNobodyTookItUp)
{
    // Both accounts exist because the last case makes a contact of the same name in the other one,
    // which must not count as a use of the row's contact.
    CreateAccount(AccountA);
    CreateAccount(AccountB);
    int listed = list->AddContact(AccountA, 0);
    SetName(listed, L"friend");
    // The cases amount to a count of look-ups. The one that made the contact is the row's own;
    // each further FindOrAddContact of the name counts as someone taking the contact up;
    // ForgetSearchRowLookUp takes one of them back. One look-up taken back leaves it droppable,
    // two look-ups with one taken back do not. Being asked about by the filter is a separate mark,
    // which ForgetSearchRowLookUp does not undo.
    const struct {
        const char* name;
        std::function<void(int)> meanwhile;  // what happens to the row's contact while it is shown
        bool goes;
    } cases[] = {
        {"nothing", [](int) {}, true},
        {"its name is looked up again", [&](int) { list->FindOrAddContact(AccountA, CZELString(L"row")); }, false},
        {"the filter asks him", [&](int id) { list->FilterIncomingMessage(id, MessageRecord()); }, false},
        {"a second row of the search names him",
         [&](int id) {
             list->FindOrAddContact(AccountA, CZELString(L"row"));
             list->ForgetSearchRowLookUp(id);
         },
         true},
        {"a second row names him and a message looks him up",
         [&](int id) {
             list->FindOrAddContact(AccountA, CZELString(L"row"));
             list->FindOrAddContact(AccountA, CZELString(L"row"));
             list->ForgetSearchRowLookUp(id);
         },
         false},
        {"a second row names him after the filter asked him",
         [&](int id) {
             list->FilterIncomingMessage(id, MessageRecord());
             list->FindOrAddContact(AccountA, CZELString(L"row"));
             list->ForgetSearchRowLookUp(id);
         },
         false},
        {"another account's of that name is made", [&](int) { list->FindOrAddContact(AccountB, CZELString(L"row")); },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int row = list->FindOrAddContact(AccountA, CZELString(L"row"));
        ASSERT_EQ(list->IsTempContact(row), 1);
        c.meanwhile(row);
        EXPECT_EQ(list->DropUnusedTempContact(row), c.goes);
        EXPECT_EQ(list->IsTempContact(row), c.goes ? 0 : 1);
        // Gone, the name makes a new one; kept, it is still his.
        const int again = list->FindOrAddContact(AccountA, CZELString(L"row"));
        EXPECT_EQ(again == row, !c.goes);
        // Each case starts by making the row's contact afresh. Leaving this one behind would carry
        // its look-ups or its filter mark into the next case.
        list->RemoveTempContact(again);
    }
    // A list contact, and an id that names nothing, stay as they are.
    EXPECT_FALSE(list->DropUnusedTempContact(listed));
    EXPECT_EQ(list->GetItemAccount(listed), AccountA);
    EXPECT_FALSE(list->DropUnusedTempContact(0));
    EXPECT_FALSE(list->DropUnusedTempContact(int(0x8FFFFFF0u)));
}

// The first post returns true and yet no event follows: the result speaks for the queue, and the
// contact is found to be no list contact when the message is handled. Nothing is kept for later
// either, so joining the list brings one event, for the second message.
TEST_F(ContactListDataTest, AStrangersMessageIsAnnouncedOnlyAfterHeJoinsTheList)
{
    CreateAccount(AccountA);
    int stranger = list->FindOrAddContact(AccountA, CZELString(L"stranger"));
    MessageRecord message;
    message.text = CZELString(L"hello");
    EXPECT_TRUE(list->PostIncomingMessage(stranger, message));
    Settle();
    EXPECT_TRUE(recorder->Codes().empty());
    int listed = list->AddContact(AccountA, 0);
    SetName(listed, L"stranger");
    // With the temporary contact out of the way, the name leads to the new list contact, which is
    // the id the next message has to use.
    list->RemoveTempContact(stranger);
    EXPECT_EQ(list->FindOrAddContact(AccountA, CZELString(L"stranger")), listed);
    EXPECT_TRUE(list->PostIncomingMessage(listed, message));
    Settle();
    EXPECT_EQ(recorder->Codes(), (std::vector<int>{CLE_INCOMING_MESSAGE}));
}

// The name look-up answers what a walk of the account's list would: groups in ascending id order,
// each with its contacts in ascending order, then the top-level contacts; the last match wins.
TEST_F(ContactListDataTest, FindingByAccountNameAgreesWithAWalkOfTheList)
{
    // Compares the look-up with a plain walk while random changes go on. Any bookkeeping the
    // look-up relies on must follow renames, moves and removals, and duplicates of a name make it
    // matter which match is returned.
    CreateAccount(AccountA);
    CreateAccount(AccountB);
    recorder->probeRemovals = false;
    // A fixed seed, so that a failing round comes back on the next run.
    std::mt19937 random(1234);
    const wchar_t* names[] = {L"ann", L"ANN", L"bob", L"", L"carl", L"dora"};
    auto pick = [&](size_t n) { return size_t(random() % n); };
    std::vector<int> groups, contacts;

    // The reference answer. It skips the groups and keeps overwriting its result, so the last
    // match in list order stays. A contact without a name leaves the value empty and so matches
    // the empty name, as the look-up must. The names ann and ANN are both in the table, so the
    // comparison has to ignore letter case like the look-up does.
    auto walk = [&](unsigned account, const std::wstring& name) {
        int last = 0;
        for (const auto& item : Items(*list, account)) {
            if (!item.second) continue;
            CZELString value;
            list->GetPropertyString(item.second, kAccountName, value);
            if (value == FromWide(name)) last = item.second;
        }
        return last;
    };

    for (int round = 0; round < 400; ++round) {
        unsigned account = pick(4) ? AccountA : AccountB;
        // Removed ids stay in the two vectors, so later rounds also rename, move and remove items
        // that are gone, or move contacts into another account's group. The list has to ignore
        // these, and the walk shows whether it did.
        switch (pick(7)) {
        case 0:
            if (int g = list->AddGroup(account)) groups.push_back(g);
            break;
        case 1:
        case 2: {
            int group = groups.empty() || pick(3) == 0 ? 0 : groups[pick(groups.size())];
            // A group of the other account, or one already removed, is replaced by the top level,
            // so that most rounds of this kind really add a contact. A group whose removal is
            // still queued can slip through, which is why a result of 0 is tolerated.
            if (group && list->GetItemAccount(group) != account) group = 0;
            int c = list->AddContact(account, group);
            if (c) {
                contacts.push_back(c);
                if (pick(5)) SetName(c, names[pick(6)]);
            }
            break;
        }
        case 3:
            if (!contacts.empty()) SetName(contacts[pick(contacts.size())], names[pick(6)]);
            break;
        case 4:
            if (!contacts.empty() && !groups.empty()) list->MoveContact(contacts[pick(contacts.size())], groups[pick(groups.size())]);
            break;
        case 5:
            if (!contacts.empty()) list->RemoveContact(contacts[pick(contacts.size())]);
            break;
        case 6:
            if (!groups.empty() && pick(4) == 0) list->RemoveGroup(groups[pick(groups.size())]);
            break;
        }
        // Compares after every twentieth round, 20 times in all. Removals and moves must have been
        // carried out by then, hence the Settle before it.
        if (round % 20 != 19) continue;
        Settle();
        for (const wchar_t* name : names) {
            SCOPED_TRACE("round " + std::to_string(round));
            EXPECT_EQ(list->FindContactByKey(FromWide(std::wstring(KeyA) + L"|" + name)), walk(AccountA, name));
            EXPECT_EQ(list->FindContactByKey(FromWide(std::wstring(KeyB) + L"|" + name)), walk(AccountB, name));
        }
    }
}

// Removal and rename both empty the list in the same way and differ in what is left: the first
// forgets the account, the second keeps it registered with nothing in it.
TEST_F(ContactListDataTest, RemovingAnAccountEmptiesItsListHighestIdFirstAndForgetsIt)
{
    for (int code : {PMEV_ACCOUNT_REMOVING, PMEV_ACCOUNT_RENAMED}) {
        SCOPED_TRACE(code == PMEV_ACCOUNT_REMOVING ? "removing" : "renamed");
        CreateAccount(AccountA);
        CreateAccount(AccountB);
        int group = list->AddGroup(AccountA);
        int first = list->AddContact(AccountA, group);
        int second = list->AddContact(AccountA, group);
        int topOne = list->AddContact(AccountA, 0);
        int topTwo = list->AddContact(AccountA, 0);
        int others = list->AddContact(AccountB, 0);
        Settle();
        recorder->Clear();

        // The manager has the new name before it announces the rename.
        if (code == PMEV_ACCOUNT_RENAMED) accounts.SetKey(AccountA, std::wstring(KeyA) + L"-renamed");
        Announce(code, AccountA);
        Settle();
        // The top-level contacts go from the highest id down, then the group. Within the group the
        // order is that of RemoveGroup: members in ascending order with -1 for the group, then the
        // group itself. The top-level contacts carry 0, as in a direct removal, and the whole run
        // sits between one begin and one end.
        ExpectEvents(recorder->Records(), {{CLE_UPDATE_BEGIN, -1, -1},
                                           {CLE_CONTACT_REMOVED, topTwo, 0},
                                           {CLE_CONTACT_REMOVED, topOne, 0},
                                           {CLE_CONTACT_REMOVED, first, -1},
                                           {CLE_CONTACT_REMOVED, second, -1},
                                           {CLE_GROUP_REMOVED, group, -1},
                                           {CLE_UPDATE_END, -1, -1}});
        for (int item : {group, first, second, topOne, topTwo}) EXPECT_EQ(list->GetItemAccount(item), 0u);
        EXPECT_EQ(list->GetItemAccount(others), AccountB);
        CZELArray<ContactListItemPair> items;
        if (code == PMEV_ACCOUNT_REMOVING) {
            EXPECT_FALSE(list->GetAccountItems(AccountA, items));
            EXPECT_EQ(list->AddGroup(AccountA), 0);
        } else {
            // A renamed account stays, with an empty list.
            EXPECT_TRUE(list->GetAccountItems(AccountA, items));
            EXPECT_EQ(items.GetCount(), 0);
            EXPECT_NE(list->AddGroup(AccountA), 0);
        }
        // An account that is not registered: nothing happens.
        recorder->Clear();
        Announce(PMEV_ACCOUNT_REMOVING, AccountC);
        Settle();
        EXPECT_TRUE(recorder->Codes().empty());
        // Sets the scene for the second pass of the loop: both accounts are removed and the key is
        // put back, so that CreateAccount starts again from nothing. The events this causes are
        // dropped before the next pass.
        Announce(PMEV_ACCOUNT_REMOVING, AccountA);
        Announce(PMEV_ACCOUNT_REMOVING, AccountB);
        accounts.SetKey(AccountA, KeyA);
        Settle();
        recorder->Clear();
    }
}

// True means that the ask is on the queue, no more. An unknown contact, an unknown group and a
// move to the group the contact is already in are accepted alike, since they are looked at when
// the queue reaches them.
TEST_F(ContactListDataTest, PostsReportWhetherTheyWereQueued)
{
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    int contact = list->AddContact(AccountA, group);
    MessageRecord message;
    EXPECT_TRUE(list->RemoveContact(int(0x80005555)));
    EXPECT_TRUE(list->RemoveGroup(77));
    EXPECT_TRUE(list->MoveContact(contact, group));
    Settle();
    // Without the queue nothing can be queued.
    ASSERT_EQ(bus.DestroyQueue(list->GetQueueHandle()), Services::SM_OK);
    EXPECT_FALSE(list->RemoveContact(contact));
    EXPECT_FALSE(list->RemoveGroup(group));
    EXPECT_FALSE(list->MoveContact(contact, group));
    EXPECT_FALSE(list->PostIncomingMessage(contact, message));
    EXPECT_FALSE(list->PostMessageAck(contact, 1));
    EXPECT_FALSE(list->PostTypingNotify(contact, 1));
    // The refused ask for removal must have changed nothing: the contact still belongs to its
    // account.
    EXPECT_EQ(list->GetItemAccount(contact), AccountA);
}

// Mostly asks that the calls return, whatever they are given; few results are checked, as many of
// them depend on the mix of ids.
TEST_F(ContactListDataTest, HostileInputNeverCrashes)
{
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    int contact = list->AddContact(AccountA, group);
    std::wstring huge(70000, L'x');
    int big = list->FindOrAddContact(AccountA, FromWide(huge));
    EXPECT_NE(big, 0);
    EXPECT_EQ(list->FindOrAddContact(AccountA, FromWide(huge)), big);
    EXPECT_EQ(list->FindContactByKey(FromWide(huge + L"|" + huge)), 0);
    EXPECT_EQ(list->FindContactByKey(FromWide(L"|" + huge)), 0);
    Bytes megabyte(1 << 20, 0xAB);
    int length = int(megabyte.size());
    // A megabyte of the byte 0xAB, which is not valid UTF-8 because it cannot begin a character.
    // Reading it as a string must still succeed, and the contact must be able to take another name
    // afterwards.
    EXPECT_TRUE(list->SetPropertyBlob(contact, kAccountName, megabyte.data(), &length));
    CZELString out;
    EXPECT_TRUE(list->GetPropertyString(contact, kAccountName, out));
    EXPECT_TRUE(SetName(contact, huge));

    // The edges of the id ranges, one live item of each kind and an unused number. The first
    // contact id in use is 0x80000001, so 0x80000000 has the contact bit but names nobody.
    const int ids[] = {0, 1, -1, 0x7FFFFFFF, int(0x80000000), int(0xFFFFFFFF), group, contact, big, 12345};
    StatusInfo info;
    MessageRecord message;
    for (int id : ids) {
        SCOPED_TRACE(std::to_string(id));
        list->NotifyGroupAdded(id);
        list->NotifyGroupChanged(id);
        list->NotifyContactStatus(id, info);
        list->NotifyContactChanged(id);
        list->GetContactGroup(id);
        list->GetContactKey(id);
        list->IsTempContact(id);
        list->GetItemAccount(id);
        list->PostMessageAck(id, id);
        list->PostTypingNotify(id, id);
        list->PostIncomingMessage(id, message);
        list->MoveContact(id, id);
        list->MoveContact(contact, id);
        list->AddContact(AccountA, id);
        // Uses the number as an account. With group 0 this succeeds even for accounts never
        // announced, so it leaves contacts that belong to no list.
        list->AddContact(unsigned(id), 0);
        char b = 0;
        list->GetPropertyByte(id, kAccountName, &b);
    }
    Settle();
    // The removals have a loop of their own after a Settle, so that the calls above met the live
    // items and not ones already gone.
    for (int id : ids) {
        list->RemoveGroup(id);
        list->RemoveContact(id);
        list->RemoveTempContact(id);
    }
    Settle();
    CZELArray<ContactListItemPair> items;
    // After all of this the account must still be registered and its list readable.
    EXPECT_TRUE(list->GetAccountItems(AccountA, items));
}

// Plug-in threads fill the list while the queue removes and the user interface reads.
TEST_F(ContactListDataTest, ThreadsShareTheListSafely)
{
    CreateAccount(AccountA);
    recorder->probeRemovals = false;
    const int kThreads = 4, kContacts = 150;
    std::vector<int> groups;
    for (int t = 0; t < kThreads; ++t) groups.push_back(list->AddGroup(AccountA));
    // One vector for each thread, all made before the threads start. Each thread appends to its
    // own alone, so no lock is needed, and the main thread reads them after the joins.
    std::vector<std::vector<int>> added(kThreads);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kContacts; ++i) {
                int c = list->AddContact(AccountA, groups[size_t(t)]);
                if (!c) continue;
                added[size_t(t)].push_back(c);
                SetName(c, L"c" + std::to_wstring(t) + L"-" + std::to_wstring(i));
                list->NotifyContactAdded(c, StatusInfo());
                // All four threads ask for the same names, so they race to make the same temporary
                // contacts.
                list->FindOrAddContact(AccountA, FromWide(L"t" + std::to_wstring(i)));
                // Every second contact goes again, on the queue's thread.
                if (i % 2) list->RemoveContact(c);
            }
        });
    }
    std::thread reader([&] {
        while (!stop) {
            Items(*list, AccountA);
            list->FindContactByKey(FromWide(std::wstring(KeyA) + L"|c1-3"));
        }
    });
    for (std::thread& thread : threads) thread.join();
    // The reader is stopped after Settle, not before, so that its listings and look-ups keep
    // overlapping the removals still being carried out on the queue.
    Settle();
    stop = true;
    reader.join();
    std::vector<std::pair<int, int>> expected;
    for (int t = 0; t < kThreads; ++t) {
        expected.push_back({groups[size_t(t)], 0});
        // A thread removes its contacts with odd i, so every second entry, starting with the
        // first, is left. This holds as long as no add was refused, since a skipped one would
        // shift the positions. Each thread adds in turn, so its ids ascend in the order the list
        // returns them.
        for (size_t i = 0; i < added[size_t(t)].size(); i += 2) expected.push_back({groups[size_t(t)], added[size_t(t)][i]});
    }
    EXPECT_EQ(Items(*list, AccountA), expected);
    // Thread 2 kept the contact made at i = 4 and removed the one made at i = 5, so the first name
    // is found and the second is not.
    EXPECT_EQ(list->FindContactByKey(FromWide(std::wstring(KeyA) + L"|c2-4")), added[2][4]);
    EXPECT_EQ(list->FindContactByKey(FromWide(std::wstring(KeyA) + L"|c2-5")), 0);
}

// The list follows the protocols manager's events once the bus announces start-up.
TEST_F(ContactListDataTest, StartUpSubscribesToTheManagersAccountEvents)
{
    int events[PMEV_COUNT];
    // Event codes start at 1 and the array at 0, hence the shift in every use below. The events
    // are registered before start-up is announced, because that is when the list subscribes to
    // them.
    for (int code = 1; code <= PMEV_COUNT; ++code) events[code - 1] = bus.RegisterEvent(GUID_PROTOCOLS_MANAGER, code);
    bus.FireStartupEvent();

    bus.FireEvent(events[PMEV_ACCOUNT_CREATED - 1], new CRefValue(AccountA), nullptr, false);
    bus.FireEvent(events[PMEV_ACCOUNTS_LOADED - 1], nullptr, nullptr, false);
    Settle();
    EXPECT_EQ(recorder->Codes(), (std::vector<int>{CLE_ACCOUNTS_READY}));
    int group = list->AddGroup(AccountA);
    EXPECT_NE(group, 0);

    recorder->Clear();
    // The new key is in place before the rename is fired, so the list can read it when the event
    // arrives.
    accounts.SetKey(AccountA, std::wstring(KeyA) + L"-renamed");
    bus.FireEvent(events[PMEV_ACCOUNT_RENAMED - 1], new CRefValue(AccountA), nullptr, false);
    Settle();
    EXPECT_EQ(recorder->Codes(), (std::vector<int>{CLE_UPDATE_BEGIN, CLE_GROUP_REMOVED, CLE_UPDATE_END}));
    recorder->Clear();
    // The last argument makes this a synchronous fire, unlike the ones before it: it returns once
    // the list has handled the removal, so the refusal by AddGroup can be checked without a
    // Settle.
    EXPECT_EQ(bus.FireEvent(events[PMEV_ACCOUNT_REMOVING - 1], new CRefValue(AccountA), nullptr, true), Services::SM_OK);
    EXPECT_EQ(list->AddGroup(AccountA), 0);
    // Events the list does not follow change nothing.
    bus.FireEvent(events[PMEV_ACCOUNT_MOVED - 1], new CRefValue(AccountA), new CRefValue(0), false);
    Settle();
    // These two codes come from the removal just above, whose list was already empty after the
    // rename. The move event must have added nothing to them.
    EXPECT_EQ(recorder->Codes(), (std::vector<int>{CLE_UPDATE_BEGIN, CLE_UPDATE_END}));
}

// A second service on the same bus (a restart) registers its own events; subscribers find those.
TEST_F(ContactListDataTest, ARestartedServiceFiresItsOwnEvents)
{
    Restart();
    CreateAccount(AccountA);
    int group = list->AddGroup(AccountA);
    list->NotifyGroupAdded(group);
    Settle();
    // One event is expected. An empty record would mean that the subscriber was still waiting for
    // the events of the first service.
    EXPECT_EQ(recorder->Codes(), (std::vector<int>{CLE_GROUP_ADDED}));
}
