/*
 * Checks how the text of a rules file becomes a table of client rules, and how a contact's user
 * information is matched against that table. Small helpers encode the text as the bytes a file
 * would hold and hand them to the parser, and build the TLV chain of an imagined contact.
 * Identification gives the index of a rule in file order, or -1 for nobody, so the tests state
 * their expectations as positions in the table. Fixed cases come first, then a seeded run that
 * damages a good file and checks only the bounds the rules must keep. Each test builds its own
 * tables.
 */
#include "Wex/proto/ClientRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace Wex;

namespace {

// A "Clients.cfg" file: the byte-order mark, then text in UTF-16LE.
std::vector<unsigned char> File(const std::wstring& text)
{
    // The parser gets the mark FF FE first, then each character with its low byte first: "["
    // becomes 5B 00.
    std::vector<unsigned char> bytes = {0xFF, 0xFE};
    for (wchar_t c : text) {
        bytes.push_back((unsigned char)(c & 0xFF));
        bytes.push_back((unsigned char)(c >> 8));
    }
    return bytes;
}

// Goes through the byte form on purpose, so that the byte-order mark and the decoding are tested
// along with the rules.
ClientIdTable Parse(const std::wstring& text)
{
    std::vector<unsigned char> bytes = File(text);
    return ParseClientRules(bytes.data(), bytes.size());
}

// Joins the names in table order, so that one comparison, such as with "alpha,delta", checks the
// number, order and spelling of the rules. An empty table gives an empty string.
std::string Names(const ClientIdTable& table)
{
    std::string names;
    for (const ClientIdEntry& rule : table) {
        if (!names.empty()) names += ",";
        // The cast keeps a single byte of each character, which is enough for the ASCII names used
        // here.
        for (int i = 0; i < rule.name.GetLength(); ++i) names += char(rule.name.GetBuffer()[i]);
    }
    return names;
}

// A contact's user information: a direct-connection block of dcLength bytes with the protocol
// version and the three dcinfo words in place, and its capabilities in TLV 0x0D.
TlvChain UserInfo(unsigned version, unsigned dc1, unsigned dc2, unsigned dc3, std::vector<CapabilityGuid> caps,
                  size_t dcLength = 37)
{
    std::vector<unsigned char> block(dcLength);
    // Writes a value with its high byte first: 9 in two bytes becomes 00 09. Bytes that fall past
    // the end of the block are dropped, which lets a caller ask for a block too short for its
    // fields.
    auto put = [&](size_t at, unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            if (at + size_t(i) < block.size()) block[at + size_t(i)] = (unsigned char)(value >> (8 * (bytes - 1 - i)));
    };
    // The version takes bytes 9 and 10 and the three words take bytes 23 to 34. With dcLength 34
    // the block ends at byte 33, so the last word lacks its final byte.
    put(9, version, 2);
    put(23, dc1, 4);
    put(27, dc2, 4);
    put(31, dc3, 4);
    TlvChain chain;
    chain.Add(Tlv(0x000C, (unsigned short)block.size(), block.data()));
    std::vector<unsigned char> all;
    for (const CapabilityGuid& guid : caps) all.insert(all.end(), guid.begin(), guid.end());
    // A contact without capabilities gets no TLV 0x0D at all, rather than an empty one.
    if (!all.empty()) chain.Add(Tlv(0x000D, (unsigned short)all.size(), all.data()));
    return chain;
}

} // namespace

// Of two names in one section the later counts, so "gamma" gives way to "delta". The nameless
// section leaves no gap in the table: the third section becomes table[1].
TEST(ClientRules, ReadsRulesLowerCasedSkippingCommentsAndNamelessRules)
{
    ClientIdTable table = Parse(L"; a comment\r\n\r\n[First]\r\nNAME=Alpha\r\nprotover=9\r\ndcinfo1=FFFFFF42\r\n"
                                L"dcinfo3=7b\r\npic=Alpha.PNG\r\nunknown=1\r\n[nameless]\r\nprotover=8\r\n"
                                L"[third]\r\nname=gamma\r\nname=delta\r\ncaps=!0946134e, 563fc809\r\n"
                                L"caps=09461349\r\nnocaps=abcd\r\n");
    ASSERT_EQ(Names(table), "alpha,delta");
    const ClientIdEntry& alpha = table[0];
    EXPECT_TRUE(alpha.hasProtocolVersion);
    EXPECT_EQ(alpha.protocolVersion, 9u);
    EXPECT_TRUE(alpha.hasDcInfo[0]);
    // The dcinfo values are read as hexadecimal, without a prefix: 7b is 0x7B.
    EXPECT_EQ(alpha.dcInfo[0], 0xFFFFFF42u);
    EXPECT_FALSE(alpha.hasDcInfo[1]);
    EXPECT_EQ(alpha.dcInfo[2], 0x7Bu);
    EXPECT_EQ(std::wstring(alpha.picture.GetBuffer()), L"alpha.png");
    // Parsing stores only the lower-cased file name of the picture; the index stays at -1.
    EXPECT_EQ(alpha.pictureIndex, -1);
    const ClientIdEntry& delta = table[1];
    // The "!" before the first item sets this for the whole rule, and the second caps line, which
    // has none, does not clear it.
    EXPECT_TRUE(delta.exactCapCount);
    ASSERT_EQ(delta.caps.size(), 3u);  // caps lines accumulate
    // Eight digits make four bytes to compare. The rest of the guid stays zero and does not count.
    EXPECT_EQ(delta.caps[0].length, 4);
    EXPECT_EQ(delta.caps[0].guid[0], 0x09);
    EXPECT_EQ(delta.caps[0].guid[3], 0x4E);
    EXPECT_EQ(delta.caps[0].guid[4], 0x00);
    EXPECT_EQ(delta.caps[1].guid[0], 0x56);
    ASSERT_EQ(delta.noCaps.size(), 1u);
    EXPECT_EQ(delta.noCaps[0].length, 2);
}

// Each case gives the expected names and the byte lengths of the first rule's caps. After a bare
// comma "0946134c" is read as "946134c", whose seven digits make three whole bytes. An item with a
// character that is no digit is left out, and the item after it is still read.
TEST(ClientRules, ListItemsAndLinesAtTheEdges)
{
    struct Case {
        const char* name;
        std::wstring text;
        std::string names;
        std::vector<int> capLengths;
    } cases[] = {
        // The item after a comma starts two characters on: a bare comma loses a digit.
        {"bare comma", L"[a]\r\nname=a\r\ncaps=0946134e,0946134c\r\n", "a", {4, 3}},
        // More than 32 digits: the bytes stop at 16 and so does the compared length.
        {"long item", L"[a]\r\nname=a\r\ncaps=" + std::wstring(40, L'1') + L"\r\n", "a", {16}},
        {"odd digits", L"[a]\r\nname=a\r\ncaps=abc\r\n", "a", {1}},
        {"not a digit", L"[a]\r\nname=a\r\ncaps=09zz, 0946\r\n", "a", {2}},
        // Text after the last CR LF is not read.
        {"last line cut", L"[a]\r\nname=a\r\ncaps=0946\r\n[b]\r\nname=b", "a", {2}},
        {"empty file", L"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientIdTable table = Parse(c.text);
        EXPECT_EQ(Names(table), c.names);
        std::vector<int> lengths;
        // The empty file gives no rule, so table[0] may be looked at only after this check.
        if (!table.empty())
            for (const CapPrefix& p : table[0].caps) lengths.push_back(p.length);
        EXPECT_EQ(lengths, c.capLengths);
    }
    EXPECT_TRUE(ParseClientRules(nullptr, 0).empty());
    // An odd last byte is dropped.
    std::vector<unsigned char> odd = File(L"[a]\r\nname=a\r\n");
    odd.push_back('x');
    EXPECT_EQ(Names(ParseClientRules(odd.data(), odd.size())), "a");
}

TEST(ClientRules, TheFirstRuleTheContactPassesNamesItsClient)
{
    CapabilityTable capabilities;
    ClientIdTable table = Parse(L"[exact]\r\nname=exact\r\ncaps=!0946134e\r\n"
                                L"[no typing]\r\nname=notyping\r\nprotover=9\r\nnocaps=563fc809\r\n"
                                L"[dc]\r\nname=dc\r\ndcinfo1=11223344\r\ndcinfo2=55667788\r\ndcinfo3=99aabbcc\r\n"
                                L"[any]\r\nname=any\r\nprotover=8\r\n"
                                L"[typing]\r\nname=typing\r\ncaps=563fc809, 0946134e\r\n");
    ASSERT_EQ(table.size(), 5u);
    struct Case {
        const char* name;
        TlvChain userInfo;
        // The index of the first rule that passes, or -1. With both capabilities the exact rule
        // fails, as it allows one only, the rules asking for a version or dcinfo words fail too,
        // and rule 4 is left. Version 9 with typing alone gives -1: rule 1 forbids typing and rule
        // 4 wants a second capability.
        int expected;
    } cases[] = {
        {"only the one capability", UserInfo(0, 0, 0, 0, {caUTF8support}), 0},
        {"one more than the exact list", UserInfo(0, 0, 0, 0, {caUTF8support, caTyping}), 4},
        {"version without typing", UserInfo(9, 0, 0, 0, {caRTFsupport}), 1},
        {"version with typing", UserInfo(9, 0, 0, 0, {caTyping}), -1},
        {"dcinfo words", UserInfo(7, 0x11223344, 0x55667788, 0x99AABBCC, {}), 2},
        {"one dcinfo word differs", UserInfo(7, 0x11223344, 0x55667788, 0x99AABBCD, {}), -1},
        // "dc" and "any" both pass: the earlier in the file wins.
        {"earlier rule wins", UserInfo(8, 0x11223344, 0x55667788, 0x99AABBCC, {}), 2},
        // A short direct-connection block identifies nobody, whatever the capabilities.
        {"short block", UserInfo(0, 0, 0, 0, {caUTF8support}, 34), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdentifyClient(table, capabilities, c.userInfo), c.expected);
    }
    // This capability alone would pass rule 0, but without TLV 0x0C no rule is tried with success.
    TlvChain withoutBlock;
    std::vector<unsigned char> caps(caUTF8support.begin(), caUTF8support.end());
    withoutBlock.Add(Tlv(0x000D, 16, caps.data()));
    EXPECT_EQ(IdentifyClient(table, capabilities, withoutBlock), -1);
    EXPECT_EQ(IdentifyClient(ClientIdTable(), capabilities, UserInfo(0, 0, 0, 0, {caUTF8support})), -1);
}

// A rules file damaged at random (bytes changed, bits flipped, bytes put in or taken out, a line end
// lost): every rule read is named and compares no more than a capability holds, and asking which
// client a contact runs never reads past what it sent.
TEST(ClientRules, SeededDamageGivesOnlyWellFormedRules)
{
    // The undamaged file already holds an item of 40 digits, so the limit of 16 bytes is under
    // test from the start, and its first rule fits the contact below.
    const std::vector<unsigned char> good =
        File(L"; clients\r\n[First]\r\nname=Alpha\r\nprotover=9\r\ndcinfo1=FFFFFF42\r\ndcinfo3=7b\r\npic=Alpha.PNG\r\n"
             L"[Second]\r\nname=Beta\r\ncaps=!0946134e, 563fc809, " + std::wstring(40, L'a') + L"\r\nnocaps=abcd\r\n"
             L"[Third]\r\nname=Gamma\r\ncaps=09461349\r\ndcinfo2=1\r\n");
    CapabilityTable capabilities;
    const TlvChain contact = UserInfo(9, 0xFFFFFF42, 1, 0x7B, {});
    // The fixed seed gives the same damage on each run of the same build, so the round number
    // printed by a failure leads back to its bytes.
    std::mt19937 random(4711);
    for (int round = 0; round < 4000; ++round) {
        std::vector<unsigned char> bytes = good;
        const int edits = 1 + int(random() % 6);
        // Erasing can leave nothing, and the loop must then stop: the next line would divide by a
        // size of zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 5) {
            case 0: bytes[at] = (unsigned char)random(); break;
            case 1: bytes[at] ^= (unsigned char)(1u << (random() % 8)); break;
            case 2: bytes.insert(bytes.begin() + long(at), size_t(1 + random() % 64), (unsigned char)random()); break;
            // Takes out 1 to 16 bytes. The end is held to the size, so that a cut near the end of
            // the file stays within it.
            case 3: bytes.erase(bytes.begin() + long(at), bytes.begin() + long(std::min(bytes.size(), at + 1 + random() % 16))); break;
            default: bytes[at] = (random() & 1) ? '\r' : '\n';
            }
        }
        const ClientIdTable table = ParseClientRules(bytes.data(), bytes.size());
        for (const ClientIdEntry& rule : table) {
            ASSERT_FALSE(rule.name.IsEmpty()) << "round " << round;
            for (const std::vector<CapPrefix>* prefixes : {&rule.caps, &rule.noCaps})
                for (const CapPrefix& prefix : *prefixes) {
                    ASSERT_GE(prefix.length, 0) << "round " << round;
                    // A capability has 16 bytes; a longer prefix would make the comparison run
                    // past it.
                    ASSERT_LE(prefix.length, 16) << "round " << round;
                }
        }
        const int found = IdentifyClient(table, capabilities, contact);
        // The size is cast to int so that -1 stays below it. Compared as unsigned, -1 would become
        // the largest value and fail.
        ASSERT_LT(found, int(table.size())) << "round " << round;
    }
}
