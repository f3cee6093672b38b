// Where the items of the account's copy of the server-side list sit, by what they are looked up
// by: (type, name), a group's group id, (type, item id) and the contact id. Each key keeps every
// position holding it in ascending order, so its first is the item a walk of the list would find
// first. Names compare as CZELString compares them, without regard to letter case; the names of
// people (every item but a group) are held without their spaces, so that they match as the network
// names them (normalised): a server keeps a name as it was added, which may be spelled out ("Alice
// Smith").
//
// The index never sees the items change: it is built from them, told of each item appended at the
// end and of each item whose keys changed in place, and forgotten when items are removed. A list of
// tens of thousands of items is then looked up in logarithmic time rather than by a walk of it,
// which made a sign-on's cost grow with the square of the roster's size.
#pragma once

#include "ZELCommon/ZELString.h"

#include <cstddef>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Wex {

struct ServerListItem;

class ServerListIndex {
public:
    static const size_t None = size_t(-1);

    ServerListIndex() {}
    ServerListIndex(const ServerListIndex&) = delete;
    ServerListIndex& operator=(const ServerListIndex&) = delete;

    // True when the index is built and holds count positions.
    bool Holds(size_t count) const { return built && keys.size() == count; }
    void Build(const std::vector<ServerListItem>& items);
    void Forget();

    // The item at position, which is the next one (the count held so far).
    void Add(size_t position, const ServerListItem& item);
    // The keys of the item at position changed.
    void Update(size_t position, const ServerListItem& item);

    // The first position holding the key, None when none does (a person's name asked for in any
    // spelling). A contact id of 0 is never held.
    size_t FirstNamed(unsigned short type, const CZELString& name) const;
    size_t FirstGroup(unsigned short groupId) const;
    size_t FirstOfItemId(unsigned short itemId, unsigned short type) const;
    // The first position of the item id and type in the group: an item id names an item within its
    // group, and two groups may each hold one of the same id.
    size_t FirstOfItemIdInGroup(unsigned short itemId, unsigned short type, unsigned short groupId) const;
    size_t FirstOfContact(int contactId) const;

private:
    struct Keys {
        CZELString name;
        unsigned short groupId = 0;
        unsigned short itemId = 0;
        unsigned short type = 0;
        int contactId = 0;
    };
    typedef std::pair<unsigned short, CZELString> NameKey;
    struct NameKeyLess {
        bool operator()(const NameKey& a, const NameKey& b) const
        {
            if (a.first != b.first) return a.first < b.first;
            return a.second.Compare(b.second) < 0;
        }
    };
    // Ascending; nearly always one.
    typedef std::vector<unsigned> Positions;

    static Keys KeysOf(const ServerListItem& item);
    static CZELString NameKeyOf(unsigned short type, const CZELString& name);
    void Insert(size_t position, const Keys& keys);

    std::map<NameKey, Positions, NameKeyLess> byName;
    std::unordered_map<unsigned, Positions> byGroup;     // group items only
    std::unordered_map<unsigned, Positions> byItemId;    // type << 16 | item id
    std::unordered_map<int, Positions> byContact;        // never 0
    std::vector<Keys> keys;                              // what each position is held under
    bool built = false;
};

}  // namespace Wex
