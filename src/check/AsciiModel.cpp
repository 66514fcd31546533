#include "check/AsciiModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "check/SetFile.h"

namespace kn {

namespace {

// The words of one line read straight from the text, for the lines of
// lists: only plain numbers ("-12.5", "7") followed by a blank or the line's
// end are read, each as ParseFloat or ParseInt reads its word; anything else
// (a comment, a sign '+', an exponent, a number too long to be plain) makes
// the caller read the line the general way.
struct LineScan {
  const char* p;
  const char* end;

  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
  static bool IsDigit(char c) { return static_cast<unsigned>(c - '0') < 10u; }
  void SkipBlanks() {
    while (p < end && IsBlank(*p)) ++p;
  }
  // A word ends at a blank or the line's end ('#' is left to the general way).
  bool WordEnds() const { return p == end || IsBlank(*p) || *p == '\n'; }
  // At the line's end (after blanks): the line feed or the end of the text.
  bool AtLineEnd() {
    SkipBlanks();
    return p == end || *p == '\n';
  }
  // Passes over the rest of the line, whatever it holds (words past those a
  // list reads are not looked at).
  void SkipRest() {
    const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    p = newline ? static_cast<const char*>(newline) : end;
  }
  // The next word as a plain decimal (the rule of ParsePlainDecimal, which reads its word with it).
  bool Float(float& out) {
    SkipBlanks();
    const char* q = p;
    const bool negative = q != end && *q == '-';
    if (negative) ++q;
    if (q == end || !IsDigit(*q)) return false;
    std::uint32_t units = 0;
    do {
      units = units * 10 + static_cast<std::uint32_t>(*q - '0');
      if (units >= (1u << 24)) return false;
      ++q;
    } while (q != end && IsDigit(*q));
    int decimals = 0;
    if (q != end && *q == '.') {
      ++q;
      if (q == end || !IsDigit(*q)) return false;
      do {
        units = units * 10 + static_cast<std::uint32_t>(*q - '0');
        if (units >= (1u << 24)) return false;
        ++decimals;
        ++q;
      } while (q != end && IsDigit(*q));
      if (decimals > 10) return false;
    }
    p = q;
    if (!WordEnds()) return false;
    static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const float value = static_cast<float>(units) / kTens[decimals];
    out = negative ? -value : value;
    return true;
  }
  // The next word as a plain integer of at most 9 digits (as from_chars reads it).
  bool Int(std::int32_t& out) {
    SkipBlanks();
    const char* q = p;
    const bool negative = q != end && *q == '-';
    if (negative) ++q;
    const char* const first = q;
    std::int32_t value = 0;
    while (q != end && IsDigit(*q) && q - first < 9) value = value * 10 + (*q++ - '0');
    if (q == first) return false;
    p = q;
    if (!WordEnds()) return false;  // also a tenth digit
    out = negative ? -value : value;
    return true;
  }
};

// The line feeds of the text, counted in blocks of 255 bytes whose counts
// fit a byte (a loop the compiler makes into vector instructions).
std::size_t LineFeeds(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t total = 0, i = 0;
  for (; i + 255 <= n; i += 255) {
    std::uint8_t block = 0;
    for (std::size_t k = 0; k < 255; ++k) block = static_cast<std::uint8_t>(block + (p[i + k] == '\n'));
    total += block;
  }
  for (; i < n; ++i) total += p[i] == '\n';
  return total;
}

// The lines of the text, split into words, one at a time.
class Lines {
public:
  explicit Lines(std::string_view text) : text_(text) {
    total_ = LineFeeds(text) + 1;
    words_.reserve(16);
    kept_.reserve(16);
  }

  // Reads the next line that holds a word (comments and blank lines are
  // skipped); false at the end of the text. A line is split into words in
  // one pass, up to its end or a '#'.
  bool Next() {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* p = begin + std::min(at_, text_.size());
    while (p < end) {
      ++number_;
      words_.clear();
      for (;;) {
        while (p < end && IsBlank(*p)) ++p;
        if (p == end || *p == '\n' || *p == '#') break;
        const char* const start = p;
        while (p < end && !IsBlank(*p) && *p != '\n' && *p != '#') ++p;
        words_.emplace_back(start, static_cast<std::size_t>(p - start));
      }
      // A comment runs to the line's end.
      if (p < end && *p == '#') {
        const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        p = newline ? static_cast<const char*>(newline) : end;
      }
      if (p < end) ++p;  // past the line feed
      at_ = static_cast<std::size_t>(p - begin);
      if (!words_.empty()) return true;
    }
    at_ = text_.size();
    return false;
  }
  // Whether the next line with words starts with a number; such a line is
  // then the current one, any other is left for Next.
  bool NextIfNumeric() {
    const std::size_t at = at_;
    const int number = number_;
    words_.swap(kept_);
    if (Next() && IsNumber(words_[0])) return true;
    at_ = at;
    number_ = number;
    words_.swap(kept_);
    return false;
  }

  // The quick way through a line of a list: take reads the next line from
  // its start (a LineScan) and says whether it read the whole of it as the
  // line's words would be read; then the line is passed, else nothing is
  // and the caller reads it the general way (Next and the words).
  template <class Take>
  bool TryLine(Take&& take) {
    if (at_ >= text_.size()) return false;
    const char* const begin = text_.data();
    LineScan scan{begin + at_, begin + text_.size()};
    if (!take(scan)) return false;
    at_ = static_cast<std::size_t>(scan.p - begin) + (scan.p < scan.end ? 1 : 0);
    ++number_;
    return true;
  }

  std::size_t Size() const { return words_.size(); }
  std::string_view Word(std::size_t i) const { return i < words_.size() ? words_[i] : std::string_view(); }
  std::string Key() const { return LowerName(Word(0)); }
  int Number() const { return number_; }
  // Lines left, at most: a count larger than this cannot be met.
  std::size_t LinesLeft() const { return total_ - static_cast<std::size_t>(number_); }

  static bool IsNumber(std::string_view w) {
    if (w.empty()) return false;
    char c = w[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
  }

private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
  std::string_view text_;
  std::size_t at_ = 0;
  int number_ = 0;
  std::size_t total_ = 0;
  std::vector<std::string_view> words_;
  std::vector<std::string_view> kept_;  // the words of the line before a look ahead
};

Error Fail(const Lines& lines, std::string text) {
  return Error{"line " + std::to_string(lines.Number()) + ": " + text, {}, {}};
}

// A plain decimal ("-12.34567": digits, a point and digits) of fewer than
// 2^24 units of its last digit and at most 10 decimals: both the units and
// the power of ten are exact floats, so their quotient, rounded once, is the
// float nearest the decimal, as from_chars gives it. False for anything
// else, which from_chars reads.
bool ParsePlainDecimal(std::string_view w, float& out) {
  // A word holds no blank, so the line's rule read over the word alone is the word's.
  LineScan scan{w.data(), w.data() + w.size()};
  float value = 0;
  if (!scan.Float(value) || scan.p != scan.end) return false;
  out = value;
  return true;
}

bool ParseFloat(std::string_view w, float& out) {
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  if (ParsePlainDecimal(w, out)) return true;
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  return ec == std::errc() && end == w.data() + w.size() && std::isfinite(out);
}

bool ParseInt(std::string_view w, std::int32_t& out) {
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  if (ec == std::errc() && end == w.data() + w.size()) return true;
  // Some exporters write indices as "3.0".
  float f = 0;
  if (!ParseFloat(w, f) || f != std::floor(f) || std::fabs(f) > 2.0e9f) return false;
  out = static_cast<std::int32_t>(f);
  return true;
}

bool ReadVec3(const Lines& lines, std::size_t first, Vec3& v) {
  return ParseFloat(lines.Word(first), v.x) && ParseFloat(lines.Word(first + 1), v.y) &&
         ParseFloat(lines.Word(first + 2), v.z);
}

// The count of a list line ("verts 12"), checked against what is left of the text.
Result<std::size_t> ListCount(Lines& lines) {
  std::int32_t count = 0;
  if (!ParseInt(lines.Word(1), count) || count < 0)
    return Fail(lines, "\"" + std::string(lines.Word(0)) + "\" without a count");
  if (static_cast<std::size_t>(count) > lines.LinesLeft())
    return Fail(lines, std::string(lines.Word(0)) + " " + std::to_string(count) + " but the text ends first");
  return static_cast<std::size_t>(count);
}

Result<std::vector<Vec3>> ReadPoints(Lines& lines, std::size_t words) {
  auto count = ListCount(lines);
  if (!count) return count.error();
  const std::string key(lines.Word(0));
  std::vector<Vec3> points;
  points.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    Vec3 v;
    if (lines.TryLine([&](LineScan& scan) {
          if (!scan.Float(v.x) || !scan.Float(v.y) || (words >= 3 && !scan.Float(v.z))) return false;
          if (!scan.AtLineEnd()) scan.SkipRest();  // the words past them are not read
          return true;
        })) {
      points.push_back(v);
      continue;
    }
    v = Vec3{};
    if (!lines.Next()) return Fail(lines, key + " " + std::to_string(*count) + " lists " + std::to_string(i));
    bool ok = lines.Size() >= words && ParseFloat(lines.Word(0), v.x) && ParseFloat(lines.Word(1), v.y) &&
              (words < 3 || ParseFloat(lines.Word(2), v.z));
    if (!ok) return Fail(lines, key + " " + std::to_string(*count) + " lists " + std::to_string(i));
    points.push_back(v);
  }
  return points;
}

Result<std::vector<MdlFace>> ReadFaces(Lines& lines) {
  auto count = ListCount(lines);
  if (!count) return count.error();
  std::vector<MdlFace> faces;
  faces.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    MdlFace f;
    if (lines.TryLine([&](LineScan& scan) {
          std::array<std::int32_t, 8> words{};
          std::size_t n = 0;
          while (n < words.size() && !scan.AtLineEnd())
            if (!scan.Int(words[n++])) return false;
          if (n < 4) return false;
          if (!scan.AtLineEnd()) scan.SkipRest();  // the words past the material are not read
          f.v = {words[0], words[1], words[2]};
          f.smoothGroup = words[3];
          if (n >= 7) f.t = {words[4], words[5], words[6]};
          if (n >= 8) f.material = words[7];
          return true;
        })) {
      faces.push_back(f);
      continue;
    }
    auto fail = [&] { return "faces " + std::to_string(*count) + " lists " + std::to_string(i); };
    if (!lines.Next() || lines.Size() < 4) return Fail(lines, fail());
    bool ok = ParseInt(lines.Word(0), f.v[0]) && ParseInt(lines.Word(1), f.v[1]) && ParseInt(lines.Word(2), f.v[2]) &&
              ParseInt(lines.Word(3), f.smoothGroup);
    if (ok && lines.Size() >= 7)
      ok = ParseInt(lines.Word(4), f.t[0]) && ParseInt(lines.Word(5), f.t[1]) && ParseInt(lines.Word(6), f.t[2]);
    if (ok && lines.Size() >= 8) ok = ParseInt(lines.Word(7), f.material);
    if (!ok) return Fail(lines, fail());
    faces.push_back(f);
  }
  return faces;
}

bool ReadAabbEntry(const Lines& lines, std::size_t first, AabbEntry& e) {
  return lines.Size() >= first + 7 && ReadVec3(lines, first, e.min) && ReadVec3(lines, first + 3, e.max) &&
         ParseInt(lines.Word(first + 6), e.face);
}

// The aabb list: its first entry on the "aabb" line (or on the next), then
// every following line of numbers.
Status ReadAabb(Lines& lines, MdlNode& node) {
  AabbEntry e;
  if (lines.Size() > 1) {
    if (!ReadAabbEntry(lines, 1, e)) return Fail(lines, "aabb entry is not a box and a face");
    node.aabb.push_back(e);
  }
  for (;;) {
    if (lines.TryLine([&](LineScan& scan) {
          if (!scan.Float(e.min.x) || !scan.Float(e.min.y) || !scan.Float(e.min.z) || !scan.Float(e.max.x) ||
              !scan.Float(e.max.y) || !scan.Float(e.max.z) || !scan.Int(e.face))
            return false;
          if (!scan.AtLineEnd()) scan.SkipRest();  // the words past the face are not read
          return true;
        })) {
      node.aabb.push_back(e);
      continue;
    }
    if (!lines.NextIfNumeric()) break;
    if (!ReadAabbEntry(lines, 0, e)) return Fail(lines, "aabb entry is not a box and a face");
    node.aabb.push_back(e);
  }
  return {};
}

Status ReadNode(Lines& lines, MdlNode& node) {
  while (lines.Next()) {
    const std::string key = lines.Key();
    if (key == "endnode") return {};
    if (key == "node") return Fail(lines, "node " + node.name + " is not closed by endnode");
    if (key == "parent") {
      node.parent = std::string(lines.Word(1));
    } else if (key == "position") {
      if (!ReadVec3(lines, 1, node.position)) return Fail(lines, "position is not three numbers");
    } else if (key == "orientation") {
      for (std::size_t i = 0; i < 4; ++i)
        if (!ParseFloat(lines.Word(i + 1), node.orientation[i])) return Fail(lines, "orientation is not four numbers");
    } else if (key == "bitmap" || key == "texture0") {
      if (key == "bitmap" || !node.hasBitmap) {
        node.hasBitmap = true;
        node.bitmap = std::string(lines.Word(1));
      }
    } else if (key == "render") {
      node.render = lines.Word(1) != "0";
    } else if (key == "verts") {
      auto points = ReadPoints(lines, 3);
      if (!points) return points.error();
      node.verts = std::move(points).value();
    } else if (key == "tverts") {
      auto points = ReadPoints(lines, 2);
      if (!points) return points.error();
      node.tverts = std::move(points).value();
    } else if (key == "faces") {
      auto faces = ReadFaces(lines);
      if (!faces) return faces.error();
      node.faces = std::move(faces).value();
    } else if (key == "aabb") {
      if (Status read = ReadAabb(lines, node); !read) return read;
    }
    // Any other key, and the lines of lists this reader does not keep, are passed over.
  }
  return Fail(lines, "node " + node.name + " is not closed by endnode");
}

// The node whose "node TYPE NAME" line is the current one, appended to model.
Status ReadNodeInto(Lines& lines, AsciiModel& model) {
  if (lines.Size() < 3) return Fail(lines, "node without a type and a name");
  MdlNode node;
  node.type = LowerName(lines.Word(1));
  node.name = std::string(lines.Word(2));
  node.line = lines.Number();
  if (Status read = ReadNode(lines, node); !read) return read;
  model.nodes.push_back(std::move(node));
  return {};
}

// Passes over an animation up to its doneanim.
Status SkipAnimation(Lines& lines) {
  const int start = lines.Number();
  while (lines.Next()) {
    const std::string key = lines.Key();
    if (key == "doneanim") return {};
    if (key == "newanim" || key == "donemodel") break;
  }
  return Error{"line " + std::to_string(start) + ": animation is not closed by doneanim", {}, {}};
}

}  // namespace

bool MdlNode::IsMesh() const {
  return type == "trimesh" || type == "danglymesh" || type == "skin" || type == "animmesh" || type == "aabb";
}

const MdlNode* AsciiModel::Find(std::string_view nodeName) const {
  for (const MdlNode& node : nodes)
    if (SameName(node.name, nodeName)) return &node;
  return nullptr;
}

const MdlNode* AsciiModel::Walkmesh() const {
  for (const MdlNode& node : nodes)
    if (node.type == "aabb") return &node;
  return nullptr;
}

bool IsBinaryModel(std::string_view text) { return text.size() >= 4 && text.substr(0, 4) == std::string_view("\0\0\0\0", 4); }

Result<AsciiModel> ParseAsciiModel(std::string_view text) {
  if (IsBinaryModel(text)) return Error{"a compiled (binary) model, not an ASCII one", {}, {}};
  AsciiModel model;
  Lines lines(text);
  bool inGeometry = false;
  bool geometrySeen = false;
  bool done = false;
  while (!done && lines.Next()) {
    const std::string key = lines.Key();
    if (key == "newmodel") {
      model.name = std::string(lines.Word(1));
    } else if (key == "setsupermodel") {
      model.superModel = std::string(lines.Word(2));
    } else if (key == "classification") {
      model.classification = LowerName(lines.Word(1));
    } else if (key == "beginmodelgeom" || key == "beginwalkmeshgeom") {
      if (inGeometry) return Fail(lines, key + " inside a geometry block");
      inGeometry = geometrySeen = true;
      model.geometryName = std::string(lines.Word(1));
      if (key == "beginwalkmeshgeom") {
        model.walkmeshFile = true;
        if (model.name.empty()) model.name = model.geometryName;
      }
    } else if (key == "endmodelgeom" || key == "endwalkmeshgeom") {
      if (!inGeometry) return Fail(lines, key + " without its begin");
      inGeometry = false;
      if (model.walkmeshFile) done = true;
    } else if (key == "node") {
      if (!inGeometry) return Fail(lines, "node outside the geometry block");
      if (Status read = ReadNodeInto(lines, model); !read) return read.error();
    } else if (key == "newanim") {
      if (inGeometry) return Fail(lines, "animation inside the geometry block");
      if (Status skipped = SkipAnimation(lines); !skipped) return skipped.error();
      ++model.animations;
    } else if (key == "donemodel") {
      if (inGeometry) return Fail(lines, "donemodel inside the geometry block");
      done = true;
    }
    // Header keys this reader does not need (filedependancy, setanimationscale, …) are passed over.
  }
  if (!geometrySeen) return Error{"no beginmodelgeom: not an ASCII model", {}, {}};
  if (inGeometry) return Error{"the geometry block is not closed", {}, {}};
  if (!done && !model.walkmeshFile) return Error{"no donemodel at the end", {}, {}};
  return model;
}

Result<AsciiModel> ParseAsciiNodes(std::string_view text) {
  if (IsBinaryModel(text)) return Error{"a compiled (binary) walkmesh, not an ASCII one", {}, {}};
  AsciiModel model;
  model.walkmeshFile = true;
  Lines lines(text);
  while (lines.Next()) {
    if (lines.Key() != "node") return Fail(lines, "\"" + std::string(lines.Word(0)) + "\" outside a node");
    if (Status read = ReadNodeInto(lines, model); !read) return read.error();
  }
  if (model.nodes.empty()) return Error{"no node", {}, {}};
  return model;
}

}  // namespace kn
