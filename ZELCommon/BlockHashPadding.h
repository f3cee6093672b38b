// The closing MD5 and SHA-1 share (RFC 1321 section 3, FIPS 180-1 section 4): the input's whole
// 64-byte blocks, then the rest, a one bit, zeros to 56 bytes mod 64 and the bit count as a 64-bit
// number, in the hash's own byte order. One or two closing blocks.
#pragma once

#include <cstring>

enum class BitCountOrder { LittleEndian, BigEndian };

// transform(block) is called once per 64-byte block, in order. bytes may be null only when length is 0.
template <typename Transform>
void HashPaddedBlocks(const unsigned char* bytes, unsigned length, BitCountOrder order, Transform transform)
{
    unsigned done = 0;
    for (; length - done >= 64; done += 64) transform(bytes + done);

    unsigned char tail[128] = {};
    const unsigned rest = length - done;
    if (rest) std::memcpy(tail, bytes + done, rest);
    tail[rest] = 0x80;
    const unsigned tailSize = rest < 56 ? 64 : 128;
    const unsigned long long bits = (unsigned long long)length * 8;
    for (int i = 0; i < 8; ++i) {
        const unsigned char byte = (unsigned char)(bits >> (8 * i));
        if (order == BitCountOrder::LittleEndian) tail[tailSize - 8 + i] = byte;
        else tail[tailSize - 1 - i] = byte;
    }
    transform(tail);
    if (tailSize == 128) transform(tail + 64);
}
