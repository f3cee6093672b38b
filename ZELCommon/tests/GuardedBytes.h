// A copy of bytes that ends where an inaccessible page begins: reading one byte past the end
// crashes the test at once. For the tests that feed a codec hostile input. Header only, for any
// test program.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

namespace TestSupport {

class GuardedBytes {
public:
    GuardedBytes() = default;
    explicit GuardedBytes(const std::vector<unsigned char>& bytes) { Assign(bytes.data(), bytes.size()); }
    GuardedBytes(const unsigned char* bytes, size_t size) { Assign(bytes, size); }
    ~GuardedBytes() { Release(); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    // The copy made anew, in the same pages while they hold it: a test that feeds many inputs
    // keeps one, as allocating and protecting pages for each costs more than parsing it.
    void Assign(const std::vector<unsigned char>& bytes) { Assign(bytes.data(), bytes.size()); }
    void Assign(const unsigned char* bytes, size_t size)
    {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        const size_t page = system.dwPageSize;
        const size_t pages = (size + page - 1) / page;
        if (!block || pages > usablePages) {
            Release();
            block = static_cast<unsigned char*>(
                VirtualAlloc(nullptr, (pages + 1) * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
            if (!block) return;
            DWORD old = 0;
            VirtualProtect(block + pages * page, page, PAGE_NOACCESS, &old);
            usablePages = pages;
            guard = block + pages * page;
        }
        length = size;
        start = guard - size;
        if (size) memcpy(start, bytes, size);
    }

    const unsigned char* data() const { return start; }
    size_t size() const { return length; }

private:
    void Release()
    {
        if (block) VirtualFree(block, 0, MEM_RELEASE);
        block = start = guard = nullptr;
        usablePages = length = 0;
    }

    unsigned char* block = nullptr;
    unsigned char* guard = nullptr;  // the inaccessible page
    unsigned char* start = nullptr;
    size_t usablePages = 0;
    size_t length = 0;
};

}  // namespace TestSupport
