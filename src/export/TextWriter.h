#pragma once
// Builds the 8-bit text of every file the exporters write. Numbers are
// formatted as C's printf does in the "C" locale ("%f", "%.5f", "%i"),
// whatever the user's locale; every line ends with CR LF.

#include <charconv>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace kn {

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
  TextWriter& Float(float v) { return Fixed(static_cast<double>(v), 6); }   // "%f"
  TextWriter& Float5(float v) { return Fixed(static_cast<double>(v), 5); }  // "%.5f"
  // Fixed-point with the given number of decimals ("%.*f").
  TextWriter& Fixed(double v, int digits) {
    return Put(std::to_chars(buf_, std::end(buf_), v, std::chars_format::fixed, digits));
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
  TextWriter& Put(std::to_chars_result r) {
    out_.append(buf_, r.ptr);
    return *this;
  }
  // Large enough for "%f" of any float (up to 39 integer digits).
  char buf_[128];
  std::string out_;
};

}  // namespace kn
