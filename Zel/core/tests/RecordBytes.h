// Builders of the stored files' value records as bytes, for the tests that write such files by hand
// (the settings file, the contact-list file) and damage them.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace RecordBytes {

typedef std::vector<unsigned char> Bytes;

inline Bytes Ascii(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes Utf8(const std::wstring& text)
{
    Bytes out;
    if (text.empty()) return out;
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    out.resize(size_t(n));
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), reinterpret_cast<char*>(out.data()), n, nullptr, nullptr);
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

inline Bytes LE32(unsigned n)
{
    return {(unsigned char)n, (unsigned char)(n >> 8), (unsigned char)(n >> 16), (unsigned char)(n >> 24)};
}

// One value record: [name length][UTF-8 name][32-bit little-endian data length][data].
inline Bytes Form(const Bytes& name, const Bytes& data)
{
    return Concat({{(unsigned char)name.size()}, name, LE32(unsigned(data.size())), data});
}

inline Bytes Form(const std::string& name, const Bytes& data)
{
    return Form(Ascii(name), data);
}

// A record whose data is text.
inline Bytes Prop(const std::string& name, const std::string& value)
{
    return Form(name, Ascii(value));
}

// A data length for the 32-bit field at `at` of good that ends its record where no whole records begin
// again up to the end: length moved on a byte at a time until it does. A length that ends a record at
// any record's boundary, with a second damage hiding the records between in a value's bytes, leaves
// nothing that tells them from such bytes; damage that is seen is what a reader can mend.
inline unsigned OffEveryBoundary(const Bytes& good, size_t at, unsigned length)
{
    const auto wholeFrom = [&](size_t from) {
        while (from < good.size()) {
            const size_t name = good[from];
            if (good.size() - from < 5 + name) return false;
            const size_t field = from + 1 + name;
            const size_t data = good[field] | good[field + 1] << 8 | good[field + 2] << 16 | size_t(good[field + 3]) << 24;
            if (good.size() - field - 4 < data) return false;
            from = field + 4 + data;
        }
        return true;
    };
    while (at + 4 + length <= good.size() && wholeFrom(at + 4 + length)) ++length;
    return length;
}

// How many edits a seeded round makes, of which kinds, and whether the records it left alone must
// still read: two damages in one record cost no more than one, while after several only bounds are
// asked.
struct DamageMode {
    const char* name;
    int edits;  // 0: two to four
    bool lengthsOnly;
    bool othersRead;
};

constexpr DamageMode kDamageModes[] = {
    {"one edit", 1, false, true},
    {"two lengths", 2, true, true},
    {"two edits", 2, false, true},
    {"several edits", 0, false, false},
};

// The bytes that differ, as "offset:old>new", for a failure's message.
inline std::string Changes(const Bytes& good, const Bytes& damaged)
{
    std::string out = "size " + std::to_string(damaged.size()) + " of " + std::to_string(good.size());
    char item[32];
    for (size_t i = 0; i < std::min(good.size(), damaged.size()); ++i) {
        if (good[i] != damaged[i]) {
            snprintf(item, sizeof item, " %zu:%02X>%02X", i, good[i], damaged[i]);
            out += item;
        }
    }
    return out;
}

// A byte of a stored form changed by damage: what it was, and what it became.
struct ByteChange {
    size_t at;
    unsigned char was, now;
};

// Makes each change, having checked that its byte is what the change expects: a fixture that moved
// would otherwise have other bytes damaged than a case names.
inline ::testing::AssertionResult Damage(Bytes& bytes, const std::vector<ByteChange>& changes)
{
    for (const ByteChange& change : changes) {
        if (change.at >= bytes.size() || bytes[change.at] != change.was)
            return ::testing::AssertionFailure() << "the byte at " << change.at << " is not the one to change";
        bytes[change.at] = change.now;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace RecordBytes
