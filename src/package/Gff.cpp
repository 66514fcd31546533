#include "package/Gff.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "dsres/ByteWriter.h"

namespace kn {

namespace {

constexpr std::uint32_t kHeaderSize = 56;
constexpr std::uint32_t kTopStructType = 1000;

std::uint32_t Size32(std::size_t n) { return static_cast<std::uint32_t>(n); }

// The sections of the file, filled in one depth-first pass.
class GffLayout {
public:
  explicit GffLayout(const GffNode& root) {
    const auto& fields = root.children;
    PutStruct(kTopStructType, 0, Size32(fields.size()));
    nextStruct_ = 1;
    // With one root field the struct's data-or-offset (0) is that field's index;
    // with more, field-indices entries 0, 1, ... name them.
    if (fields.size() > 1) fieldIndices_.resize(4 * fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields.size() > 1) ByteWriter(fieldIndices_).SetU32(4 * i, nextField_);
      VisitField(*fields[i]);
    }
  }

  std::vector<std::byte> Bytes() const {
    const std::uint32_t structCount = nextStruct_;
    const std::uint32_t fieldCount = nextField_;
    const std::uint32_t labelCount = Size32(labels_.size());
    const std::uint32_t fieldOffset = kHeaderSize + 12 * structCount;
    const std::uint32_t labelOffset = fieldOffset + 12 * fieldCount;
    const std::uint32_t fieldDataOffset = labelOffset + 16 * labelCount;
    const std::uint32_t fieldIndicesOffset = fieldDataOffset + Size32(fieldData_.size());
    const std::uint32_t listIndicesOffset = fieldIndicesOffset + Size32(fieldIndices_.size());

    std::vector<std::byte> out;
    out.reserve(listIndicesOffset + listIndices_.size());
    ByteWriter(out).Text("ITP V3.2");
    for (std::uint32_t v : {kHeaderSize, structCount, fieldOffset, fieldCount, labelOffset, labelCount,
                            fieldDataOffset, Size32(fieldData_.size()), fieldIndicesOffset,
                            Size32(fieldIndices_.size()), listIndicesOffset, Size32(listIndices_.size())})
      ByteWriter(out).U32(v);
    out.insert(out.end(), structs_.begin(), structs_.end());
    out.insert(out.end(), fields_.begin(), fields_.end());
    for (const auto& label : labels_)
      ByteWriter(out).Text(std::string_view(label.data(), label.size()));
    out.insert(out.end(), fieldData_.begin(), fieldData_.end());
    out.insert(out.end(), fieldIndices_.begin(), fieldIndices_.end());
    out.insert(out.end(), listIndices_.begin(), listIndices_.end());
    return out;
  }

private:
  void PutStruct(std::uint32_t type, std::uint32_t dataOrOffset, std::uint32_t fieldCount) {
    ByteWriter(structs_).U32(type).U32(dataOrOffset).U32(fieldCount);
  }

  std::uint32_t LabelIndex(const std::array<char, 16>& label) {
    auto found = std::find(labels_.begin(), labels_.end(), label);
    if (found != labels_.end()) return Size32(static_cast<std::size_t>(found - labels_.begin()));
    labels_.push_back(label);
    return Size32(labels_.size() - 1);
  }

  void VisitField(const GffNode& node) {
    ByteWriter(fields_).U32(static_cast<std::uint32_t>(node.type)).U32(LabelIndex(node.label));
    switch (node.type) {
      case GffType::Dword64:
      case GffType::Int64:
      case GffType::Double:
        ByteWriter(fields_).U32(Size32(fieldData_.size()));
        fieldData_.insert(fieldData_.end(), node.data.begin(), node.data.end());
        break;
      case GffType::ExoString:
      case GffType::Void:
        ByteWriter(fields_).U32(Size32(fieldData_.size()));
        ByteWriter(fieldData_).U32(Size32(node.data.size()));
        fieldData_.insert(fieldData_.end(), node.data.begin(), node.data.end());
        break;
      case GffType::ResRef:
        ByteWriter(fields_).U32(Size32(fieldData_.size()));
        fieldData_.push_back(static_cast<std::byte>(node.data.size() & 0xff));
        fieldData_.insert(fieldData_.end(), node.data.begin(), node.data.end());
        break;
      case GffType::ExoLocString:
      case GffType::Struct:
        ByteWriter(fields_).U32(0);
        break;
      case GffType::List:
        VisitList(node);
        return;  // the list consumed its own field index before its elements
      default:
        ByteWriter(fields_).U32(static_cast<std::uint32_t>(node.value));
        break;
    }
    ++nextField_;
  }

  void VisitList(const GffNode& list) {
    const std::size_t slots = listIndices_.size() + 4;
    ByteWriter(fields_).U32(Size32(listIndices_.size()));
    ByteWriter(listIndices_).U32(Size32(list.children.size()));
    listIndices_.resize(slots + 4 * list.children.size());
    ++nextField_;
    for (std::size_t e = 0; e < list.children.size(); ++e) {
      const auto& fields = list.children[e]->children;
      ByteWriter(listIndices_).SetU32(slots + 4 * e, nextStruct_++);
      if (fields.size() < 2) {
        PutStruct(list.elementType, nextField_, Size32(fields.size()));
        if (!fields.empty()) VisitField(*fields[0]);
        continue;
      }
      const std::size_t indices = fieldIndices_.size();
      PutStruct(list.elementType, Size32(indices), Size32(fields.size()));
      fieldIndices_.resize(indices + 4 * fields.size());
      for (std::size_t i = 0; i < fields.size(); ++i) {
        ByteWriter(fieldIndices_).SetU32(indices + 4 * i, nextField_);
        VisitField(*fields[i]);
      }
    }
  }

  std::vector<std::byte> structs_, fields_, fieldData_, fieldIndices_, listIndices_;
  std::vector<std::array<char, 16>> labels_;
  std::uint32_t nextStruct_ = 0;
  std::uint32_t nextField_ = 0;
};

// n bytes of data, zero-filled past its end.
std::vector<std::byte> Payload(std::span<const std::byte> data, std::size_t n) {
  std::vector<std::byte> out(n);
  std::copy_n(data.begin(), std::min(n, data.size()), out.begin());
  return out;
}

}  // namespace

std::unique_ptr<GffNode> CreateGffNode(GffType type, std::int32_t value, std::span<const std::byte> data,
                                       std::string_view label) {
  auto node = std::make_unique<GffNode>();
  node->type = type;
  switch (type) {
    case GffType::Dword64:
    case GffType::Int64:
    case GffType::Double:
      node->data = Payload(data, 8);
      break;
    case GffType::ExoString:
    case GffType::ResRef:
    case GffType::Void: {
      std::size_t n = value != 0 ? static_cast<std::uint32_t>(value)
                                 : static_cast<std::size_t>(std::find(data.begin(), data.end(), std::byte{0}) -
                                                            data.begin());
      node->data = Payload(data, n);
      break;
    }
    case GffType::List:
      node->elementType = static_cast<std::uint32_t>(value);
      break;
    default:
      node->value = value;
      break;
  }
  std::copy_n(label.begin(), std::min(label.size(), node->label.size()), node->label.begin());
  return node;
}

bool AppendGffChild(GffNode& parent, std::unique_ptr<GffNode> child) {
  if (parent.type != GffType::List || !child) return false;
  parent.children.push_back(std::move(child));
  return true;
}

std::vector<std::byte> EncodeGff(const GffNode& root) { return GffLayout(root).Bytes(); }

}  // namespace kn
