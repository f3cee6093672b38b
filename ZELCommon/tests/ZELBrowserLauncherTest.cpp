#include "ZELCommon/ZELBrowserLauncher.h"

#include "Handheld/tests/OpenedAddresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The shell must never be reached from a test: a real browser would start.
class ZELBrowserLauncher : public ::testing::Test {
protected:
    OpenedAddresses launched;
};

}  // namespace

TEST_F(ZELBrowserLauncher, HandsTheExactAddressToTheShell)
{
    const wchar_t* addresses[] = {
        L"http://example.org/",
        L"https://mail.example.org/inbox?user=\x0438\x0432\x0430\x043D&x=1#top",
    };
    for (const wchar_t* address : addresses) {
        launched.Clear();
        CZELBrowserLauncher::Launch(address);
        EXPECT_EQ(launched.Get(), std::vector<std::wstring>{address});
    }
}

TEST_F(ZELBrowserLauncher, EmptyAddressOpensNothing)
{
    CZELBrowserLauncher::Launch(CZELString());
    CZELBrowserLauncher::Launch(L"");
    EXPECT_TRUE(launched.Get().empty());
}

// The launcher opens the pages accounts and servers name in the browser: what is not a web page stays
// shut, a mail address too (its link may name files for the mail program to attach).
TEST_F(ZELBrowserLauncher, RefusesWhatIsNotAWebAddress)
{
    const wchar_t* hostile[] = {
        L"file:///C:/x.exe", L"\\\\server\\share\\x.exe", L"C:\\x.exe", L"javascript:x",
        L"mailto:someone@example.org", L"MailTo:\"x\"@example.org", L" mailto:a@example.org?attach=C:\\x.txt",
    };
    for (const wchar_t* address : hostile) CZELBrowserLauncher::Launch(address);
    EXPECT_TRUE(launched.Get().empty());
}

// A server's mail link or a peer's link goes between quotes on the browser's command line: a quote
// of its own must not end it there.
TEST_F(ZELBrowserLauncher, QuoteInsideAnAddressReachesTheShellEncoded)
{
    const struct {
        const char* name;
        const wchar_t* address;
        const wchar_t* opened;
    } cases[] = {
        {"option after a quote", L"https://mail.example.org/\" --new-window \"x", L"https://mail.example.org/%22 --new-window %22x"},
        {"quote in the query", L"http://example.org/?q=\"a\"", L"http://example.org/?q=%22a%22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launched.Clear();
        CZELBrowserLauncher::Launch(c.address);
        EXPECT_EQ(launched.Get(), std::vector<std::wstring>{c.opened});
    }
}
