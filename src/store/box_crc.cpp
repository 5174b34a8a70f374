/*
 * Computes a running CRC-32 by one of two routes that give the same result. update() sends the
 * largest multiple of 16 bytes through carry-less multiplication when the processor has it, and
 * zlib takes the tail, or the whole input otherwise. Either route continues from the checksum the
 * other left, so a caller may split its data anywhere.
 */
#include "store/box_crc.h"

#include <zlib.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BOX_CRC_CLMUL 1
#endif

namespace BoxCrc {

namespace {

#ifdef BOX_CRC_CLMUL

// Carries the remainder x forward over the distance k is made for and adds the block found there.
// The two 64-bit halves are multiplied separately and joined by XOR.
inline __attribute__((target("pclmul,sse4.1"))) __m128i fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

inline __attribute__((target("sse4.1"))) __m128i load(const uchar *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Folding by carry-less multiplication, then a Barrett reduction. `reg` is the raw CRC register
// (not inverted); len is at least 16 and a multiple of 16. Four lanes fold 64 bytes at a time
// for long inputs; short ones (most frames) fold 16 bytes at a time in one lane.
__attribute__((target("pclmul,sse4.1"))) quint32 clmulRaw(quint32 reg, const uchar *p, size_t len)
{
    // Mixing the old register into the first four bytes is what lets a checksum continue from an
    // earlier piece.
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(reg)));
    __m128i k = _mm_set_epi64x(0x00000000ccaa009eLL, 0x00000001751997d0LL);
    if (len >= 64) {
        __m128i x2 = load(p + 16);
        __m128i x3 = load(p + 32);
        __m128i x4 = load(p + 48);
        p += 64;
        len -= 64;
        const __m128i k4 = _mm_set_epi64x(0x00000001c6e41596LL, 0x0000000154442bd4LL);
        while (len >= 64) {
            x1 = fold(x1, k4, load(p));
            x2 = fold(x2, k4, load(p + 16));
            x3 = fold(x3, k4, load(p + 32));
            x4 = fold(x4, k4, load(p + 48));
            p += 64;
            len -= 64;
        }
        // The lanes hold neighbouring 16-byte blocks, so x1 must pass through x2, x3 and x4 in
        // that order.
        x1 = fold(x1, k, x2);
        x1 = fold(x1, k, x3);
        x1 = fold(x1, k, x4);
    } else {
        p += 16;
        len -= 16;
    }
    while (len >= 16) {
        x1 = fold(x1, k, load(p));
        p += 16;
        len -= 16;
    }

    // 128 to 64 bits, then 64 to 32.
    const __m128i mask = _mm_set_epi32(0, 0, 0, -1);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k, x1, 0x01));
    const __m128i r5 = _mm_set_epi64x(0, 0x0000000163cd6124LL);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), r5, 0x00), _mm_srli_si128(x1, 4));

    const __m128i poly = _mm_set_epi64x(0x00000001f7011641LL, 0x00000001db710641LL);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask), poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return quint32(_mm_extract_epi32(x1, 1));
}

bool hasClmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

#endif

} // namespace

quint32 update(quint32 crc, const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const uchar *>(data);
#ifdef BOX_CRC_CLMUL
    if (size >= 16 && hasClmul()) {
        // For 100 bytes, body is 96 and zlib gets the last 4. The checksum passed around is the
        // inverted register, hence the inversion before and after clmulRaw.
        const size_t body = size_t(size) & ~size_t(15);
        crc = ~clmulRaw(~crc, p, body);
        p += body;
        size -= qsizetype(body);
    }
#endif
    if (size > 0)
        crc = quint32(crc32_z(crc, p, size_t(size)));
    return crc;
}

} // namespace BoxCrc
