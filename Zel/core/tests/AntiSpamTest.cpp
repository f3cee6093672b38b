#include "ContactListTestSupport.h"

#include "Zel/core/contactlist/AntiSpam.h"

using namespace ContactListTest;

namespace {

const wchar_t kQuestion[] = L"What is the name of the golden resin?";
const wchar_t kConfirm[] = L"Thanks!";

// One message of the dialogue: what the sender writes, whether it is delivered, and what the
// filter sends back (empty: nothing).
struct Step {
    const wchar_t* text;
    int delivered;
    const wchar_t* reply;
};

}  // namespace

class AntiSpamTest : public ContactListFixture {
protected:
    void SetUp() override
    {
        ContactListFixture::SetUp();
        list->SetAntispamQuestion(CZELString(kQuestion));
        list->SetAntispamAnswer(CZELString(L"Amber"));
        list->SetAntispamConfirm(CZELString(kConfirm));
        CreateAccount(AccountA);
    }

    // A chat line, as the plug-ins hand it over: no picture of its own.
    static MessageRecord Line(const wchar_t* text)
    {
        MessageRecord message;
        message.kind = -1;
        message.text = CZELString(text);
        return message;
    }
    int Send(int sender, const wchar_t* text) { return list->FilterIncomingMessage(sender, Line(text)); }

    // A request: a record with a picture of its own.
    static MessageRecord Request(const wchar_t* text)
    {
        MessageRecord record;
        record.kind = 20;
        record.text = CZELString(text);
        return record;
    }

    // What a plug-in does once the filter let the stranger through with "hello": he becomes a
    // top-level contact of the list, and the message is posted to him. The texts that reached the
    // user; the new contact in *listed.
    std::vector<std::wstring> JoinAndPostHello(int stranger, const std::wstring& name, int* listed)
    {
        list->RemoveTempContact(stranger);
        *listed = list->AddContact(AccountA, 0);
        SetName(*listed, name);
        Settle();
        recorder->Clear();
        EXPECT_TRUE(list->PostIncomingMessage(*listed, Line(L"hello")));
        Settle();
        std::vector<std::wstring> shown;
        for (const EventRecord& event : recorder->Records()) {
            EXPECT_EQ(event.code, CLE_INCOMING_MESSAGE);
            EXPECT_EQ(event.p1, *listed);
            EXPECT_EQ(event.messageContact, *listed);
            shown.push_back(event.text);
        }
        return shown;
    }
};

TEST_F(AntiSpamTest, TheDialogueWithAStranger)
{
    struct Case {
        const char* name;
        bool enabled;
        std::vector<Step> steps;
    } cases[] = {
        {"a right answer lets the next message through",
         true,
         {{L"hi, buy my stuff", 0, kQuestion}, {L"Amber", 0, kConfirm}, {L"so, about my stuff", 1, L""},
          // Only the next one: a sender still not in the list is asked again.
          {L"and more", 0, kQuestion}}},
        {"the answer is compared without regard to letter case",
         true,
         {{L"hello", 0, kQuestion}, {L"aMBER", 0, kConfirm}, {L"hello again", 1, L""}}},
        {"a wrong answer blocks every later message",
         true,
         {{L"hello", 0, kQuestion}, {L"amber!", 0, L""}, {L"Amber", 0, L""}, {L"please", 0, L""}}},
        {"an answer with a space is wrong", true, {{L"hello", 0, kQuestion}, {L"amber ", 0, L""}, {L"x", 0, L""}}},
        {"the first message is never taken for an answer", true, {{L"Amber", 0, kQuestion}, {L"Amber", 0, kConfirm}}},
        {"switched off, everything is delivered",
         false,
         {{L"hello", 1, L""}, {L"Amber", 1, L""}, {L"wrong", 1, L""}, {L"again", 1, L""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetAntispamEnable(c.enabled);
        // Each case talks with a sender of its own.
        int sender = list->FindOrAddContact(AccountA, FromWide(L"sender " + std::wstring(c.name, c.name + 8)));
        size_t before = accounts.Sent().size();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("message " + std::to_string(i));
            EXPECT_EQ(Send(sender, step.text), step.delivered);
            std::vector<SentMessage> sent = accounts.Sent();
            if (*step.reply) {
                ASSERT_EQ(sent.size(), before + 1);
                const SentMessage& reply = sent.back();
                EXPECT_EQ(reply.text, step.reply);
                EXPECT_EQ(reply.account, AccountA);
                EXPECT_EQ(reply.contactId, sender);
                EXPECT_EQ(reply.flags, 0);
                // Silent: the question and the thanks show in no chat and no history.
                EXPECT_TRUE(reply.silent);
            } else {
                EXPECT_EQ(sent.size(), before);
            }
            before = sent.size();
        }
    }
}

// A sender let through joins the account's list at its top level: while that holds
// MaxTopLevelContacts contacts, nobody is let through, nor a request held at the question released,
// so a peer (who knows the answer, or meets no question) cannot fill the stored list from ever new
// names. Contacts in groups and other accounts' do not count.
TEST_F(AntiSpamTest, NobodyIsLetThroughWhileTheTopLevelIsFull)
{
    list->SetAntispamEnable(true);
    CreateAccount(AccountB);
    const int group = list->AddGroup(AccountA);
    for (int i = 0; i < 3; ++i) ASSERT_NE(list->AddContact(AccountA, group), 0);
    for (int i = 0; i < 3; ++i) ASSERT_NE(list->AddContact(AccountB, 0), 0);
    std::vector<int> top;
    for (unsigned i = 0; i + 1 < MaxTopLevelContacts; ++i) top.push_back(list->AddContact(AccountA, 0));
    ASSERT_NE(top.back(), 0);
    const int first = list->FindOrAddContact(AccountA, FromWide(L"first@example.org"));
    EXPECT_EQ(Send(first, L"hi"), 0);
    EXPECT_EQ(Send(first, L"Amber"), 0);
    EXPECT_EQ(Send(first, L"room for one more"), 1);
    top.push_back(list->AddContact(AccountA, 0));  // he joined

    const int second = list->FindOrAddContact(AccountA, FromWide(L"second@example.org"));
    MessageRecord request;
    request.kind = 20;
    request.text = CZELString(L"Please authorize me");
    EXPECT_EQ(list->FilterIncomingMessage(second, request), 0);
    EXPECT_EQ(Send(second, L"Amber"), 0) << "the held request was released";
    EXPECT_EQ(Send(second, L"full now"), 0);
    EXPECT_EQ(Send(second, L"still full"), 0);
    // Nor with the filter off, which lets every other sender straight in.
    list->SetAntispamEnable(false);
    const int third = list->FindOrAddContact(AccountA, FromWide(L"third@example.org"));
    EXPECT_EQ(Send(third, L"unasked"), 0);
    list->SetAntispamEnable(true);

    list->RemoveContact(top.front());
    Settle();
    EXPECT_EQ(Send(second, L"room again"), 1);
}

// A request (a record with a picture of its own, such as an authorisation request) is sent once:
// held for the question, it is what reaches the user once the answer is right. The plug-in, told to
// deliver, takes the sender into the list and posts the answer there, as it does with any message
// let through.
TEST_F(AntiSpamTest, AHeldRequestIsDeliveredOnceTheAnswerIsRight)
{
    const int requestPicture = 20;
    struct Case {
        const char* name;
        const wchar_t* sender;
        const wchar_t* answer;
        int delivered;
    } cases[] = {
        {"right answer", L"asker@example.org", L"AMBER", 1},
        {"wrong answer", L"guesser@example.org", L"resin", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int stranger = list->FindOrAddContact(AccountA, CZELString(c.sender));
        MessageRecord request;
        request.kind = requestPicture;
        request.text = CZELString(L"Please authorize me");
        EXPECT_EQ(list->FilterIncomingMessage(stranger, request), 0);
        EXPECT_EQ(Send(stranger, c.answer), c.delivered);
        if (!c.delivered) continue;

        list->RemoveTempContact(stranger);
        int listed = list->AddContact(AccountA, 0);
        // The plug-in names him in another letter case than the network did at first.
        std::wstring name(c.sender);
        name[0] = L'A';
        SetName(listed, name);
        Settle();
        recorder->Clear();
        EXPECT_TRUE(list->PostIncomingMessage(listed, Line(c.answer)));
        EXPECT_TRUE(list->PostIncomingMessage(listed, Line(L"did you get it?")));
        Settle();
        std::vector<EventRecord> got = recorder->Records();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].code, CLE_INCOMING_MESSAGE);
        EXPECT_EQ(got[0].p1, listed);
        EXPECT_EQ(got[0].text, L"Please authorize me");
        EXPECT_EQ(got[0].messageContact, listed);
        EXPECT_EQ(got[1].text, L"did you get it?");
    }
    // The thanks went to the one who answered right, silently, and nothing to the other.
    std::vector<SentMessage> sent = accounts.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].text, kConfirm);
}

// A request refused while the account's list has no room at its top level (held at the question and
// answered right, or refused with the filter off) is kept, one of each kind, and reaches the user
// before the message that lets its sender in once there is room: the plug-in may tell the user of a
// request only when the request itself was shown.
TEST_F(AntiSpamTest, ARequestRefusedWhileTheTopLevelIsFullGoesBeforeTheMessageThatLetsItsSenderIn)
{
    std::vector<int> top;
    for (unsigned i = 0; i < MaxTopLevelContacts; ++i) top.push_back(list->AddContact(AccountA, 0));
    ASSERT_NE(top.back(), 0);
    struct Case {
        const char* name;
        bool asking;
        std::vector<const wchar_t*> refused;  // "Amber" the answer, anything else a request
        std::vector<std::wstring> shown;       // once he gets through with "hello"
        size_t replies;                        // the question and the thanks
    } cases[] = {
        {"held at the question, answered right while full", true, {L"please", L"Amber"}, {L"please", L"hello"}, 2},
        {"refused with the filter off", false, {L"please"}, {L"please", L"hello"}, 0},
        {"sent again, kept once", false, {L"please", L"please again"}, {L"please again", L"hello"}, 0},
        {"answered right while full, then sent again", true, {L"please", L"Amber", L"please again"},
         {L"please again", L"hello"}, 2},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetAntispamEnable(c.asking);
        const std::wstring name = L"asker" + std::to_wstring(++number) + L"@example.org";
        const int stranger = list->FindOrAddContact(AccountA, FromWide(name));
        const size_t sentBefore = accounts.Sent().size();
        for (const wchar_t* text : c.refused)
            EXPECT_EQ(std::wstring(text) == L"Amber" ? Send(stranger, text) : list->FilterIncomingMessage(stranger, Request(text)), 0)
                << "the top level is full";
        EXPECT_EQ(accounts.Sent().size(), sentBefore + c.replies);

        // Room for one: the plug-in takes him into the list and posts what let him in.
        list->RemoveContact(top.back());
        top.pop_back();
        Settle();
        ASSERT_EQ(Send(stranger, L"hello"), 1);
        int listed = 0;
        EXPECT_EQ(JoinAndPostHello(stranger, name, &listed), c.shown);
        top.push_back(listed);
        EXPECT_EQ(accounts.Sent().size(), sentBefore + c.replies) << "no thanks for a message that was no answer";
    }
}

// A sender who answered wrong is kept out while the question is asked, and a request of his is kept
// with him, whenever it came: once the question is off and lets him in, it reaches the user before
// his message, as a request refused for any other reason does.
TEST_F(AntiSpamTest, ARequestOfASenderWhoAnsweredWrongGoesBeforeHisMessageOnceTheQuestionIsOff)
{
    const MessageRecord hi = Line(L"hi"), resin = Line(L"resin");
    struct Case {
        const char* name;
        std::vector<MessageRecord> refused;
    } cases[] = {
        {"held at the question, then a wrong answer", {Request(L"please"), resin}},
        {"taken for the answer", {hi, Request(L"please")}},
        {"after a wrong answer", {hi, resin, Request(L"please")}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetAntispamEnable(true);
        const std::wstring name = L"guesser" + std::to_wstring(++number) + L"@example.org";
        const int stranger = list->FindOrAddContact(AccountA, FromWide(name));
        for (const MessageRecord& message : c.refused) EXPECT_EQ(list->FilterIncomingMessage(stranger, message), 0);
        EXPECT_EQ(Send(stranger, L"Amber"), 0) << "blocked";
        list->SetAntispamEnable(false);
        ASSERT_EQ(Send(stranger, L"hello"), 1);
        int listed = 0;
        EXPECT_EQ(JoinAndPostHello(stranger, name, &listed), (std::vector<std::wstring>{L"please", L"hello"}));
    }
}

// A stranger the filter keeps out (at the question, after a wrong answer, or while the top level is
// full), whom the user adds to a group himself: the plug-in makes his list contact, then drops his
// temporary one. What was kept for him reaches the user then, on the contact he now is, without a
// message of his to wait for, and once only. Only his own account's contact of his name takes it; a
// stranger removed without being added takes it with him, and nothing of it reaches a contact of his
// name made later.
TEST_F(AntiSpamTest, WhatIsKeptForAStrangerReachesTheContactTheUserAddsHimAs)
{
    CreateAccount(AccountB);
    enum Refusal { AtTheQuestion, AfterAWrongAnswer, WhileTheTopLevelIsFull };
    enum Adding { ToHisAccount, ToAnotherAccount, NotAdded };
    struct Case {
        const char* name;
        Refusal refusal;
        Adding adding;
        bool wholeAccount;  // his temporary contact goes with all the account's
        std::vector<std::wstring> shownAtOnce;
    } cases[] = {
        {"held at the question", AtTheQuestion, ToHisAccount, false, {L"please"}},
        {"after a wrong answer", AfterAWrongAnswer, ToHisAccount, false, {L"please"}},
        {"while the top level is full", WhileTheTopLevelIsFull, ToHisAccount, false, {L"please"}},
        {"all the account's temporary contacts removed", AtTheQuestion, ToHisAccount, true, {L"please"}},
        {"another account's contact of his name", AtTheQuestion, ToAnotherAccount, false, {}},
        {"removed without being added", AtTheQuestion, NotAdded, false, {}},
        {"removed with the account's, without being added", AtTheQuestion, NotAdded, true, {}},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring name = L"stranger" + std::to_wstring(++number) + L"@example.org";
        std::vector<int> top;
        if (c.refusal == WhileTheTopLevelIsFull) {
            while (top.size() < MaxTopLevelContacts) top.push_back(list->AddContact(AccountA, 0));
            ASSERT_NE(top.back(), 0);
        }
        list->SetAntispamEnable(c.refusal != WhileTheTopLevelIsFull);
        const int stranger = list->FindOrAddContact(AccountA, FromWide(name));
        ASSERT_NE(list->IsTempContact(stranger), 0);
        EXPECT_EQ(list->FilterIncomingMessage(stranger, Request(L"please")), 0);
        if (c.refusal == AfterAWrongAnswer) {
            EXPECT_EQ(Send(stranger, L"resin"), 0);
        }

        // The user adds him: the plug-in names the new contact as the network does, in its own letter case.
        const int group = list->AddGroup(c.adding == ToAnotherAccount ? AccountB : AccountA);
        int listed = 0;
        if (c.adding != NotAdded) {
            listed = list->AddContact(c.adding == ToAnotherAccount ? AccountB : AccountA, group);
            std::wstring spelled = name;
            spelled[0] = L'S';
            ASSERT_TRUE(SetName(listed, spelled));
        }
        Settle();
        recorder->Clear();
        if (c.wholeAccount)
            list->RemoveAccountTempContacts(AccountA);
        else
            list->RemoveTempContact(stranger);
        Settle();
        std::vector<std::wstring> shown;
        for (const EventRecord& event : recorder->Records()) {
            EXPECT_EQ(event.code, CLE_INCOMING_MESSAGE);
            EXPECT_EQ(event.p1, listed);
            EXPECT_EQ(event.messageContact, listed);
            shown.push_back(event.text);
        }
        EXPECT_EQ(shown, c.shownAtOnce);

        // His next message, and one to a contact of his name made after he went, come alone.
        if (c.adding == NotAdded) {
            listed = list->AddContact(AccountA, group);
            ASSERT_TRUE(SetName(listed, name));
        }
        Settle();
        recorder->Clear();
        EXPECT_TRUE(list->PostIncomingMessage(listed, Line(L"hello")));
        Settle();
        const std::vector<EventRecord> later = recorder->Records();
        ASSERT_EQ(later.size(), 1u);
        EXPECT_EQ(later[0].text, L"hello");
        EXPECT_EQ(later[0].p1, listed);

        // Room again for the next case; the recorder need not look at each of them going.
        recorder->probeRemovals = false;
        for (int contact : top) list->RemoveContact(contact);
        Settle();
        recorder->probeRemovals = true;
    }
}

// An account that goes takes its strangers with it: their temporary contacts, what the filter holds
// for them (at the question) and what it let through for the plug-in to post (a right answer). None
// of it stays in memory, none of it reaches a contact of the same name, of that account or another,
// and the removed account's plug-in, still unloading, gets no new stranger. A renamed account keeps
// its strangers as they were: it is the same account, and their chats go on.
TEST_F(AntiSpamTest, AnAccountThatGoesTakesItsStrangersAndWhatIsKeptForThem)
{
    list->SetAntispamEnable(true);
    CreateAccount(AccountB);
    CreateAccount(AccountC);
    const struct {
        const char* name;
        int code;
        unsigned account;
    } cases[] = {
        {"renamed", PMEV_ACCOUNT_RENAMED, AccountB},
        {"removed", PMEV_ACCOUNT_REMOVING, AccountC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool removed = c.code == PMEV_ACCOUNT_REMOVING;
        const std::wstring tag(c.name, c.name + strlen(c.name));
        const std::wstring waiting = L"waiting@" + tag + L".org";
        const std::wstring answered = L"answered@" + tag + L".org";
        // The same names at AccountA: strangers of their own, whom nothing of the other account reaches.
        const int waitingA = list->FindOrAddContact(AccountA, FromWide(waiting));
        const int waitingHere = list->FindOrAddContact(c.account, FromWide(waiting));
        const int answeredHere = list->FindOrAddContact(c.account, FromWide(answered));
        EXPECT_EQ(list->FilterIncomingMessage(waitingHere, Request(L"let me in")), 0);
        EXPECT_EQ(list->FilterIncomingMessage(answeredHere, Request(L"me too")), 0);
        // Let through in place of his answer: the plug-in has yet to make his contact and post it.
        EXPECT_EQ(Send(answeredHere, L"amber"), 1);
        Settle();
        recorder->Clear();

        Announce(c.code, c.account);
        Settle();
        for (const EventRecord& event : recorder->Records()) EXPECT_NE(event.code, CLE_INCOMING_MESSAGE);
        EXPECT_EQ(list->IsTempContact(waitingHere), removed ? 0 : 1);
        EXPECT_EQ(list->IsTempContact(answeredHere), removed ? 0 : 1);
        EXPECT_EQ(list->GetItemAccount(waitingHere), removed ? 0u : c.account);
        EXPECT_EQ(list->IsTempContact(waitingA), 1);
        EXPECT_EQ(list->FindOrAddContact(c.account, FromWide(waiting)), removed ? 0 : waitingHere);
        if (removed) {
            // A late message of the removed account's plug-in, to a temporary contact that went: no
            // question to nobody, and nothing kept for him.
            const size_t sent = accounts.Sent().size();
            EXPECT_EQ(list->FilterIncomingMessage(waitingHere, Request(L"still there?")), 0);
            EXPECT_EQ(accounts.Sent().size(), sent);
        }

        // The plug-in makes his contact for the one let through, and posts his answer.
        list->RemoveTempContact(answeredHere);
        const int answeredListed = list->AddContact(c.account, 0);
        ASSERT_TRUE(SetName(answeredListed, answered));
        // The user adds the waiting one at both accounts.
        const int waitingListed = list->AddContact(c.account, 0);
        ASSERT_TRUE(SetName(waitingListed, waiting));
        const int waitingListedA = list->AddContact(AccountA, 0);
        ASSERT_TRUE(SetName(waitingListedA, waiting));
        Settle();
        recorder->Clear();
        list->RemoveTempContact(waitingHere);
        EXPECT_TRUE(list->PostIncomingMessage(answeredListed, Line(L"amber")));
        EXPECT_TRUE(list->PostIncomingMessage(waitingListedA, Line(L"hello")));
        Settle();
        std::vector<std::pair<intptr_t, std::wstring>> shown;
        for (const EventRecord& event : recorder->Records())
            if (event.code == CLE_INCOMING_MESSAGE) shown.push_back({event.p1, event.text});
        if (removed) {
            // The contacts of a removed account are nobody's: the answer shows as it came.
            EXPECT_EQ(shown, (std::vector<std::pair<intptr_t, std::wstring>>{{answeredListed, L"amber"},
                                                                           {waitingListedA, L"hello"}}));
        } else {
            EXPECT_EQ(shown, (std::vector<std::pair<intptr_t, std::wstring>>{{waitingListed, L"let me in"},
                                                                           {answeredListed, L"me too"},
                                                                           {waitingListedA, L"hello"}}));
        }
        list->RemoveTempContact(waitingA);
    }
}

TEST_F(AntiSpamTest, EachSenderIsQuestionedOnHisOwn)
{
    int first = list->FindOrAddContact(AccountA, CZELString(L"first"));
    int second = list->FindOrAddContact(AccountA, CZELString(L"second"));
    EXPECT_EQ(Send(first, L"hi"), 0);
    EXPECT_EQ(Send(second, L"hi"), 0);
    EXPECT_EQ(Send(first, L"wrong"), 0);
    EXPECT_EQ(Send(second, L"amber"), 0);
    EXPECT_EQ(Send(second, L"now"), 1);
    EXPECT_EQ(Send(first, L"amber"), 0);
    std::vector<SentMessage> sent = accounts.Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].contactId, first);
    EXPECT_EQ(sent[1].contactId, second);
    EXPECT_EQ(sent[2].contactId, second);
    EXPECT_EQ(sent[2].text, kConfirm);
}

TEST_F(AntiSpamTest, TheReplyIsSentWithTheLockLeft)
{
    std::atomic<int> blocked{0};
    CContactListData* probed = list.get();
    accounts.onWait = [&] {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread probe([probed, done] {
            probed->IsTempContact(1);
            *done = true;
        });
        for (int i = 0; i < 2000 && !*done; ++i) Sleep(1);
        if (*done) {
            probe.join();
        } else {
            ++blocked;
            probe.detach();
        }
    };
    int sender = list->FindOrAddContact(AccountA, CZELString(L"stranger"));
    Send(sender, L"hi");
    Send(sender, L"amber");
    accounts.onWait = nullptr;
    EXPECT_EQ(accounts.Sent().size(), 2u);
    EXPECT_EQ(blocked, 0);
}

TEST_F(AntiSpamTest, SettingsLiveInTheContactListSectionWithTheirDefaults)
{
    // Fresh store: both switches are on when absent, the texts empty.
    Services::CServicesManager bare;
    CSettingsStore fresh(&bare, FromWide(folder.path + L"other.zel"));
    CContactListData other(bare, &accounts);
    EXPECT_TRUE(other.GetAntispamEnable());
    EXPECT_TRUE(other.GetAntispamMsgsFromNIL());
    EXPECT_EQ(Text(other.GetAntispamQuestion()), L"");
    EXPECT_EQ(Text(other.GetAntispamAnswer()), L"");
    EXPECT_EQ(Text(other.GetAntispamConfirm()), L"");

    other.SetAntispamEnable(false);
    other.SetAntispamMsgsFromNIL(false);
    other.SetAntispamAnswer(CZELString(L"Pine"));
    EXPECT_FALSE(other.GetAntispamEnable());
    EXPECT_FALSE(other.GetAntispamMsgsFromNIL());
    // The interface slot reads the same setting.
    EXPECT_FALSE(static_cast<IContactListData&>(other).GetAntispamMsgsFromNIL());
    char byte = 7;
    EXPECT_EQ(fresh.GetByte(GUID_CONTACT_LIST_DATA, CZELString(L"AntispamEnable"), &byte), 1);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(fresh.GetByte(GUID_CONTACT_LIST_DATA, CZELString(L"AntispamMsgsFromNIL"), &byte), 1);
    EXPECT_EQ(byte, 0);
    CZELString answer;
    EXPECT_EQ(fresh.GetString(GUID_CONTACT_LIST_DATA, CZELString(L"AntispamAnswer"), answer), 1);
    EXPECT_EQ(Text(answer), L"Pine");
    other.SetAntispamEnable(true);
    EXPECT_TRUE(other.GetAntispamEnable());
}

TEST_F(AntiSpamTest, DefaultsFillOnlyTheEmptyTexts)
{
    struct Case {
        const char* name;
        const wchar_t* question;
        const wchar_t* answer;
        const wchar_t* confirm;
    } cases[] = {
        {"all empty", L"", L"", L""},
        {"a question of the user's own", L"Capital of France?", L"", L""},
        {"all set", L"Q", L"A", L"C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetAntispamQuestion(CZELString(c.question));
        list->SetAntispamAnswer(CZELString(c.answer));
        list->SetAntispamConfirm(CZELString(c.confirm));
        ApplyAntispamDefaults(*list);
        EXPECT_EQ(Text(list->GetAntispamQuestion()), *c.question ? c.question : DefaultAntispamQuestion);
        EXPECT_EQ(Text(list->GetAntispamAnswer()), *c.answer ? c.answer : L"Amber");
        EXPECT_EQ(Text(list->GetAntispamConfirm()),
                  *c.confirm ? c.confirm : L"Thank you. Now you can send messages directly to my contact list.");
    }
    // The default question asks for the default answer, in English.
    std::wstring question = DefaultAntispamQuestion;
    EXPECT_NE(question.find(L"English"), std::wstring::npos);
    EXPECT_NE(question.find(L"resin"), std::wstring::npos);
}

TEST_F(AntiSpamTest, TheDefaultDialogueWorksEndToEnd)
{
    list->SetAntispamQuestion(CZELString());
    list->SetAntispamAnswer(CZELString());
    list->SetAntispamConfirm(CZELString());
    ApplyAntispamDefaults(*list);
    int sender = list->FindOrAddContact(AccountA, CZELString(L"stranger"));
    EXPECT_EQ(Send(sender, L"hello"), 0);
    EXPECT_EQ(Send(sender, L"amber"), 0);
    EXPECT_EQ(Send(sender, L"hello again"), 1);
    std::vector<SentMessage> sent = accounts.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text, DefaultAntispamQuestion);
    EXPECT_EQ(sent[1].text, DefaultAntispamConfirm);
}
