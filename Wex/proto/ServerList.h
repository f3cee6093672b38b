// The account's copy of the server-side list: every item as the network stores it (name, group id,
// item id, type and its own TLVs), with what the account keeps beside it (the contact or group of
// the contact list it stands for, the contact's status and last user information, typing and
// authorisation state). Host commands name contact ids and network events name UINs; they meet
// here. Pure code: the account fills it from the roster and from its cache, and mirrors it into the
// contact list.
#pragma once

#include "Wex/proto/ListCommands.h"
#include "Wex/proto/ServerListIndex.h"
#include "Wex/proto/Tlv.h"

#include "ZELCommon/ZELString.h"

#include <bitset>
#include <vector>

namespace Wex {

enum ListItemType : unsigned short {
    ItemBuddy = 0,
    ItemGroup = 1,
    ItemVisible = 2,
    ItemInvisible = 3,
    ItemPrivacySettings = 4,
    ItemIgnore = 14,
};

// TLVs of the items the account reads or writes.
enum : unsigned short {
    TlvAlias = 0x0131,        // the contact's alias, UTF-8
    TlvAwaitingAuth = 0x0066, // empty: the contact has not yet granted authorisation
    TlvPrivacyMode = 0x00CA,  // privacy-settings item: 1 byte, the privacy status
    TlvPrivacyMask = 0x00CB,  // privacy-settings item: 4 bytes, all bits set
    TlvDirectConnection = 0x000C,
};

struct ServerListItem {
    explicit ServerListItem(int contactId = 0) : ContactId(contactId) {}
    explicit ServerListItem(const ListItem& item, int contactId = 0);

    CZELString Name;
    unsigned short GroupId = 0;
    unsigned short ItemId = 0;
    unsigned short ItemType = 0;
    TlvChain Attributes;
    int ContactId = 0;
    int Status = 0;
    TlvChain UserInfo;
    unsigned char AuthRequestPending = 0;
    unsigned LastTypingSent = 0;
    unsigned char IsTyping = 0;
    unsigned char HasXStatus = 0;

    // The item as the edits send it.
    ListItem ToListItem() const;
    // TLV 0x0131 as text, or the name when it has none.
    CZELString Alias() const;
    // What is kept of an alias or a group's name, in UTF-16 units: a server's item may spend a whole
    // frame on one, and it becomes a name of the contact list and its file.
    enum : unsigned { MaxAliasUnits = 1024 };
};

// Visible, invisible and ignore-list membership of one UIN.
struct PrivacyMembership {
    bool visible = false;
    bool invisible = false;
    bool ignore = false;

    bool operator==(const PrivacyMembership& other) const
    {
        return visible == other.visible && invisible == other.invisible && ignore == other.ignore;
    }
};

// Look-ups go through an index of the items' names, types, group, item and contact ids. Items are
// added by Append and removed by RemoveAt, Clear or LoadCache; whoever changes one of those keys of
// an item in place calls Reindex for it. Other fields may change freely.
class ServerList {
public:
    enum : unsigned short { FirstNewItemId = 1024 };
    // The most items the list keeps: what its cache can record, and far more than a server's list
    // holds. A server's frames past it are not taken.
    enum : unsigned { MaxItems = 0xFFFF };
    // The most bytes the cache records of the items a server's frames bring (CacheBytesOf): far
    // more than a server's list fills, yet a bound on frames that each spend 64 KB on one item.
    enum : unsigned { MaxBytes = 2u << 20 };
    // The bytes the cache records of an item: its name in UTF-8, its ids and type, its attributes.
    static size_t CacheBytesOf(const ListItem& item);

    std::vector<ServerListItem> Items;

    // A copy's items are indexed again when it is first looked up; a list moved from is left empty.
    ServerList() {}
    ServerList(const ServerList& other);
    ServerList(ServerList&& other);
    ServerList& operator=(const ServerList& other);
    ServerList& operator=(ServerList&& other);

    int Count() const { return int(Items.size()); }
    void Clear();
    ServerListItem& Append(const ServerListItem& item);
    // After item's name, type, group id, item id or contact id changed in place.
    void Reindex(const ServerListItem& item);

    // The first item whose ContactId is contactId (never 0), a buddy named uin, the privacy-settings
    // item; null when there is none.
    ServerListItem* FindItemByContact(int contactId);
    ServerListItem* FindBuddy(const CZELString& uin);
    ServerListItem* FindPrivacySettingsItem();
    // The first item of the type with the name; the first group item with the group id; the first
    // item of the item id that is not a group.
    ServerListItem* FindItem(unsigned short type, const CZELString& name);
    ServerListItem* FindGroup(unsigned short groupId);
    ServerListItem* FindByItemId(unsigned short itemId, unsigned short type);
    // The position of the item of the type with the item id in the group (the item a list edit's
    // acknowledgement names); -1 when there is none.
    int PositionOf(unsigned short type, unsigned short groupId, unsigned short itemId) const;

    // A group uses its group id, every item its item id.
    bool IsItemIdUsed(unsigned short id) const;
    // One bit per id: ids taken outside the list (handed to a server that has not said they are free).
    typedef std::bitset<0x10000> ItemIdSet;
    // The smallest id from 1024 up that no item uses and alsoTaken does not hold, for new groups and
    // items alike; 0 when every one is taken.
    unsigned short NewItemId(const ItemIdSet& alsoTaken = ItemIdSet()) const;

    PrivacyMembership GetPrivacyMembership(const CZELString& uin) const;

    // Removes the item at that position.
    void RemoveAt(int at);

    // The cache of the list: u8 0, u16 count, then per item the name as a str16 in UTF-8, group id,
    // item id, type and the TLVs behind their u16 length; big-endian. Only the first 65,535 items
    // fit its count.
    Bytes SaveCache() const;
    // Replaces the list with the items of a cache; a cache that ends early gives the items that fit.
    void LoadCache(const unsigned char* bytes, size_t size);

private:
    // The index of the items, built when it is first needed.
    const ServerListIndex& Index() const;
    ServerListItem* At(size_t position);
    const ServerListItem* At(size_t position) const;

    mutable ServerListIndex index;
};

// True when the name does not begin with a decimal digit (a screen name, not a number).
bool IsScreenName(const ServerListItem& item);
// The protocol version of the contact's direct connection: the u16 at offset 9 of TLV 0x000C of its
// user information; 0 without one long enough to hold it.
unsigned short GetDcProtocolVersion(const ServerListItem& item);

// Replaces the first TLV of its type in chain, or appends it; true when the chain changed.
bool ReplaceTlv(TlvChain& chain, const Tlv& item);
// The text of TLV 0x0131 of an item's TLVs, UTF-8, as ShownName keeps it; false without one.
bool AliasOf(const TlvChain& attributes, CZELString& out);
// TLV 0x0131 holding alias in UTF-8 (empty when it does not fit).
Tlv AliasTlv(const CZELString& alias);
// A group's name as the list keeps it, whether a server's list gave it or the user typed it: the
// merge finds the group again by it at the next sign-on.
CZELString GroupName(const CZELString& name);

} // namespace Wex
