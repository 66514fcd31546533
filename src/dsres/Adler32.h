#pragma once
// The Adler-32 check of zlib streams, as zlib's adler32() makes it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kn {

// The check of bytes following what gave adler (1 for none), the same value
// as zlib's adler32(adler, bytes, size); sixteen bytes at a time where the
// processor has SSE2.
std::uint32_t Adler32(std::uint32_t adler, std::span<const std::byte> bytes);

}  // namespace kn
