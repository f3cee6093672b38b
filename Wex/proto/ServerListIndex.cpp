/*
 * Maps each look-up key to a sorted list of the positions that hold it, so the front of the list
 * answers a "first item" query. Beside the maps, keys remembers what each position was filed
 * under; Update needs that to find the old entries after the item itself has changed. Build files
 * everything, Add extends the end and Update moves single keys. A call that does not fit the
 * current state forgets the index, and the owner rebuilds it before the next look-up.
 */
#include "Wex/proto/ServerListIndex.h"

#include "Wex/proto/ServerList.h"
#include "Wex/proto/WireText.h"

#include <algorithm>

namespace Wex {

namespace {

typedef std::vector<unsigned> Positions;

void Place(Positions& positions, unsigned position)
{
    // Items are appended at the end, so the new position is nearly always the last.
    if (positions.empty() || positions.back() < position) {
        positions.push_back(position);
        return;
    }
    auto at = std::lower_bound(positions.begin(), positions.end(), position);
    // A position already present is not added twice, so a single Take removes it fully.
    if (at == positions.end() || *at != position) positions.insert(at, position);
}

template <typename Map, typename Key> void Take(Map& map, const Key& key, unsigned position)
{
    auto found = map.find(key);
    if (found == map.end()) return;
    Positions& positions = found->second;
    auto at = std::lower_bound(positions.begin(), positions.end(), position);
    if (at != positions.end() && *at == position) positions.erase(at);
    // Keys without positions are dropped, so names and ids no longer in use do not pile up in the
    // map.
    if (positions.empty()) map.erase(found);
}

template <typename Map, typename Key> size_t FirstOf(const Map& map, const Key& key)
{
    auto found = map.find(key);
    return found == map.end() || found->second.empty() ? ServerListIndex::None : size_t(found->second.front());
}

unsigned ItemIdKey(unsigned short type, unsigned short itemId)
{
    // The type fills the upper 16 bits, so equal item ids of different types stay apart: type 14
    // with item id 1024 gives 0x000E0400.
    return unsigned(type) << 16 | itemId;
}

}  // namespace

CZELString ServerListIndex::NameKeyOf(unsigned short type, const CZELString& name)
{
    // Used both for filing and for asking, so the two spellings meet. Letter case is left in the
    // key, because NameKeyLess ignores it when comparing.
    return type == ItemGroup ? name : WithoutSpaces(name);
}

ServerListIndex::Keys ServerListIndex::KeysOf(const ServerListItem& item)
{
    Keys out;
    out.name = NameKeyOf(item.ItemType, item.Name);
    out.groupId = item.GroupId;
    out.itemId = item.ItemId;
    out.type = item.ItemType;
    out.contactId = item.ContactId;
    return out;
}

void ServerListIndex::Build(const std::vector<ServerListItem>& items)
{
    Forget();
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        keys.push_back(KeysOf(items[i]));
        Insert(i, keys.back());
    }
    // Set last, so Holds stays false until every item is filed.
    built = true;
}

void ServerListIndex::Forget()
{
    byName.clear();
    byGroup.clear();
    byItemId.clear();
    byContact.clear();
    keys.clear();
    built = false;
}

void ServerListIndex::Add(size_t position, const ServerListItem& item)
{
    // Only the next free position can be appended; after a gap or a repeat, keys would no longer
    // line up with the items.
    if (!built || position != keys.size()) {
        Forget();
        return;
    }
    keys.push_back(KeysOf(item));
    Insert(position, keys.back());
}

void ServerListIndex::Update(size_t position, const ServerListItem& item)
{
    if (!built || position >= keys.size()) {
        Forget();
        return;
    }
    // Only the keys that changed move: a key many items share (a name or an item id a server's list
    // repeats) holds all their positions, and taking it and placing it back shifted them all, for
    // each of the items a merge changes in place.
    const Keys now = KeysOf(item);
    Keys& was = keys[position];
    const unsigned at = unsigned(position);
    const NameKey oldName(was.type, was.name), newName(now.type, now.name);
    // Neither key less than the other means they are equal to the map, so a change from "alice" to
    // "ALICE" moves nothing.
    if (NameKeyLess()(oldName, newName) || NameKeyLess()(newName, oldName)) {
        Take(byName, oldName, at);
        Place(byName[newName], at);
    }
    const bool wasGroup = was.type == ItemGroup, isGroup = now.type == ItemGroup;
    if (wasGroup != isGroup || was.groupId != now.groupId) {
        // A buddy moved from group 5 to group 9 touches no map here, as only group items are filed
        // by group id. An item that becomes or stops being a group is placed or taken on one side
        // only.
        if (wasGroup) Take(byGroup, unsigned(was.groupId), at);
        if (isGroup) Place(byGroup[now.groupId], at);
    }
    if (ItemIdKey(was.type, was.itemId) != ItemIdKey(now.type, now.itemId)) {
        Take(byItemId, ItemIdKey(was.type, was.itemId), at);
        Place(byItemId[ItemIdKey(now.type, now.itemId)], at);
    }
    if (was.contactId != now.contactId) {
        if (was.contactId != 0) Take(byContact, was.contactId, at);
        if (now.contactId != 0) Place(byContact[now.contactId], at);
    }
    // Comes after the moves, which still read the old keys. It is needed even when no map changed,
    // because FirstOfItemIdInGroup reads the group id from keys.
    was = now;
}

void ServerListIndex::Insert(size_t position, const Keys& key)
{
    const unsigned at = unsigned(position);
    Place(byName[NameKey(key.type, key.name)], at);
    if (key.type == ItemGroup) Place(byGroup[key.groupId], at);
    Place(byItemId[ItemIdKey(key.type, key.itemId)], at);
    if (key.contactId != 0) Place(byContact[key.contactId], at);
}

size_t ServerListIndex::FirstNamed(unsigned short type, const CZELString& name) const
{
    return FirstOf(byName, NameKey(type, NameKeyOf(type, name)));
}

size_t ServerListIndex::FirstGroup(unsigned short groupId) const
{
    return FirstOf(byGroup, unsigned(groupId));
}

size_t ServerListIndex::FirstOfItemId(unsigned short itemId, unsigned short type) const
{
    return FirstOf(byItemId, ItemIdKey(type, itemId));
}

size_t ServerListIndex::FirstOfItemIdInGroup(unsigned short itemId, unsigned short type, unsigned short groupId) const
{
    auto found = byItemId.find(ItemIdKey(type, itemId));
    if (found == byItemId.end()) return None;
    // If positions 4 and 9 share the item id and type but lie in groups 10 and 20, asking for
    // group 20 passes over 4 and returns 9.
    for (unsigned at : found->second)
        if (keys[at].groupId == groupId) return at;
    return None;
}

size_t ServerListIndex::FirstOfContact(int contactId) const
{
    return contactId == 0 ? None : FirstOf(byContact, contactId);
}

}  // namespace Wex
