/*
 * Reads file offers out of iq stanzas, builds the answers to them and keeps the table of running
 * transfers, with the checks on each incoming block. ReadFileOffer turns a stanza into a
 * FileOffer, FileTransferTable::Add makes a transfer of it under its own key and file name, and
 * the acceptance or refusal is built from such a transfer. Receive finds the transfer again by
 * sender and sid, and takes blocks only once its opened flag is set. The transfer's nextSeq and
 * received carry the state from one block to the next.
 */
#include "Jabber/account/FileTransfers.h"

#include "Jabber/xml/Iq.h"
#include "Jabber/xml/Jid.h"
#include "Jabber/xml/XmlText.h"
#include "ZELCommon/ReservedNames.h"
#include "ZELCommon/ZELString.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cwchar>
#include <cwctype>

namespace TransferNs {
const char StreamInitiation[] = "http://jabber.org/protocol/si";
const char FileProfile[] = "http://jabber.org/protocol/si/profile/file-transfer";
const char FeatureNeg[] = "http://jabber.org/protocol/feature-neg";
const char DataForms[] = "jabber:x:data";
const char Bytestreams[] = "http://jabber.org/protocol/bytestreams";
const char InBand[] = "http://jabber.org/protocol/ibb";
}  // namespace TransferNs

using namespace TransferNs;

namespace {

const char StanzasNs[] = "urn:ietf:params:xml:ns:xmpp-stanzas";

// Looks at the xmlns attribute of the element itself; its parents are not searched for one it
// might inherit.
bool HasNs(const XmlElement* element, const char* ns)
{
    const std::string* value = GetAttribute(element, "xmlns");
    return value && *value == ns;
}

// The first child name in namespace ns.
const XmlElement* ChildIn(const XmlElement* parent, const char* name, const char* ns)
{
    for (const XmlElement* child : ChildrenNamed(parent, name))
        if (HasNs(child, ns)) return child;
    return nullptr;
}

// Folds byte by byte, so a letter that takes several bytes in UTF-8 is not folded as one letter;
// HasRoomFor compares wide text for that reason. The casts matter: tolower is undefined for a
// negative char.
bool SameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// A decimal number of at least one digit and nothing else, up to limit.
bool ReadDecimal(const std::string& text, unsigned long long limit, unsigned long long& out)
{
    out = 0;
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        out = out * 10 + unsigned(c - '0');
        // Checked after each digit, so out is at most limit before the next multiplication and
        // cannot overflow with the INT_MAX passed here. On failure out may hold a partial value.
        if (out > limit) return false;
    }
    return true;
}

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

OfferVerdict ReadFileOffer(const XmlElement& iq, FileOffer& offer)
{
    const std::string* from = GetAttribute(&iq, "from");
    const XmlElement* si = ChildIn(&iq, "si", StreamInitiation);
    // The type in any letter case, as the dispatch that brought the offer here reads it.
    if (!from || !IqTypeIs(&iq, "set") || !si) return OfferVerdict::Ignored;
    // No client has a resource longer than XMPP allows; the transfer would keep it, and cut it could
    // be another of the sender's.
    if (!ResourceFits(*from)) return OfferVerdict::Ignored;
    const std::string* id = GetAttribute(&iq, "id");
    const std::string* sid = GetAttribute(si, "id");
    const XmlElement* file = ChildIn(si, "file", FileProfile);
    const std::string* name = GetAttribute(file, "name");
    const std::string* size = GetAttribute(file, "size");
    // The chain is not tested link by link: a missing feature or form is passed on as a null
    // parent, so the helpers must accept null, as must GetAttribute for a missing file element.
    const XmlElement* field = FindChildWithAttribute(ChildIn(ChildIn(si, "feature", FeatureNeg), "x", DataForms),
                                                     "field", "var", "stream-method");
    unsigned long long bytes = 0;
    // The size must fit the int that FileOffer keeps: "2147483647" passes, while "2147483648",
    // "-1" and "" make the offer malformed.
    if (!sid || sid->empty() || !name || !size || !ReadDecimal(*size, INT_MAX, bytes) || !field)
        return OfferVerdict::Malformed;
    bool inBand = false;
    // The whole list is searched, so in-band is found even when it stands after other methods.
    // offer is filled only after this last check; for any other verdict it is left as it came.
    for (const XmlElement* option : ChildrenNamed(field, "option")) {
        const XmlElement* value = FindChild(option, "value");
        if (value && value->text == InBand) inBand = true;
    }
    if (!inBand) return OfferVerdict::NoValidStreams;
    offer.from = *from;
    // An offer without an id is still read; its answer then carries an empty one.
    offer.iqId = id ? *id : std::string();
    offer.sid = *sid;
    offer.name = BareOfferedFileName(WideFromUtf8(*name));
    offer.size = int(bytes);
    offer.method = MethodInBand;
    return OfferVerdict::Good;
}

std::wstring BareOfferedFileName(const std::wstring& name)
{
    // The last piece after any separator or drive colon.
    size_t start = name.find_last_of(L"\\/:");
    std::wstring bare = start == std::wstring::npos ? name : name.substr(start + 1);
    // Control characters and the characters that Windows forbids in names are dropped, not
    // replaced: "a?b.txt" becomes "ab.txt". The test against 0x20 comes first because wcschr would
    // also find a null character, at the end of its list.
    std::wstring kept;
    for (wchar_t c : bare)
        if (c >= 0x20 && !wcschr(L"*?\"<>|", c)) kept += c;
    // Leading and trailing dots and blanks: no "." or "..", nothing the file system would drop.
    const size_t first = kept.find_first_not_of(L". ");
    kept = first == std::wstring::npos ? std::wstring() : kept.substr(first, kept.find_last_not_of(L". ") - first + 1);
    if (kept.empty()) return L"file";
    // Tested last, on the trimmed name, since dropping characters, dots or blanks can itself
    // uncover a device name.
    if (IsReservedDeviceName(kept)) kept = L"_" + kept;
    return kept;
}

void MakeTransferError(XmlElement* reply, const XmlElement& request, TransferError error)
{
    MakeIqReply(reply, "error", &request);
    XmlElement* e = AddChild(reply, "error");
    // These two carry a single condition and no element of the stream initiation namespace, so
    // they return before the 400 answers below.
    if (error == TransferError::NotFound || error == TransferError::NotAcceptable) {
        const bool notFound = error == TransferError::NotFound;
        SetAttribute(e, "code", notFound ? "404" : "406");
        SetAttribute(e, "type", "cancel");
        SetAttribute(AddChild(e, notFound ? "item-not-found" : "not-acceptable"), "xmlns", StanzasNs);
        return;
    }
    SetAttribute(e, "code", "400");
    SetAttribute(e, "type", "cancel");
    SetAttribute(AddChild(e, "bad-request"), "xmlns", StanzasNs);
    // OtherProfile and BadOffer both answer with "bad-profile", but only the latter puts it in the
    // stream initiation namespace; this branch adds it without an xmlns.
    if (error == TransferError::OtherProfile) {
        AddChild(e, "bad-profile");
        return;
    }
    SetAttribute(AddChild(e, error == TransferError::NoValidStreams ? "no-valid-streams" : "bad-profile"), "xmlns",
                 StreamInitiation);
}

void MakeOfferAcceptance(XmlElement* reply, const FileTransfer& transfer)
{
    MakeIq(reply, "result", transfer.iqId, &transfer.from);
    XmlElement* si = AddChild(reply, "si");
    SetAttribute(si, "xmlns", StreamInitiation);
    XmlElement* feature = AddChild(si, "feature");
    SetAttribute(feature, "xmlns", FeatureNeg);
    XmlElement* x = AddChild(feature, "x");
    SetAttribute(x, "xmlns", DataForms);
    SetAttribute(x, "type", "submit");
    XmlElement* field = AddChild(x, "field");
    SetAttribute(field, "var", "stream-method");
    // The answer names exactly one method. Whatever is not MethodBytestreams is answered as
    // in-band, the one method ReadFileOffer chooses.
    AddTextChild(field, "value", transfer.method == MethodBytestreams ? Bytestreams : InBand);
}

void MakeOfferRefusal(XmlElement* reply, const FileTransfer& transfer)
{
    MakeIq(reply, "error", transfer.iqId, &transfer.from);
    XmlElement* e = AddChild(reply, "error");
    SetAttribute(e, "code", "403");
    SetAttribute(e, "type", "cancel");
    SetAttribute(AddChild(e, "forbidden"), "xmlns", StanzasNs);
    SetAttribute(AddTextChild(e, "text", std::string("Offer Declined")), "xmlns", StanzasNs);
}

// Collects four 6-bit values at a time and writes them out as up to three bytes. bytes is emptied
// first, and after a failure it may still hold the groups decoded before the fault, so it counts
// only when the result is true.
bool DecodeBase64Strict(const std::string& text, std::string& bytes)
{
    bytes.clear();
    int group[4];
    int have = 0, pad = 0;
    bool ended = false;  // a padded group was the last
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (ended) return false;
        int value;
        if (c == '=') {
            // Padding can stand only in the third or fourth place: one character carries 6 bits,
            // too few for a byte.
            if (have < 2) return false;
            ++pad;
            value = 0;
        } else {
            // Once a group has begun its padding, only more "=" may complete it: "AB=C" fails.
            if (pad) return false;
            value = Base64Value(c);
            if (value < 0) return false;
        }
        group[have++] = value;
        if (have < 4) continue;
        // "TWE=" gives 19, 22, 4 and 0, so bits is 5071104; its top bytes are 77 and 97, "Ma", and
        // the single pad drops the third.
        const unsigned bits = unsigned(group[0]) << 18 | unsigned(group[1]) << 12 | unsigned(group[2]) << 6 | unsigned(group[3]);
        bytes += char(bits >> 16);
        if (pad < 2) bytes += char(bits >> 8);
        if (pad < 1) bytes += char(bits);
        ended = pad > 0;
        have = 0;
    }
    // An unfinished group is a failure, so padding cannot be left out; empty text decodes to no
    // bytes and is true.
    return have == 0;
}

// The sid is compared exactly and the sender with his resource, so two resources of one contact
// may use the same sid. The pointer is good only until the table next changes, as the transfers
// lie in a vector.
FileTransfer* FileTransferTable::Find(const std::string& from, const std::string& sid)
{
    for (FileTransfer& transfer : transfers)
        if (transfer.sid == sid && SameNoCase(transfer.from, from)) return &transfer;
    return nullptr;
}

FileTransfer* FileTransferTable::FindKey(int key)
{
    for (FileTransfer& transfer : transfers)
        if (transfer.key == key) return &transfer;
    return nullptr;
}

// Letter case is ignored because "A.txt" and "a.txt" are one file on Windows.
bool FileTransferTable::NameInUse(const std::wstring& name) const
{
    for (const FileTransfer& transfer : transfers) {
        if (transfer.name.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) same = std::towlower(transfer.name[i]) == std::towlower(name[i]);
        if (same) return true;
    }
    return false;
}

bool FileTransferTable::HasRoomFor(const std::string& from) const
{
    if (Full()) return false;
    // Compared as the contact list compares names, letters beyond ASCII too: every spelling that
    // reaches one contact counts as his.
    const std::wstring bare = WideFromUtf8(StripResource(from));
    size_t held = 0;
    for (const FileTransfer& transfer : transfers) {
        const std::wstring other = WideFromUtf8(StripResource(transfer.from));
        if (CZELString::CompareIgnoringCase(other.data(), int(other.size()), bare.data(), int(bare.size())) == 0) ++held;
    }
    return held < MaxPerSender;
}

// Gives keys instead of pointers, so the caller can erase transfers one after another while going
// through the list.
std::vector<int> FileTransferTable::KeysOf(const std::string& jid) const
{
    const bool bare = jid.find('/') == std::string::npos;
    std::vector<int> keys;
    for (const FileTransfer& transfer : transfers)
        if (SameNoCase(bare ? StripResource(transfer.from) : transfer.from, jid)) keys.push_back(transfer.key);
    return keys;
}

std::vector<int> FileTransferTable::IdleKeys(uint64_t now, uint64_t limitMs) const
{
    std::vector<int> keys;
    // The first comparison keeps the unsigned subtraction from wrapping: with now 1000 and
    // lastHeardMs 1016 the difference would be huge and the transfer would look idle.
    for (const FileTransfer& transfer : transfers)
        if (now >= transfer.lastHeardMs && now - transfer.lastHeardMs >= limitMs) keys.push_back(transfer.key);
    return keys;
}

FileTransfer* FileTransferTable::Add(const FileOffer& offer)
{
    // Refused before anything changes, so a rejected offer uses up neither a key nor a name.
    if (!HasRoomFor(offer.from) || Find(offer.from, offer.sid)) return nullptr;
    // Two files written at once never share one: "a.txt", "a (2).txt", ...
    std::wstring name = offer.name;
    const size_t dot = name.rfind(L'.');
    // The number goes before the last dot only: "a.tar.gz" becomes "a.tar (2).gz". A leading dot
    // starts no extension, so ".cfg" becomes ".cfg (2)".
    const std::wstring stem = dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
    const std::wstring extension = name.substr(stem.size());
    for (int n = 2; NameInUse(name); ++n) name = stem + L" (" + std::to_wstring(n) + L")" + extension;
    // A key no transfer in the table holds, never 0.
    do {
        // After INT_MAX the count starts again at 1, where an old transfer may still hold a key;
        // hence the search. It ends because the table holds at most MaxRunning transfers.
        lastKey = lastKey == INT_MAX ? 1 : lastKey + 1;
    } while (FindKey(lastKey));
    // accepted, opened, nextSeq, received and lastHeardMs keep their defaults here. With
    // lastHeardMs at 0, IdleKeys measures the silence from tick zero until a time is set.
    FileTransfer transfer;
    transfer.key = lastKey;
    transfer.name = name;
    transfer.from = offer.from;
    transfer.iqId = offer.iqId;
    transfer.sid = offer.sid;
    transfer.method = offer.method;
    transfer.size = offer.size;
    transfers.push_back(std::move(transfer));
    return &transfers.back();
}

void FileTransferTable::Erase(int key)
{
    for (size_t i = 0; i < transfers.size(); ++i) {
        if (transfers[i].key != key) continue;
        // Later transfers move down one place, so pointers from Find, FindKey or Add must not be
        // used afterwards. An unknown key changes nothing.
        transfers.erase(transfers.begin() + long(i));
        return;
    }
}

FileTransferTable::Block FileTransferTable::Receive(const std::string& from, const std::string& sid,
                                                    const std::string& seq, const std::string& base64, int& key,
                                                    std::string& bytes)
{
    FileTransfer* transfer = Find(from, sid);
    // Until the sender opens it, the stream of an offer does not exist: a block before its "open"
    // finds none, and is neither handed over nor counted in the sequence.
    if (!transfer || !transfer->opened) return Block::UnknownStream;
    if (seq.empty()) return Block::OutOfOrder;
    unsigned number = 0;
    for (char c : seq) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return Block::OutOfOrder;
        // Masking at each digit keeps the number small however long the text is, and gives the
        // same result as one reduction at the end: "65537" reads as 1.
        number = (number * 10 + unsigned(c - '0')) & 0xFFFF;
    }
    if (number != transfer->nextSeq) return Block::OutOfOrder;
    if (!DecodeBase64Strict(base64, bytes)) return Block::BadData;
    // Moves on before the size is checked, so a TooLong block has used its number, and key and
    // bytes are set for the caller, though received does not grow. After 65535 comes 0.
    transfer->nextSeq = (transfer->nextSeq + 1) & 0xFFFF;
    key = transfer->key;
    const unsigned long long offered = transfer->size < 0 ? 0 : (unsigned long long)transfer->size;
    // Compares with what is still missing: with 10 bytes offered and 8 received, a block of 2 is
    // taken and one of 3 is TooLong. The min keeps the subtraction from going below zero.
    if (bytes.size() > offered - std::min(offered, transfer->received)) return Block::TooLong;
    transfer->received += bytes.size();
    return Block::Taken;
}
