/*
 * Checks which addresses ShellOpenAddress hands on to the shell, and in what form. The fixture
 * puts a recorder in the shell's place, so a test passes an address in and then compares what the
 * recorder received with what it expects. The answer set in the recorder comes back as the
 * function's result. A refused address must leave the recorder empty, which shows that the refusal
 * happens before the shell is asked.
 */
#include "Handheld/Shell.h"

#include "Handheld/tests/OpenedAddresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// No test may reach the real shell: every one runs with the recorder installed.
class ShellOpen : public ::testing::Test {
protected:
    // Google Test builds a new fixture for each test, so the recorder is installed before the body
    // runs, with an empty list and the answer TRUE, and is removed afterwards.
    OpenedAddresses recorder;
};

}  // namespace

TEST_F(ShellOpen, InterceptorReceivesTheExactAddressAndAnswers)
{
    // The second address holds a query, an escape, a letter outside ASCII and a fragment; all must
    // arrive unchanged.
    const wchar_t* addresses[] = {
        L"http://example.org/",
        L"https://example.org/path?q=a%20b&x=\x0439#frag",
        L"mailto:someone@example.org",
    };
    for (const wchar_t* address : addresses) {
        recorder.Clear();
        EXPECT_TRUE(ShellOpenAddress(address));
        EXPECT_EQ(recorder.Get(), std::vector<std::wstring>{address});
    }
    // The caller gets the shell's own answer, so a failure to open is not hidden.
    recorder.SetAnswer(FALSE);
    EXPECT_FALSE(ShellOpenAddress(L"http://example.org/"));
}

TEST_F(ShellOpen, EmptyAddressReachesNobody)
{
    // Null and empty are both refused without a call to the interceptor.
    EXPECT_FALSE(ShellOpenAddress(nullptr));
    EXPECT_FALSE(ShellOpenAddress(L""));
    EXPECT_TRUE(recorder.Get().empty());
}

// Links arrive in messages from anybody: only web and mail addresses may reach the shell.
TEST_F(ShellOpen, OpensOnlyWebAndMailAddresses)
{
    // Blanks at the ends are trimmed before control characters are looked for: a line break after
    // the address is accepted, one inside it is refused. Letter case in the scheme does not matter
    // and is kept. Quotes become %22 while inner spaces stay, and a web scheme needs both slashes
    // and something after them.
    struct Case {
        const char* name;
        const wchar_t* address;
        const wchar_t* opened;  // what the shell receives; null when refused
    } cases[] = {
        {"http", L"http://example.org/", L"http://example.org/"},
        {"https", L"https://example.org/a?b=c", L"https://example.org/a?b=c"},
        {"mailto", L"mailto:someone@example.org", L"mailto:someone@example.org"},
        {"scheme in capitals", L"HTTPS://EXAMPLE.ORG/", L"HTTPS://EXAMPLE.ORG/"},
        {"scheme in mixed case", L"MailTo:a@b.c", L"MailTo:a@b.c"},
        {"leading space trimmed", L" https://example.org/", L"https://example.org/"},
        {"blanks around trimmed", L"\t\r\n http://example.org/ \r\n", L"http://example.org/"},
        {"space inside kept", L"http://example.org/a b", L"http://example.org/a b"},
        // A quote would end the address on the handler's command line and start options of its own.
        {"quote inside", L"http://example.org/a\" --x \"b", L"http://example.org/a%22 --x %22b"},
        {"quote at the end", L"https://example.org/\"", L"https://example.org/%22"},
        {"quotes in a mail address", L"mailto:\"a b\"@example.org", L"mailto:%22a b%22@example.org"},
        {"encoded quote kept", L"http://example.org/a%22b", L"http://example.org/a%22b"},
        {"file link", L"file:///C:/Windows/system32/calc.exe", nullptr},
        {"file link in capitals", L"FILE://server/share/x.exe", nullptr},
        {"network share", L"\\\\server\\share\\setup.exe", nullptr},
        {"network share, forward slashes", L"//server/share/setup.exe", nullptr},
        {"program path", L"C:\\x.exe", nullptr},
        {"relative program", L"x.exe", nullptr},
        {"bare host", L"www.example.org", nullptr},
        {"javascript", L"javascript:alert(1)", nullptr},
        {"data", L"data:text/html,<script>", nullptr},
        {"other scheme", L"ftp://example.org/", nullptr},
        {"shell scheme", L"shell:startup", nullptr},
        {"http without colon", L"http//example.org/", nullptr},
        {"http alone", L"http", nullptr},
        {"http without slashes", L"http:C:\\x.exe", nullptr},
        {"http with one slash", L"http:/example.org", nullptr},
        {"scheme only", L"https://", nullptr},
        {"mailto only", L"mailto:", nullptr},
        {"scheme as a suffix", L"xhttp://example.org/", nullptr},
        {"scheme after a path", L"C:\\http://example.org/", nullptr},
        {"blanks only", L" \t ", nullptr},
        {"line break inside", L"http://example.org/\nC:\\x.exe", nullptr},
        {"tab inside", L"http://example.org/\tx", nullptr},
        {"escape inside", L"http://example.org/\x1b[2J", nullptr},
        {"delete inside", L"http://exam\x7fple.org/", nullptr},
        {"C1 control inside", L"http://example.org/\x85x", nullptr},
        {"control before the scheme", L"\x01http://example.org/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        // Cleared so that the error code checked below must come from this call.
        SetLastError(0);
        BOOL result = ShellOpenAddress(c.address);
        if (c.opened) {
            EXPECT_TRUE(result);
            // The list must hold exactly one entry, so an address handed on twice would fail too.
            EXPECT_EQ(recorder.Get(), std::vector<std::wstring>{c.opened});
        } else {
            EXPECT_FALSE(result);
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
            EXPECT_TRUE(recorder.Get().empty());
        }
    }
}
