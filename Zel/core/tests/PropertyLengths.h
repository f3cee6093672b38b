// A table's check that the texts a peer sent were kept to their bounds: each row names an item of
// the contact list, one of its text properties and the length, in UTF-16 units, it must have.
#pragma once

#include "Zel/core/contactlist/ContactListData.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>

namespace ContactListTest {

struct PropertyLength {
    const char* name;
    int item;
    const wchar_t* key;
    size_t length;
};

inline void ExpectPropertyLengths(IContactListData& list, std::initializer_list<PropertyLength> rows)
{
    for (const PropertyLength& row : rows) {
        SCOPED_TRACE(row.name);
        CZELString value;
        list.GetPropertyString(row.item, CZELString(row.key), value);
        EXPECT_EQ(size_t(value.GetLength()), row.length);
    }
}

}  // namespace ContactListTest
