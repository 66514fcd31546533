#pragma once
// Builds the 8-bit text of every file the exporters write. Numbers are
// formatted as C's printf does in the "C" locale ("%f", "%.5f", "%i"),
// whatever the user's locale; every line ends with CR LF.

#include <bit>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace kn {

// "%.*f" of v with 0 to 6 decimals into out (room for 32 characters), the
// same characters as std::to_chars gives for the double of v: a float is a
// binary fraction m * 2^e, so v * 10^digits is worked out exactly in
// integers and rounded to the nearest, a tie to even. None for a NaN, an
// infinity or a magnitude of 2^43 or more (left to to_chars).
inline char* FixedFloat(char* out, float v, int digits) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const int biased = static_cast<int>((bits >> 23) & 0xFFu);
  if (biased == 0xFF || biased >= 150 + 20 || digits < 0 || digits > 6) return nullptr;
  std::uint64_t mantissa = bits & 0x7FFFFFu;
  int exponent = -149;  // of a subnormal
  if (biased != 0) {
    mantissa |= 0x800000u;
    exponent = biased - 150;
  }
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  const std::uint64_t product = mantissa * scale;  // below 2^44
  std::uint64_t scaled = 0;                       // v * 10^digits, rounded
  if (exponent >= 0) {
    scaled = product << exponent;  // below 2^63
  } else if (exponent > -64) {
    const int shift = -exponent;
    scaled = product >> shift;
    const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
  }  // else less than half of the last decimal: 0
  if ((bits >> 31) != 0) *out++ = '-';
  out = std::to_chars(out, out + 20, scaled / scale).ptr;
  if (digits > 0) {
    *out++ = '.';
    std::uint64_t fraction = scaled % scale;
    for (int i = digits; i-- > 0;) {
      out[i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    out += digits;
  }
  return out;
}

class TextWriter {
public:
  TextWriter& Text(std::string_view s) {
    out_ += s;
    return *this;
  }
  TextWriter& Char(char c) {
    out_ += c;
    return *this;
  }
  TextWriter& Int(std::int64_t v) { return Put(std::to_chars(buf_, std::end(buf_), v)); }
  TextWriter& Float(float v) { return FixedOf(v, 6); }   // "%f"
  TextWriter& Float5(float v) { return FixedOf(v, 5); }  // "%.5f"
  // Fixed-point with the given number of decimals ("%.*f").
  TextWriter& Fixed(double v, int digits) {
    return Put(std::to_chars(buf_, std::end(buf_), v, std::chars_format::fixed, digits));
  }
  TextWriter& Spaces(std::size_t count) {
    out_.append(count, ' ');
    return *this;
  }
  TextWriter& EndLine() {
    out_ += "\r\n";
    return *this;
  }
  // A whole line: text then CR LF.
  TextWriter& Line(std::string_view s) { return Text(s).EndLine(); }

  const std::string& Str() const { return out_; }
  std::string Take() { return std::move(out_); }
  std::size_t Size() const { return out_.size(); }
  void Clear() { out_.clear(); }
  void Reserve(std::size_t n) { out_.reserve(n); }

private:
  TextWriter& FixedOf(float v, int digits) {
    if (char* end = FixedFloat(buf_, v, digits)) {
      out_.append(buf_, static_cast<std::size_t>(end - buf_));  // (pointer, count): the short way of appending
      return *this;
    }
    return Fixed(static_cast<double>(v), digits);
  }
  TextWriter& Put(std::to_chars_result r) {
    out_.append(buf_, static_cast<std::size_t>(r.ptr - buf_));
    return *this;
  }
  // Large enough for "%f" of any float (up to 39 integer digits).
  char buf_[128];
  std::string out_;
};

}  // namespace kn
