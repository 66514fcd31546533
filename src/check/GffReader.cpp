#include "check/GffReader.h"

#include <bit>

#include "dsres/ByteReader.h"

namespace kn {

namespace {

constexpr int kDepthLimit = 64;
constexpr std::size_t kStructLimit = 1000000;

struct Section {
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
};

class GffParser {
public:
  explicit GffParser(std::span<const std::byte> bytes) : bytes_(bytes) {}

  Result<GffDocument> Parse() {
    ByteReader header(bytes_);
    GffDocument doc;
    doc.fileType = header.FixedText(4);
    doc.version = header.FixedText(4);
    for (Section* s : {&structs_, &fields_, &labels_, &fieldData_, &fieldIndices_, &listIndices_}) {
      s->offset = header.U32();
      s->count = header.U32();
    }
    if (header.Failed()) return Fail("shorter than a GFF header", 0);
    if (doc.version.size() != 4 || doc.version[0] != 'V') return Fail("not a GFF file (version \"" + doc.version + "\")", 4);
    // Counts of records, and of bytes for the three byte sections.
    if (!Fits(structs_, 12)) return Fail("struct array outside the file", 8);
    if (!Fits(fields_, 12)) return Fail("field array outside the file", 16);
    if (!Fits(labels_, 16)) return Fail("label array outside the file", 24);
    if (!Fits(fieldData_, 1)) return Fail("field data outside the file", 32);
    if (!Fits(fieldIndices_, 1)) return Fail("field indices outside the file", 40);
    if (!Fits(listIndices_, 1)) return Fail("list indices outside the file", 48);
    if (structs_.count == 0) return Fail("no top-level struct", 12);
    if (Status read = ReadStruct(0, 0, doc.root); !read) return read.error();
    return doc;
  }

private:
  static Error Fail(std::string text, std::optional<std::uint64_t> offset = std::nullopt) {
    return Error{std::move(text), {}, offset};
  }

  bool Fits(const Section& s, std::uint64_t size) const {
    return s.offset <= bytes_.size() && std::uint64_t{s.count} * size <= bytes_.size() - s.offset;
  }

  std::uint32_t U32At(std::uint64_t at) const {
    ByteReader r(bytes_);
    r.Seek(static_cast<std::size_t>(at));
    return r.U32();
  }

  Status ReadStruct(std::uint32_t index, int depth, GffStructValue& out) {
    if (index >= structs_.count) return Fail("struct " + std::to_string(index) + " outside the struct array");
    if (depth > kDepthLimit) return Fail("structs nested deeper than " + std::to_string(kDepthLimit));
    if (++structsRead_ > kStructLimit) return Fail("more than a million structs named");
    const std::uint64_t at = structs_.offset + std::uint64_t{index} * 12;
    out.type = U32At(at);
    const std::uint32_t dataOrOffset = U32At(at + 4);
    const std::uint32_t fieldCount = U32At(at + 8);
    if (fieldCount == 1) {
      out.fields.emplace_back();
      return ReadField(dataOrOffset, depth, out.fields.back());
    }
    if (fieldCount == 0) return {};
    if (dataOrOffset > fieldIndices_.count || fieldCount > (fieldIndices_.count - dataOrOffset) / 4)
      return Fail("struct " + std::to_string(index) + ": field indices outside their section");
    out.fields.resize(fieldCount);
    for (std::uint32_t i = 0; i < fieldCount; ++i) {
      const std::uint32_t field = U32At(std::uint64_t{fieldIndices_.offset} + dataOrOffset + 4ull * i);
      if (Status read = ReadField(field, depth, out.fields[i]); !read) return read;
    }
    return {};
  }

  // The bytes [offset, offset + size) of the field data section, or empty and false.
  bool DataSpan(std::uint64_t offset, std::uint64_t size, std::span<const std::byte>& out) const {
    if (offset > fieldData_.count || size > fieldData_.count - offset) return false;
    out = bytes_.subspan(static_cast<std::size_t>(fieldData_.offset + offset), static_cast<std::size_t>(size));
    return true;
  }

  static std::string Text(std::span<const std::byte> s) { return {reinterpret_cast<const char*>(s.data()), s.size()}; }

  Status ReadField(std::uint32_t index, int depth, GffFieldValue& out) {
    if (index >= fields_.count) return Fail("field " + std::to_string(index) + " outside the field array");
    const std::uint64_t at = fields_.offset + std::uint64_t{index} * 12;
    out.type = U32At(at);
    const std::uint32_t label = U32At(at + 4);
    const std::uint32_t data = U32At(at + 8);
    if (label >= labels_.count) return Fail("field " + std::to_string(index) + ": label outside the label array");
    {
      ByteReader r(bytes_);
      r.Seek(labels_.offset + std::size_t{label} * 16);
      out.label = r.FixedText(16);
    }
    const std::string where = "field " + out.label;
    std::span<const std::byte> s;
    switch (out.type) {
      case 0: out.integer = static_cast<std::uint8_t>(data); break;
      case 1: out.integer = static_cast<std::int8_t>(static_cast<std::uint8_t>(data)); break;
      case 2: out.integer = static_cast<std::uint16_t>(data); break;
      case 3: out.integer = static_cast<std::int16_t>(static_cast<std::uint16_t>(data)); break;
      case 4: out.integer = data; break;
      case 5: out.integer = static_cast<std::int32_t>(data); break;
      case 8: out.real = std::bit_cast<float>(data); break;
      case 6:
      case 7:
      case 9: {
        if (!DataSpan(data, 8, s)) return Fail(where + ": data outside the field data");
        ByteReader r(s);
        const std::uint64_t low = r.U32();
        const std::uint64_t value = low | (std::uint64_t{r.U32()} << 32);
        if (out.type == 9) out.real = std::bit_cast<double>(value);
        else out.integer = static_cast<std::int64_t>(value);
        break;
      }
      case 10: {
        if (!DataSpan(data, 4, s)) return Fail(where + ": data outside the field data");
        const std::uint32_t size = ByteReader(s).U32();
        if (!DataSpan(std::uint64_t{data} + 4, size, s)) return Fail(where + ": string outside the field data");
        out.text = Text(s);
        break;
      }
      case 11: {
        if (!DataSpan(data, 1, s)) return Fail(where + ": data outside the field data");
        const std::uint8_t size = ByteReader(s).U8();
        if (!DataSpan(std::uint64_t{data} + 1, size, s)) return Fail(where + ": resref outside the field data");
        out.text = Text(s);
        break;
      }
      case 12: {
        // Total size, string reference, count, then (language, length, text) each.
        if (!DataSpan(data, 12, s)) return Fail(where + ": data outside the field data");
        ByteReader r(s);
        const std::uint32_t total = r.U32();
        if (!DataSpan(data, std::uint64_t{total} + 4, s)) return Fail(where + ": string outside the field data");
        ByteReader all(s);
        all.Skip(8);
        const std::uint32_t count = all.U32();
        if (count > 0) {
          all.Skip(4);
          const std::uint32_t length = all.U32();
          auto text = all.Bytes(length);
          if (all.Failed()) return Fail(where + ": string outside its field");
          out.text = Text(text);
        }
        break;
      }
      case 13: {
        if (!DataSpan(data, 4, s)) return Fail(where + ": data outside the field data");
        const std::uint32_t size = ByteReader(s).U32();
        if (!DataSpan(std::uint64_t{data} + 4, size, s)) return Fail(where + ": data outside the field data");
        break;
      }
      case 14:
        out.structs.emplace_back();
        return ReadStruct(data, depth + 1, out.structs.back());
      case 15: {
        if (data > listIndices_.count || listIndices_.count - data < 4)
          return Fail(where + ": list outside the list indices");
        const std::uint32_t count = U32At(std::uint64_t{listIndices_.offset} + data);
        if (count > (listIndices_.count - data - 4) / 4) return Fail(where + ": list longer than the list indices");
        out.structs.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::uint32_t element = U32At(std::uint64_t{listIndices_.offset} + data + 4 + 4ull * i);
          if (Status read = ReadStruct(element, depth + 1, out.structs[i]); !read) return read;
        }
        break;
      }
      default:
        return Fail(where + ": unknown field type " + std::to_string(out.type));
    }
    return {};
  }

  std::span<const std::byte> bytes_;
  Section structs_, fields_, labels_, fieldData_, fieldIndices_, listIndices_;
  std::size_t structsRead_ = 0;
};

}  // namespace

const GffFieldValue* GffStructValue::Find(std::string_view label) const {
  for (const GffFieldValue& f : fields)
    if (f.label == label) return &f;
  return nullptr;
}

Result<GffDocument> ReadGff(std::span<const std::byte> bytes) { return GffParser(bytes).Parse(); }

}  // namespace kn
