// SHA-256 on the processor's SHA instructions, where it has them. The system's primitive is a plain
// loop on some systems (about 270 MB/s): the instructions hash a package several times faster, so
// a download's digest no longer takes longer than receiving it.
#pragma once

#include <cstddef>
#include <cstdint>

class CProcessorSha256 {
public:
    // Whether this processor has the instructions (and the vector ones they are used with).
    static bool Available();

    CProcessorSha256();
    void Add(const void* bytes, size_t length);
    // The digest of everything added; nothing may be added after it.
    void Finish(unsigned char digest[32]);

private:
    uint32_t state[8];
    unsigned char pending[64];
    size_t pendingBytes = 0;
    uint64_t totalBytes = 0;
};
