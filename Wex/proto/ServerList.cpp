/*
 * Keeps the account's items in one vector. Look-ups by name, group, item id or contact turn a key
 * into a position through an index built on demand, then the position into a pointer into that
 * vector. The index counts as current while it holds as many keys as there are items, so a key
 * changed in place must be reported through Reindex, while removals drop the index whole. Pointers
 * handed out last only until the vector grows or shrinks. The same items are written to and read
 * back from a big-endian cache, and the free functions at the end work on single items and their
 * TLVs.
 */
#include "Wex/proto/ServerList.h"

#include "Wex/proto/WireText.h"
#include "ZELCommon/TextCut.h"

#include <algorithm>
#include <set>
#include <utility>

namespace Wex {

ServerListItem::ServerListItem(const ListItem& item, int contactId)
    : Name(item.name),
      GroupId(item.groupId),
      ItemId(item.itemId),
      ItemType(item.itemType),
      Attributes(item.attributes),
      ContactId(contactId)
{
}

// Only the five fields the network stores go out; contact id, status and the other local state
// stay behind.
ListItem ServerListItem::ToListItem() const
{
    ListItem item;
    item.name = Name;
    item.groupId = GroupId;
    item.itemId = ItemId;
    item.itemType = ItemType;
    item.attributes = Attributes;
    return item;
}

CZELString ServerListItem::Alias() const
{
    CZELString alias;
    // A TLV that is present wins even when its text comes out empty; the name stands in only when
    // the TLV is missing.
    return AliasOf(Attributes, alias) ? alias : Name;
}

// The index cannot be copied, so the copy starts with an unbuilt one.
ServerList::ServerList(const ServerList& other) : Items(other.Items) {}

ServerList::ServerList(ServerList&& other) : Items(std::move(other.Items))
{
    // The index of the list moved from would still describe items that have left it; Clear drops
    // it together with anything the move left behind.
    other.Clear();
}

ServerList& ServerList::operator=(const ServerList& other)
{
    if (this == &other) return *this;
    Items = other.Items;
    index.Forget();
    return *this;
}

ServerList& ServerList::operator=(ServerList&& other)
{
    if (this == &other) return *this;
    Items = std::move(other.Items);
    index.Forget();
    other.Clear();
    return *this;
}

void ServerList::Clear()
{
    Items.clear();
    index.Forget();
}

ServerListItem& ServerList::Append(const ServerListItem& item)
{
    Items.push_back(item);
    // The vector has already grown by one, so the index is extended only if it held exactly the
    // earlier items. An unbuilt or outdated one is left for the next look-up to rebuild.
    if (index.Holds(Items.size() - 1)) index.Add(Items.size() - 1, Items.back());
    return Items.back();
}

void ServerList::Reindex(const ServerListItem& item)
{
    // The position is computed from the item's address, so only an element of Items itself will
    // do; a copy of one is ignored.
    if (Items.empty() || &item < Items.data() || &item >= Items.data() + Items.size()) return;
    if (index.Holds(Items.size())) index.Update(size_t(&item - Items.data()), item);
}

void ServerList::RemoveAt(int at)
{
    // Needs 0 <= at < Count(), so a -1 from PositionOf has to be handled before calling.
    Items.erase(Items.begin() + at);
    // Every later item moved up one: indexed again when next looked up.
    index.Forget();
}

const ServerListIndex& ServerList::Index() const
{
    // Items appended or assigned past Append leave a count the index does not hold.
    if (!index.Holds(Items.size())) index.Build(Items);
    return index;
}

ServerListItem* ServerList::At(size_t position)
{
    // ServerListIndex::None is the largest size_t, so a failed look-up fails this test and becomes
    // null.
    return position < Items.size() ? &Items[position] : nullptr;
}

const ServerListItem* ServerList::At(size_t position) const
{
    return position < Items.size() ? &Items[position] : nullptr;
}

ServerListItem* ServerList::FindItemByContact(int contactId)
{
    if (contactId == 0) return nullptr;
    return At(Index().FirstOfContact(contactId));
}

ServerListItem* ServerList::FindBuddy(const CZELString& uin)
{
    return FindItem(ItemBuddy, uin);
}

ServerListItem* ServerList::FindPrivacySettingsItem()
{
    // Once per roster or privacy change: a walk is cheap enough.
    for (ServerListItem& item : Items)
        if (item.ItemType == ItemPrivacySettings) return &item;
    return nullptr;
}

ServerListItem* ServerList::FindItem(unsigned short type, const CZELString& name)
{
    return At(Index().FirstNamed(type, name));
}

ServerListItem* ServerList::FindGroup(unsigned short groupId)
{
    return At(Index().FirstGroup(groupId));
}

ServerListItem* ServerList::FindByItemId(unsigned short itemId, unsigned short type)
{
    return At(Index().FirstOfItemId(itemId, type));
}

int ServerList::PositionOf(unsigned short type, unsigned short groupId, unsigned short itemId) const
{
    const size_t at = Index().FirstOfItemIdInGroup(itemId, type, groupId);
    return at == ServerListIndex::None ? -1 : int(at);
}

bool ServerList::IsItemIdUsed(unsigned short id) const
{
    // A group takes up two numbers, its group id and its item id. The group id of any other item
    // merely refers to a group and does not count.
    for (const ServerListItem& item : Items)
        if ((item.ItemType == ItemGroup && item.GroupId == id) || item.ItemId == id) return true;
    return false;
}

unsigned short ServerList::NewItemId(const ItemIdSet& alsoTaken) const
{
    // One pass over the list instead of one per candidate.
    ItemIdSet used = alsoTaken;
    for (const ServerListItem& item : Items) {
        used.set(item.ItemId);
        if (item.ItemType == ItemGroup) used.set(item.GroupId);
    }
    // With 1024 and 1025 used in the list and 1026 in alsoTaken, the result is 1027. Ids below
    // 1024 are never handed out, which leaves 0 free to mean failure.
    for (size_t id = FirstNewItemId; id < used.size(); ++id)
        if (!used.test(id)) return (unsigned short)id;
    return 0;
}

PrivacyMembership ServerList::GetPrivacyMembership(const CZELString& uin) const
{
    // Asked of every message's sender: three look-ups rather than a walk of the list.
    const ServerListIndex& found = Index();
    PrivacyMembership flags;
    flags.visible = found.FirstNamed(ItemVisible, uin) != ServerListIndex::None;
    flags.invisible = found.FirstNamed(ItemInvisible, uin) != ServerListIndex::None;
    flags.ignore = found.FirstNamed(ItemIgnore, uin) != ServerListIndex::None;
    return flags;
}

size_t ServerList::CacheBytesOf(const ListItem& item)
{
    // The 10 is five u16 fields of SaveCache: name length, group id, item id, type and attributes
    // length.
    return 10 + NarrowBytes(item.name, CodePageUtf8).size() + item.attributes.TotalSize();
}

Bytes ServerList::SaveCache() const
{
    const size_t count = std::min(Items.size(), size_t(MaxItems));
    Bytes out;
    out.push_back(0);
    out.push_back((unsigned char)(count >> 8));
    out.push_back((unsigned char)count);
    auto put16 = [&out](size_t value) {
        out.push_back((unsigned char)(value >> 8));
        out.push_back((unsigned char)value);
    };
    for (size_t i = 0; i < count; ++i) {
        const ServerListItem& item = Items[i];
        Bytes name = NarrowBytes(item.Name, CodePageUtf8);
        // The length is a u16: 65,537 bytes would be recorded as 1 and every later field misread.
        // An oversized name or attribute block is therefore stored as empty, and the item keeps
        // its ids.
        if (name.size() > 0xFFFF) name.clear();
        Bytes attributes = item.Attributes.Serialize();
        if (attributes.size() > 0xFFFF) attributes.clear();
        put16(name.size());
        out.insert(out.end(), name.begin(), name.end());
        put16(item.GroupId);
        put16(item.ItemId);
        put16(item.ItemType);
        put16(attributes.size());
        out.insert(out.end(), attributes.begin(), attributes.end());
    }
    return out;
}

void ServerList::LoadCache(const unsigned char* bytes, size_t size)
{
    Clear();
    ByteReader reader(bytes, size);
    reader.U8();
    const unsigned count = reader.U16();
    for (unsigned i = 0; i < count; ++i) {
        ServerListItem item;
        item.Name = ReadStr16(reader, CodePageUtf8);
        item.GroupId = reader.U16();
        item.ItemId = reader.U16();
        item.ItemType = reader.U16();
        const size_t length = reader.U16();
        const unsigned char* attributes = reader.Bytes(length);
        // Checked before the attributes are parsed and the item is added, so an item cut off by
        // the end of the cache is dropped whole and the count cannot bring in items that are not
        // there.
        if (reader.Failed()) break;
        item.Attributes.Parse(attributes, length);
        Items.push_back(item);
    }
}

bool IsScreenName(const ServerListItem& item)
{
    const wchar_t* name = item.Name.GetBuffer();
    // An empty name counts as a screen name; "12345" does not, and neither does "1abc", since only
    // the first character is looked at.
    return item.Name.IsEmpty() || !name || name[0] < L'0' || name[0] > L'9';
}

unsigned short GetDcProtocolVersion(const ServerListItem& item)
{
    const Tlv* block = item.UserInfo.Find(TlvDirectConnection);
    // 9 bytes skipped plus the 2 of the version make 11, the shortest block that can be read.
    if (!block || block->GetLength() < 11) return 0;
    ByteReader reader = block->Reader();
    reader.Skip(9);
    return reader.U16();
}

bool ReplaceTlv(TlvChain& chain, const Tlv& item)
{
    const int index = chain.IndexOf(item.GetType());
    if (index < 0) {
        chain.Add(item);
        return true;
    }
    const Tlv& old = chain[index];
    // An unchanged value reports false, so a caller can tell a real change from a repeat. The
    // lengths are compared first, which keeps std::equal within the old value.
    const bool same = old.GetLength() == item.GetLength() &&
                      (item.GetLength() == 0 || std::equal(item.GetValue(), item.GetValue() + item.GetLength(), old.GetValue()));
    if (same) return false;
    // Rebuilt in order, so the item keeps its place.
    TlvChain rebuilt;
    for (int i = 0; i < chain.GetCount(); ++i) rebuilt.Add(i == index ? item : chain[i]);
    chain = rebuilt;
    return true;
}

bool AliasOf(const TlvChain& attributes, CZELString& out)
{
    const Tlv* alias = attributes.Find(TlvAlias);
    // out is left untouched here, so the caller's earlier text survives.
    if (!alias) return false;
    out = ShownName(Widen(alias->GetValue(), alias->GetLength(), CodePageUtf8), ServerListItem::MaxAliasUnits);
    return true;
}

CZELString GroupName(const CZELString& name)
{
    return ShownName(name, ServerListItem::MaxAliasUnits);
}

Tlv AliasTlv(const CZELString& alias)
{
    Bytes bytes = NarrowBytes(alias, CodePageUtf8);
    // Emptied rather than cut, since a cut at a byte count could split a UTF-8 character.
    if (bytes.size() > Tlv::MaxLength) bytes.clear();
    return Tlv(TlvAlias, (unsigned short)bytes.size(), bytes.data());
}

} // namespace Wex
