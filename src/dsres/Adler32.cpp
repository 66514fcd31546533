#include "dsres/Adler32.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kn {

namespace {

constexpr std::uint32_t kBase = 65521;  // the largest prime below 2^16
// Blocks of sixteen bytes summed before the sums are taken modulo kBase:
// zlib's 5552 bytes, for which no sum can pass 2^32.
constexpr std::size_t kBlocks = 5552 / 16;

#if defined(__SSE2__)
std::uint32_t SumLanes(__m128i v) {
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}
#endif

}  // namespace

std::uint32_t Adler32(std::uint32_t adler, std::span<const std::byte> bytes) {
  std::uint64_t s1 = adler & 0xFFFFu, s2 = adler >> 16;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
#if defined(__SSE2__)
  // Over a block of sixteen bytes b0 … b15 one at a time, s1 gains their sum
  // and s2 gains 16 s1 (as it was) plus 16 b0 + 15 b1 + … + 1 b15. Over n
  // blocks s2 gains 16 n s1 (as it was), 16 times the sum of what s1 had
  // gained before each block, and each block's weighted sum.
  const __m128i zero = _mm_setzero_si128();
  const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  while (left >= 16) {
    const std::size_t blocks = std::min(left / 16, kBlocks);
    left -= blocks * 16;
    __m128i sums = zero, sumsBefore = zero, weighted = zero;
    for (std::size_t b = 0; b < blocks; ++b, at += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      sumsBefore = _mm_add_epi32(sumsBefore, sums);
      sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), firstWeights));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), lastWeights));
    }
    s2 = (s2 + 16 * blocks * s1 + 16 * std::uint64_t{SumLanes(sumsBefore)} + SumLanes(weighted)) % kBase;
    s1 = (s1 + SumLanes(sums)) % kBase;
  }
#endif
  while (left > 0) {
    const std::size_t run = std::min(left, kBlocks * 16);
    for (std::size_t i = 0; i < run; ++i) {
      s1 += at[i];
      s2 += s1;
    }
    at += run;
    left -= run;
    s1 %= kBase;
    s2 %= kBase;
  }
  return static_cast<std::uint32_t>(s2 << 16 | s1);
}

}  // namespace kn
