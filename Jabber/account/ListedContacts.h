// ListedContacts: the contacts the list holds for an account when its roster comes, by "Account
// name" as the list compares names, for the merge to take each of them once. They lie in one array
// in the list's order, their folded names one after another in one block, chained by name through
// an open table: a roster of thousands makes no heap block per contact, and a lookup reads a slot
// and an entry rather than a bucket, a node and the node's key.
#pragma once

#include "ZELCommon/OpenHashTable.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CZELString;

class ListedContacts {
public:
    struct Contact {
        int groupId;
        int contactId;
        // Its "Subscription" byte, read with its name while its item is at hand, when it has one.
        bool subscriptionListed;
        char subscription;
    };

    ListedContacts();

    // Adds a listed contact under name; a name may stand for several contacts.
    void Add(const CZELString& name, const Contact& contact);
    // The contact of that name (ignoring case as the list does) to keep: the last of them listed in
    // groupId, else the first of them; taken, it is not offered again. Null when none is left.
    const Contact* Take(const wchar_t* name, size_t units, int groupId);
    // Each contact nobody took, in the list's order.
    template <typename Visit> void ForEachLeft(Visit visit) const
    {
        for (const Entry& entry : entries)
            if (!entry.taken) visit(entry.contact);
    }

private:
    struct Entry {
        size_t keyAt;  // in keys
        size_t keyUnits;
        Contact contact;
        int next;  // the next entry of the same name, -1 none
        bool taken;
    };
    struct Chain {
        int first;
        int last;
    };

    uint64_t HashOf(const wchar_t* folded, size_t units) const;
    // The chain of the folded name, whose HashOf is hash; null when none.
    Chain* FindChain(uint64_t hash, const wchar_t* folded, size_t units);

    std::vector<Entry> entries;
    std::wstring keys;
    std::wstring folded;  // the name Take folds, kept from one call to the next
    OpenHashTable<Chain> byName;
    const uint64_t seed;
};
