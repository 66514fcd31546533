#pragma once
// How the property dialogs read and show numbers. An edit's text is read
// leniently, as the user may have typed anything: leading blanks, an optional
// sign and the longest decimal number that follows count; text without a
// number is 0. Only the first 19 characters are read. What does not fit the
// field is clamped to its range, and a float that is not finite ("nan",
// "inf") is 0, so that no such value reaches the models.

#include <cstdint>
#include <string>
#include <string_view>

namespace kn {

inline constexpr std::size_t kNumberFieldChars = 19;

std::int32_t ReadIntField(std::string_view text);
float ReadFloatField(std::string_view text);

// "%i" and "%f", whatever the user's locale.
std::string IntFieldText(std::int32_t value);
std::string FloatFieldText(float value);

}  // namespace kn
