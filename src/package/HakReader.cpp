#include "package/HakReader.h"

#include <algorithm>

#include "dsres/ByteReader.h"
#include "package/HakFormat.h"
#include "platform/Files.h"

namespace kn {

namespace {

Error Fail(std::string text, std::optional<std::uint64_t> offset = std::nullopt) {
  return Error{std::move(text), {}, offset};
}

}  // namespace

std::span<const std::byte> Hak::Data(const HakResource& resource) const {
  if (resource.offset > bytes.size() || resource.size > bytes.size() - resource.offset) return {};
  return std::span(bytes).subspan(resource.offset, resource.size);
}

std::string_view Hak::Text(const HakResource& resource) const {
  auto data = Data(resource);
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

const HakResource* Hak::Find(std::string_view resRef, std::uint16_t type) const {
  auto found = std::find_if(resources.begin(), resources.end(),
                            [&](const HakResource& r) { return r.type == type && r.resRef == resRef; });
  return found == resources.end() ? nullptr : &*found;
}

Result<Hak> ReadHak(std::vector<std::byte> bytes) {
  Hak hak;
  hak.bytes = std::move(bytes);
  ByteReader reader(hak.bytes);
  hak.fileType = reader.FixedText(4);
  hak.version = reader.FixedText(4);
  const std::uint32_t languageCount = reader.U32();
  reader.Skip(4);  // LocalizedStringSize, which writers do not agree on
  const std::uint32_t entryCount = reader.U32();
  const std::uint32_t stringsOffset = reader.U32();
  const std::uint32_t keyListOffset = reader.U32();
  const std::uint32_t resourceListOffset = reader.U32();
  if (reader.Failed() || hak.bytes.size() < kHakHeaderSize) return Fail("shorter than an ERF header");
  if (hak.fileType != "HAK " && hak.fileType != "ERF " && hak.fileType != "MOD ")
    return Fail("not an ERF archive (file type \"" + hak.fileType + "\")", 0);
  if (hak.version != "V1.0") return Fail("unsupported ERF version \"" + hak.version + "\"", 4);

  if (languageCount > 0) {
    reader.Seek(stringsOffset);
    reader.Skip(4);  // LanguageID
    const std::uint32_t stringSize = reader.U32();
    if (reader.Failed()) return Fail("localized string outside the file", 20);
    // Some writers count one byte beyond the string's NUL; read only what is there.
    hak.description = reader.FixedText(std::min<std::size_t>(stringSize, reader.Left()));
  }

  reader.Seek(keyListOffset);
  if (!reader.Fits(entryCount, kHakKeySize)) return Fail("key list outside the file", 24);
  hak.resources.resize(entryCount);
  for (HakResource& resource : hak.resources) {
    resource.resRef = reader.FixedText(kHakResRefSize);
    resource.id = reader.U32();
    resource.type = reader.U16();
    reader.Skip(2);
  }
  reader.Seek(resourceListOffset);
  if (!reader.Fits(entryCount, kHakResourceSize)) return Fail("resource list outside the file", 28);
  for (std::size_t i = 0; i < hak.resources.size(); ++i) {
    HakResource& resource = hak.resources[i];
    resource.offset = reader.U32();
    resource.size = reader.U32();
    if (resource.offset > hak.bytes.size() || resource.size > hak.bytes.size() - resource.offset)
      return Fail("resource " + std::to_string(i) + " (" + resource.resRef + ") outside the file",
                  std::uint64_t{resourceListOffset} + kHakResourceSize * i);
  }
  if (reader.Failed()) return Fail("resource list outside the file", 28);
  return hak;
}

Result<Hak> ReadHak(const std::filesystem::path& path) {
  auto bytes = ReadWholeFile(path);
  if (!bytes) return Error{"cannot read it: " + bytes.error().reason, path.string(), {}};
  auto hak = ReadHak(std::move(bytes).value());
  if (!hak) return Error{hak.error().reason, path.string(), hak.error().offset};
  return hak;
}

}  // namespace kn
