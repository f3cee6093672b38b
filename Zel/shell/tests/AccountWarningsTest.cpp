// An account's warnings as bubbles: named after their account, the connection service's texts in
// the program's language, and each shown once while its account keeps failing the same way.
#include "Zel/shell/notify/AccountWarnings.h"
#include "ZELCommon/StdText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A language that writes the connection texts in capitals.
CZELString Shouting(int number)
{
    switch (number) {
    case 282: return CZELString(L"CANNOT REACH %s");
    case 283: return CZELString(L"NO ADDRESS FOR CODE %s");
    case 284: return CZELString(L"NETWORK%s");
    case 285: return CZELString(L"NO SECURE LINK");
    default: return CZELString();
    }
}

}  // namespace

TEST(AccountWarnings, TheServicesTextsAreTranslatedAndNamedAfterTheirAccount)
{
    AccountWarnings warnings(Shouting);
    struct Case {
        const char* name;
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {
        {"a host", L"Can't connect to 127.0.0.1", L"alice: CANNOT REACH 127.0.0.1"},
        {"a resolver code", L"Address translation error: 11001", L"alice: NO ADDRESS FOR CODE 11001"},
        {"a network with its detail", L"Network error 0x80004005", L"alice: NETWORK 0x80004005"},
        {"no detail", L"Secure connection error", L"alice: NO SECURE LINK"},
        {"a text the language leaves out stays English", L"Can't init secure socket",
         L"alice: Can't init secure socket"},
        {"a plug-in's own text as it is", L"Wrong password", L"alice: Wrong password"},
    };
    unsigned account = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new account each time: each text is that account's first.
        EXPECT_EQ(Wide(warnings.Take(account++, CZELString(L"alice"), CZELString(c.text))), c.shown);
    }
    // The program's own text (no account) has no name before it.
    EXPECT_EQ(Wide(warnings.Take(0, CZELString(), CZELString(L"Not found"))), L"Not found");
}

TEST(AccountWarnings, ARunOfFailuresSaysEachWarningOnce)
{
    AccountWarnings warnings(Shouting);
    const CZELString name(L"alice");
    const CZELString refused(L"Can't connect to 127.0.0.1");
    EXPECT_FALSE(warnings.Take(7, name, refused).IsEmpty());
    // Retries failing the same way say nothing more.
    EXPECT_TRUE(warnings.Take(7, name, refused).IsEmpty());
    EXPECT_TRUE(warnings.Take(7, name, refused).IsEmpty());
    // Another account's failure is its own.
    EXPECT_FALSE(warnings.Take(8, CZELString(L"bob"), refused).IsEmpty());
    // A different failure is told once too, even when retries alternate between the two.
    const CZELString unresolved(L"Address translation error: 11001");
    EXPECT_FALSE(warnings.Take(7, name, unresolved).IsEmpty());
    EXPECT_TRUE(warnings.Take(7, name, refused).IsEmpty());
    EXPECT_TRUE(warnings.Take(7, name, unresolved).IsEmpty());
    // Once the account has connected, its next failure is told again.
    warnings.Connected(7);
    EXPECT_FALSE(warnings.Take(7, name, refused).IsEmpty());
    // The program's own texts are never held back.
    EXPECT_FALSE(warnings.Take(0, CZELString(), CZELString(L"Not found")).IsEmpty());
    EXPECT_FALSE(warnings.Take(0, CZELString(), CZELString(L"Not found")).IsEmpty());
}

TEST(AccountWarnings, WhileConnectedEveryWarningIsTold)
{
    AccountWarnings warnings(Shouting);
    const CZELString name(L"alice");
    const CZELString answer(L"Bob \nOnline");
    const CZELString refused(L"Can't connect to 127.0.0.1");
    warnings.Connected(7);
    // What a connected account says answers what the user did: asked twice, told twice.
    EXPECT_FALSE(warnings.Take(7, name, answer).IsEmpty());
    EXPECT_FALSE(warnings.Take(7, name, answer).IsEmpty());
    EXPECT_FALSE(warnings.Take(7, name, refused).IsEmpty());
    // Offline again: a new run of failures, each told once.
    warnings.Disconnected(7);
    EXPECT_FALSE(warnings.Take(7, name, refused).IsEmpty());
    EXPECT_TRUE(warnings.Take(7, name, refused).IsEmpty());
    EXPECT_FALSE(warnings.Take(7, name, answer).IsEmpty());
    EXPECT_TRUE(warnings.Take(7, name, answer).IsEmpty());
}

// A server may give a new reason at every retry. The run of failures keeps only its last few texts:
// it held every one it said for as long as the account kept failing. A reason that keeps coming
// among the new ones is still said once; one gone past the bound is told again.
TEST(AccountWarnings, EverNewReasonsKeepOnlyTheLastFewTexts)
{
    AccountWarnings warnings(Shouting);
    const CZELString name(L"alice");
    const CZELString refused(L"Can't connect to 127.0.0.1");
    const CZELString first(L"Server says: reason 0");
    EXPECT_FALSE(warnings.Take(7, name, refused).IsEmpty());
    EXPECT_FALSE(warnings.Take(7, name, first).IsEmpty());
    for (int i = 1; i <= 5000; ++i) {
        const std::wstring reason = L"Server says: reason " + std::to_wstring(i);
        EXPECT_FALSE(warnings.Take(7, name, CZELString(reason.c_str())).IsEmpty()) << i;
        EXPECT_TRUE(warnings.Take(7, name, refused).IsEmpty()) << i;
    }
    EXPECT_LE(warnings.Held(7), size_t(AccountWarnings::MaxHeld));
    // The last reason is still held back; the first, long gone, is told again.
    EXPECT_TRUE(warnings.Take(7, name, CZELString(L"Server says: reason 5000")).IsEmpty());
    EXPECT_FALSE(warnings.Take(7, name, first).IsEmpty());
    // Another account's run is its own, and a connection ends the run.
    EXPECT_EQ(warnings.Held(8), 0u);
    warnings.Connected(7);
    EXPECT_EQ(warnings.Held(7), 0u);
}
