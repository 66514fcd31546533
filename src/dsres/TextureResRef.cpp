#include <algorithm>

#include "dsres/TextureResRef.h"

namespace kn {

namespace {

constexpr std::size_t kResRefLength = 16;
constexpr std::size_t kPrefixLength = 4;  // "b_t_", "b_i_", ... carry no name

// The output name becomes a file name in the build folder: no character of it
// may leave that folder or be unusable in a resource name.
char FileSafe(char c) {
  auto u = static_cast<unsigned char>(c);
  if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) return '_';
  return c;
}

}  // namespace

std::string TextureResRef(std::string_view name) {
  std::string s(name.substr(std::min(name.size(), kPrefixLength)));
  for (std::size_t i = 0; i < s.size() && i < kResRefLength; ++i)
    if (s[i] == '.') s[i] = '_';
  // Names longer than 16 characters fold their tail into the first 16 as
  // lower-case letters, in order, so later positions see earlier results.
  for (std::size_t i = kResRefLength; i < s.size(); ++i) {
    int sum = static_cast<signed char>(s[i]) + static_cast<signed char>(s[i % kResRefLength]);
    if (sum > 'z')
      sum = 'a' + (sum - 'a') % 26;
    else if (sum < 'a')
      sum = 'z' - ('z' - sum) % 26;
    s[i % kResRefLength] = static_cast<char>(sum);
  }
  if (s.size() > kResRefLength) s.resize(kResRefLength);
  for (char& c : s) c = FileSafe(c);
  return LowerResRef(s);
}

std::string LowerResRef(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string ResourceKey(std::string_view fileName) {
  const std::size_t dot = std::min(fileName.find('.'), fileName.size());
  std::string key(fileName.substr(0, std::min(dot, kResRefLength)));
  key += '.';
  if (dot < fileName.size()) key += fileName.substr(dot + 1, 3);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

}  // namespace kn
