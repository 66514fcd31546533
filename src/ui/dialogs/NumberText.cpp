#include "ui/dialogs/NumberText.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "export/TextWriter.h"

namespace kn {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text after the blanks and the sign, and whether the sign was '-'.
std::string_view Unsigned(std::string_view text, bool& negative) {
  text = text.substr(0, kNumberFieldChars);
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  return text.substr(i);
}

}  // namespace

std::int32_t ReadIntField(std::string_view text) {
  bool negative = false;
  const std::string_view digits = Unsigned(text, negative);
  // Past 2^31 the value only clamps, so the sum stops growing there.
  constexpr std::int64_t kCap = std::int64_t{1} << 31;
  std::int64_t value = 0;
  for (std::size_t i = 0; i < digits.size() && IsDigit(digits[i]); ++i) {
    value = value * 10 + (digits[i] - '0');
    if (value > kCap) value = kCap;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);  // -2^31 is the least it can be
}

float ReadFloatField(std::string_view text) {
  bool negative = false;
  const std::string_view rest = Unsigned(text, negative);
  // Decimal only: a second sign, "inf", "nan" and hexadecimal digits are no number.
  if (rest.empty() || !(IsDigit(rest.front()) || rest.front() == '.')) return 0.0f;
  double value = 0;
  const char* end = rest.data() + rest.size();
  const auto [ptr, ec] = std::from_chars(rest.data(), end, value, std::chars_format::general);
  if (ec == std::errc::invalid_argument) return 0.0f;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (ec == std::errc::result_out_of_range) {
    // Only an exponent takes 19 characters out of range: a negative one
    // towards 0, a positive one past the largest float.
    const std::string_view number(rest.data(), static_cast<std::size_t>(ptr - rest.data()));
    const std::size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    value = tiny ? 0.0 : kMax;
  }
  if (value > kMax) value = kMax;
  if (negative) value = -value;
  return static_cast<float>(value);
}

std::string IntFieldText(std::int32_t value) { return TextWriter().Int(value).Take(); }

std::string FloatFieldText(float value) { return TextWriter().Float(value).Take(); }

}  // namespace kn
