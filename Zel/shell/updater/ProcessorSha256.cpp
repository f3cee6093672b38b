/*
 * Computes SHA-256 with the processor's SHA instructions. Add keeps a partial block in pending and
 * passes whole 64-byte blocks to CompressBlocks, which updates state; Finish feeds the padding
 * through Add and writes state out. Available must be asked first, as Add runs the instructions
 * without testing for them. On a build for another processor family Available gives false and Add
 * takes nothing.
 */
#include "Zel/shell/updater/ProcessorSha256.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZEL_X86_SHA 1
#endif

namespace {

const uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#ifdef ZEL_X86_SHA
// Aligned because the rounds read four at a time with a load that requires 16-byte alignment.
alignas(16) const uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Hashes whole 64-byte blocks into state. The instructions keep the eight words as ABEF and CDGH.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressBlocks(uint32_t state[8], const unsigned char* data,
                                                                   size_t blocks)
{
    // Reverses the bytes in each 32-bit word, since SHA-256 reads words big-endian: bytes 01 02 03
    // 04 load as 0x04030201 and become 0x01020304.
    const __m128i bigEndianWords = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The names list the lanes from highest to lowest: A is loaded into the lowest lane, so the
    // first four words are dcba.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i words[4];
        for (int i = 0; i < 4; ++i)
            words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                                        bigEndianWords);
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            const __m128i sum = _mm_add_epi32(
                words[group & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
            // Two rounds turn the old ABEF into the new CDGH, so only the new ABEF is computed,
            // here into cdgh. The second call swaps the roles back, and the names are right again
            // after each group.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sum);
            // The instruction takes its two sums from the low half, so the shuffle brings the
            // upper two down.
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sum, 0x0E));
            // Twelve groups make 48 new words, which with the block's own 16 serve all 64 rounds.
            // Group 0 replaces words 0 to 3 with words 16 to 19.
            if (group < 12) {
                // The schedule's words 4 groups on, from the four groups held.
                const __m128i w0 = words[group & 3], w1 = words[(group + 1) & 3];
                const __m128i w2 = words[(group + 2) & 3], w3 = words[(group + 3) & 3];
                const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4));
                words[group & 3] = _mm_sha256msg2_epu32(partial, w3);
            }
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}
#endif

}  // namespace

bool CProcessorSha256::Available()
{
#ifdef ZEL_X86_SHA
    // Asked once: under a virtual machine each question traps to the host.
    static const bool available = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        const bool vectors = (c & bit_SSSE3) && (c & bit_SSE4_1);
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        return vectors && (b & bit_SHA) != 0;
    }();
    return available;
#else
    return false;
#endif
}

CProcessorSha256::CProcessorSha256()
{
    memcpy(state, kInitialState, sizeof(state));
}

void CProcessorSha256::Add(const void* bytes, size_t length)
{
#ifdef ZEL_X86_SHA
    const unsigned char* at = static_cast<const unsigned char*>(bytes);
    totalBytes += length;
    if (pendingBytes > 0) {
        // With 50 bytes pending and 100 added, 14 complete the block, 64 are hashed straight from
        // the input and 22 become the new remainder.
        const size_t take = length < 64 - pendingBytes ? length : 64 - pendingBytes;
        memcpy(pending + pendingBytes, at, take);
        pendingBytes += take;
        at += take;
        length -= take;
        if (pendingBytes < 64) return;
        CompressBlocks(state, pending, 1);
        pendingBytes = 0;
    }
    CompressBlocks(state, at, length / 64);
    pendingBytes = length % 64;
    memcpy(pending, at + length - pendingBytes, pendingBytes);
#else
    (void)bytes;
    (void)length;
#endif
}

void CProcessorSha256::Finish(unsigned char digest[32])
{
    // The padding: a one bit, zeros up to 56 bytes into a block, then the length in bits.
    unsigned char tail[72] = {0x80};
    // Taken before the padding goes through Add, which raises totalBytes.
    const uint64_t bits = totalBytes * 8;
    // The length must end a block. With 3 bytes pending, 52 zeros give 3 + 1 + 52 + 8 = 64; with
    // 60 there is no room left, and 59 zeros carry the length to the end of a second block, at
    // 128. The longest tail, at 56 pending, is 72 bytes, the size of the array.
    const size_t zeros = (pendingBytes < 56 ? 56 : 120) - pendingBytes - 1;
    for (int i = 0; i < 8; ++i) tail[1 + zeros + i] = (unsigned char)(bits >> (56 - 8 * i));
    Add(tail, 1 + zeros + 8);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest[4 * i + j] = (unsigned char)(state[i] >> (24 - 8 * j));
}
