/*
 * Turns a stream error element into a text for the user, in two steps. DescribeStreamError looks
 * up the error's child elements in a table of conditions and collects the server's own words as
 * they came. StreamErrorMessage then cleans and shortens those words and sets them under the
 * sentence. Between the two, the caller fetches the sentence by its number, skipping the message
 * when that number is negative.
 */
#include "Jabber/account/StreamErrorText.h"

#include "Jabber/account/BuiltinTexts.h"
#include "Jabber/xml/XmlText.h"
#include "ZELCommon/ControlCharacters.h"

#include <cstring>

namespace {

// The server's words shown at most; a longer text is cut (a bubble is a few lines).
const size_t MaxServerTextUnits = 200;

// Pairs an element name, as it is sent, with the number of a sentence. Several conditions may
// share one sentence.
struct Condition {
    const char* name;
    int sentence;
};

// RFC 6120 4.9.3, and the two of RFC 3920 that later went.
const Condition Conditions[] = {
    {"bad-format", TextStreamBadFormat},
    {"bad-namespace-prefix", TextStreamBadNamespace},
    {"conflict", TextStreamConflict},
    {"connection-timeout", TextStreamTimeout},
    {"host-gone", TextStreamHostGone},
    {"host-unknown", TextStreamHostUnknown},
    {"improper-addressing", TextStreamBadAddress},
    {"internal-server-error", TextStreamServerError},
    {"invalid-from", TextStreamBadAddress},
    {"invalid-id", TextStreamBadFormat},
    {"invalid-namespace", TextStreamBadNamespace},
    {"invalid-xml", TextStreamBadXml},
    {"not-authorized", TextStreamNotAuthorized},
    {"not-well-formed", TextStreamBadXml},
    {"xml-not-well-formed", TextStreamBadXml},
    {"policy-violation", TextStreamPolicy},
    {"remote-connection-failed", TextStreamRemoteFailed},
    {"reset", TextStreamReset},
    {"resource-constraint", TextStreamBusy},
    {"restricted-xml", TextStreamRestrictedXml},
    {"see-other-host", TextStreamOtherHost},
    {"system-shutdown", TextStreamShutdown},
    {"undefined-condition", TextStreamEnded},
    {"unsupported-encoding", TextStreamUnsupported},
    {"unsupported-feature", TextStreamUnsupported},
    {"unsupported-stanza-type", TextStreamUnsupported},
    {"unsupported-version", TextStreamUnsupportedVersion},
};

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

}  // namespace

StreamErrorReport DescribeStreamError(const XmlElement& error)
{
    StreamErrorReport report;
    if (error.children.empty()) return report;
    // Stands unless a known condition is found, so an error holding nothing but a "text" child
    // gets it too.
    report.sentence = TextStreamEnded;
    bool named = false;
    for (const std::unique_ptr<XmlElement>& child : error.children) {
        if (child->name == "text") {
            // The first text that is not empty wins. It is kept raw here; trimming and cutting
            // happen in StreamErrorMessage.
            if (report.serverText.empty()) report.serverText = child->text;
            continue;
        }
        // The first known condition decides. The loop still goes on, as the "text" child may come
        // after it; an unknown name leaves the search open for the next child.
        if (named) continue;
        for (const Condition& condition : Conditions) {
            if (child->name != condition.name) continue;
            report.sentence = condition.sentence;
            report.conflict = std::strcmp(condition.name, "conflict") == 0;
            named = true;
            break;
        }
    }
    return report;
}

std::wstring StreamErrorMessage(const std::wstring& sentence, const std::string& serverText)
{
    std::wstring words = WideFromUtf8(serverText);
    // One line of the server's words: its line ends, tabs and other controls become blanks.
    BlankControlCharacters(&words[0], words.size());
    // Trimmed before the cut, so that blanks at the ends do not use up the 200 units.
    size_t begin = 0, end = words.size();
    while (begin < end && IsBlank(words[begin])) ++begin;
    while (end > begin && IsBlank(words[end - 1])) --end;
    words = words.substr(begin, end - begin);
    // The ellipsis comes on top of the limit: 250 units become at most 201.
    if (CutToUnits(words, MaxServerTextUnits)) words += L"\x2026";
    // Words that were empty or only blanks add no second line.
    return words.empty() ? sentence : sentence + L"\r\n" + words;
}
