// Stored names whose bytes are no UTF-8, as a damaged or foreign file may hold them: each reads as
// replacement characters, which a save would write back as other bytes.
#pragma once

#include <string>
#include <vector>

namespace StoreTest {

struct NameThatIsNoUtf8 {
    const char* name;
    std::string bytes;
};

inline std::vector<NameThatIsNoUtf8> NamesThatAreNoUtf8()
{
    return {
        {"a lone continuation byte", "Po\xB1t"},
        {"a lead byte over the bytes after it", "K\xF3v2"},
        {"a lead byte at the end", "Port\xE2"},
    };
}

}  // namespace StoreTest
