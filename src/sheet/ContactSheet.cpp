#include "sheet/ContactSheet.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "check/AsciiModel.h"
#include "check/ErfFile.h"
#include "check/ModelSpace.h"
#include "check/SetFile.h"
#include "raster/BitmapFont.h"
#include "raster/RasterTexture.h"
#include "raster/Rasterizer.h"
#include "raster/TopDown.h"
#include "sheet/TgaPixels.h"

namespace kn {

namespace {

constexpr Rgba8 kBackground{24, 24, 28, 255};
constexpr Rgba8 kTileGround{48, 48, 52, 255};
constexpr Rgba8 kText{230, 230, 230, 255};
constexpr Rgba8 kDimText{150, 150, 160, 255};
constexpr Rgba8 kErrorFrame{235, 40, 40, 255};
constexpr Rgba8 kWarningFrame{245, 170, 30, 255};
constexpr int kMargin = 10;
constexpr int kGap = 6;
constexpr int kBlockGap = 18;
constexpr int kLabel = kGlyphHeight + 4;  // the name line under a tile
constexpr int kTitle = kGlyphHeight + 6;  // a group's name over it
// Textures are kept up to this size: a sheet shows a tile at at most 96 pixels.
constexpr int kSheetTextureSide = 128;

// The archives' resources by "name.ext" in lower case, the first archive's
// winning.
class Resources {
public:
  Status Open(std::span<const std::filesystem::path> haks) {
    for (const auto& path : haks) {
      auto file = ErfFile::Open(path);
      if (!file) return file.error();
      files_.push_back(std::make_unique<ErfFile>(std::move(*file)));
      const ErfFile& erf = *files_.back();
      for (const ErfEntry& entry : erf.Index().entries)
        byName_.try_emplace(LowerName(ResourceFileName(entry.resRef, entry.type)), Place{&erf, &entry});
    }
    return {};
  }
  std::optional<std::vector<std::byte>> Bytes(const std::string& name) const {
    auto it = byName_.find(LowerName(name));
    if (it == byName_.end()) return std::nullopt;
    auto bytes = it->second.file->Read(*it->second.entry);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  }
  std::optional<std::string> Text(const std::string& name) const {
    auto bytes = Bytes(name);
    if (!bytes) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  }
  // The name of the first .set of the first archive that holds one.
  std::optional<std::string> FirstSet() const {
    for (const auto& file : files_)
      for (const ErfEntry& entry : file->Index().entries)
        if (entry.type == 2013) return ResourceFileName(entry.resRef, entry.type);
    return std::nullopt;
  }

private:
  struct Place {
    const ErfFile* file;
    const ErfEntry* entry;
  };
  std::vector<std::unique_ptr<ErfFile>> files_;
  std::unordered_map<std::string, Place> byName_;
};

class Textures {
public:
  explicit Textures(const Resources& resources) : resources_(resources) {}
  const RasterTexture* Of(std::string_view bitmap) {
    const std::string name = LowerName(bitmap);
    if (name.empty() || name == "null") return nullptr;
    auto [it, added] = textures_.try_emplace(name);
    if (!added) return it->second.get();
    if (auto bytes = resources_.Bytes(name + ".tga")) {
      if (auto pixels = ReadTgaPixels(*bytes)) {
        if (auto texture = RasterTexture::FromBgra(pixels->width, pixels->height, pixels->bgra, kSheetTextureSide))
          it->second = std::make_unique<RasterTexture>(std::move(*texture));
      }
    }
    return it->second.get();
  }

private:
  const Resources& resources_;
  std::unordered_map<std::string, std::unique_ptr<RasterTexture>> textures_;
};

struct WalkFace {
  std::array<TopDownCorner, 3> corners;
  int material = 0;
};

struct TileDrawing {
  std::vector<TopDownTriangle> triangles;
  std::vector<WalkFace> walkmesh;
};

TileDrawing ReadTile(const Resources& resources, Textures& textures, const std::string& model) {
  TileDrawing out;
  if (model.empty()) return out;
  std::optional<AsciiModel> mdl;
  if (auto text = resources.Text(model + ".mdl"))
    if (auto parsed = ParseAsciiModel(*text)) mdl = std::move(*parsed);
  if (mdl) {
    for (const MdlNode& node : mdl->nodes) {
      if (!node.IsMesh() || node.type == "aabb" || !node.render) continue;
      const std::vector<Vec3> verts = ModelSpaceVerts(*mdl, node);
      const RasterTexture* texture = node.hasBitmap ? textures.Of(node.bitmap) : nullptr;
      for (const MdlFace& f : node.faces) {
        TopDownTriangle t;
        t.texture = texture;
        bool ok = true;
        for (std::size_t k = 0; k < 3 && ok; ++k) {
          const auto v = static_cast<std::size_t>(f.v[k]);
          ok = f.v[k] >= 0 && v < verts.size();
          if (!ok) break;
          t.corners[k] = {verts[v].x, verts[v].y, verts[v].z, 0, 0};
          const auto tv = static_cast<std::size_t>(f.t[k]);
          if (f.t[k] >= 0 && tv < node.tverts.size()) {
            t.corners[k].u = node.tverts[tv].x;
            t.corners[k].v = node.tverts[tv].y;
          }
        }
        if (ok) out.triangles.push_back(t);
      }
    }
  }
  // The walkmesh file, or the model's own aabb node without one.
  std::optional<AsciiModel> wok;
  if (auto text = resources.Text(model + ".wok"))
    if (auto parsed = ParseAsciiModel(*text)) wok = std::move(*parsed);
  const AsciiModel* walkModel = wok && wok->Walkmesh() ? &*wok : (mdl && mdl->Walkmesh() ? &*mdl : nullptr);
  if (walkModel) {
    const MdlNode& node = *walkModel->Walkmesh();
    const std::vector<Vec3> verts = ModelSpaceVerts(*walkModel, node);
    for (const MdlFace& f : node.faces) {
      WalkFace face;
      face.material = f.material;
      bool ok = true;
      for (std::size_t k = 0; k < 3 && ok; ++k) {
        const auto v = static_cast<std::size_t>(f.v[k]);
        ok = f.v[k] >= 0 && v < verts.size();
        if (ok) face.corners[k] = {verts[v].x, verts[v].y, verts[v].z, 0, 0};
      }
      if (ok) out.walkmesh.push_back(face);
    }
  }
  return out;
}

RasterImage DrawTile(const TileDrawing& tile, int side, bool overlay) {
  RasterImage image(side, side, kTileGround);
  TopDownView view;
  view.side = side;
  {
    Rasterizer rasterizer(image);
    DrawTopDown(rasterizer, tile.triangles, view);
  }
  if (overlay && !tile.walkmesh.empty()) {
    RasterImage layer(side, side, Rgba8{0, 0, 0, 0});
    Rasterizer rasterizer(layer);
    for (const WalkFace& face : tile.walkmesh) {
      const Rgba8 colour = MaterialOverlayColour(face.material);
      if (colour.a == 0) continue;
      rasterizer.Draw(TopDownCorners(face.corners, view), {nullptr, colour, 256});
    }
    image.BlendOver(layer, 0, 0);
  }
  return image;
}

struct Marks {
  int errors = 0, warnings = 0;
};

// A block of the sheet: a group (its tiles where the group places them) or
// the tiles in no group, in rows.
struct Block {
  std::string title;
  int columns = 0, rows = 0;
  std::vector<std::pair<int, int>> cells;  // (tile index, slot row-major from the top-left), tile -1 for none
  int x = 0, y = 0;
};

int BlockWidth(const Block& b, int side) { return b.columns * (side + kGap) - kGap; }
int BlockHeight(const Block& b, int side) { return kTitle + b.rows * (side + kLabel + kGap) - kGap; }

}  // namespace

Rgba8 MaterialOverlayColour(int material) {
  static constexpr Rgba8 kColours[18] = {
      {0, 0, 0, 0},         {170, 120, 60, 110},  {200, 60, 200, 110}, {60, 210, 60, 110},  {175, 175, 175, 110},
      {150, 95, 40, 110},   {60, 130, 235, 110},  {235, 40, 40, 130},  {225, 225, 255, 90}, {200, 40, 130, 110},
      {120, 145, 170, 110}, {90, 170, 210, 110},  {95, 125, 60, 110},  {115, 85, 50, 110},  {150, 180, 40, 110},
      {255, 120, 0, 130},   {10, 10, 10, 150},    {20, 45, 170, 130}};
  if (material < 0 || material > 17) return {255, 0, 255, 160};
  return kColours[material];
}

Result<RasterImage> DrawContactSheet(std::span<const std::filesystem::path> haks, std::span<const Finding> findings,
                                     const SheetOptions& options, std::vector<SheetPlace>* places) {
  Resources resources;
  if (Status opened = resources.Open(haks); !opened) return opened.error();
  const auto setName = resources.FirstSet();
  if (!setName) return Error{"no archive holds a .set", {}, {}};
  const auto setText = resources.Text(*setName);
  if (!setText) return Error{"the .set cannot be read", *setName, {}};
  const SetFile setFile = ParseSetFile(*setText);
  const Tileset tileset = ReadTileset(setFile);
  const int tileCount = static_cast<int>(tileset.tiles.size());

  int side = options.tileSide;
  if (side <= 0) {
    side = tileCount <= 200 ? 96 : static_cast<int>(96.0 * std::sqrt(200.0 / tileCount));
    side = std::max(32, side / 8 * 8);
  }
  side = std::clamp(side, 8, 512);

  // What the checks found, by model.
  std::map<std::string, Marks> marks;
  for (const Finding& f : findings) {
    const std::string resource = LowerName(f.resource);
    const std::size_t dot = resource.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string ext = resource.substr(dot + 1);
    if (ext != "mdl" && ext != "wok") continue;
    Marks& m = marks[resource.substr(0, dot)];
    if (f.severity == Severity::Error) ++m.errors;
    if (f.severity == Severity::Warning) ++m.warnings;
  }

  // The blocks: each group, then the tiles in none.
  std::vector<Block> blocks;
  std::vector<bool> grouped(static_cast<std::size_t>(tileCount), false);
  for (const SetGroup& g : tileset.groups) {
    if (g.rows <= 0 || g.columns <= 0 || g.rows > 64 || g.columns > 64) continue;
    Block b;
    b.title = g.name.empty() ? "GROUP " + std::to_string(g.index) : g.name;
    b.columns = g.columns;
    b.rows = g.rows;
    for (std::size_t k = 0; k < g.tiles.size(); ++k) {
      const int row = static_cast<int>(k) / g.columns, column = static_cast<int>(k) % g.columns;
      if (row >= g.rows) break;
      const int t = g.tiles[k];
      const int slot = (g.rows - 1 - row) * g.columns + column;  // the group's rows count from its bottom
      b.cells.push_back({t >= 0 && t < tileCount ? t : -1, slot});
      if (t >= 0 && t < tileCount) grouped[static_cast<std::size_t>(t)] = true;
    }
    blocks.push_back(std::move(b));
  }
  std::vector<int> loose;
  for (int t = 0; t < tileCount; ++t)
    if (!grouped[static_cast<std::size_t>(t)]) loose.push_back(t);
  int width = 0;
  for (const Block& b : blocks) width = std::max(width, BlockWidth(b, side));
  if (!loose.empty()) {
    Block b;
    b.title = blocks.empty() ? "TILES" : "TILES IN NO GROUP";
    const int n = static_cast<int>(loose.size());
    b.columns = std::max(std::min(n, 8), static_cast<int>(std::ceil(std::sqrt(n * 1.0))));
    b.rows = (n + b.columns - 1) / b.columns;
    for (int i = 0; i < n; ++i) b.cells.push_back({loose[static_cast<std::size_t>(i)], i});
    width = std::max(width, BlockWidth(b, side));
    blocks.push_back(std::move(b));
  }
  width = std::max({width, 8 * (side + kGap) - kGap, 360});

  // Shelves: blocks left to right, a new shelf when the next does not fit.
  // Counted in 64 bits: a .set of very many groups would pass what an int
  // holds, and such a sheet is refused before any tile is read.
  const int top = kMargin + 2 * (kGlyphHeight * 2 + 6);
  std::int64_t x = 0, y = top, shelf = 0;
  for (Block& b : blocks) {
    const int w = BlockWidth(b, side), h = BlockHeight(b, side);
    if (x > 0 && x + w > width) {
      x = 0;
      y += shelf + kBlockGap;
      shelf = 0;
    }
    b.x = static_cast<int>(kMargin + x);
    b.y = static_cast<int>(std::min<std::int64_t>(y, INT_MAX));
    x += w + kBlockGap;
    shelf = std::max<std::int64_t>(shelf, h);
  }
  constexpr std::int64_t kMostSheetPixels = std::int64_t{1} << 28;  // 1 GiB of pixels
  const std::int64_t tallest = y + shelf + kBlockGap + kGlyphHeight + 10 + kMargin;
  if (std::int64_t{width + 2 * kMargin} * tallest > kMostSheetPixels)
    return Error{"a sheet of " + std::to_string(width + 2 * kMargin) + " x " + std::to_string(tallest) +
                     " pixels, more than it may be",
                 *setName, {}};
  const int legendTop = static_cast<int>(y + shelf + kBlockGap);
  std::vector<int> materials;
  std::vector<TileDrawing> drawings(static_cast<std::size_t>(tileCount));
  Textures textures(resources);
  std::vector<bool> used(18, false);
  for (int t = 0; t < tileCount; ++t) {
    drawings[static_cast<std::size_t>(t)] = ReadTile(resources, textures, LowerName(tileset.tiles[static_cast<std::size_t>(t)].model));
    for (const WalkFace& f : drawings[static_cast<std::size_t>(t)].walkmesh)
      if (f.material > 0 && f.material < 18) used[static_cast<std::size_t>(f.material)] = true;
  }
  for (int m = 1; m < 18; ++m)
    if (used[static_cast<std::size_t>(m)]) materials.push_back(m);
  const int legendHeight = options.walkmeshOverlay && !materials.empty() ? kGlyphHeight + 10 : 0;
  const int sheetWidth = width + 2 * kMargin;
  const int sheetHeight = legendTop + legendHeight + kMargin;
  RasterImage sheet(sheetWidth, sheetHeight, kBackground);

  // The heading: the tileset's name and what the checks found.
  int errors = 0, warnings = 0;
  for (const Finding& f : findings) {
    errors += f.severity == Severity::Error;
    warnings += f.severity == Severity::Warning;
  }
  DrawText(sheet, kMargin, kMargin, tileset.name.empty() ? *setName : tileset.name, kText, 2, width);
  const std::string counts = std::to_string(tileCount) + " TILES, " + std::to_string(tileset.groups.size()) +
                             " GROUPS; CHECKED: " + std::to_string(errors) + " ERRORS, " + std::to_string(warnings) +
                             " WARNINGS";
  DrawText(sheet, kMargin, kMargin + kGlyphHeight * 2 + 6, counts, kDimText, 1, width);

  for (const Block& b : blocks) {
    DrawText(sheet, b.x, b.y, b.title, kDimText, 1, BlockWidth(b, side));
    for (const auto& [t, slot] : b.cells) {
      const int cx = b.x + (slot % b.columns) * (side + kGap);
      const int cy = b.y + kTitle + (slot / b.columns) * (side + kLabel + kGap);
      if (t < 0) {
        sheet.FrameRect(cx, cy, side, side, kErrorFrame, 1);
        continue;
      }
      const SetTile& tile = tileset.tiles[static_cast<std::size_t>(t)];
      sheet.Paste(DrawTile(drawings[static_cast<std::size_t>(t)], side, options.walkmeshOverlay), cx, cy);
      if (places) places->push_back({t, tile.model, cx, cy, side});
      DrawText(sheet, cx, cy + side + 2, tile.model.empty() ? "TILE " + std::to_string(t) : tile.model, kText, 1,
               side);
      auto m = marks.find(LowerName(tile.model));
      if (m != marks.end() && (m->second.errors > 0 || m->second.warnings > 0)) {
        const Rgba8 frame = m->second.errors > 0 ? kErrorFrame : kWarningFrame;
        sheet.FrameRect(cx, cy, side, side, frame, 2);
        const std::string count = std::to_string(m->second.errors + m->second.warnings);
        const int bw = TextWidth(count) + 4;
        sheet.FillRect(cx + side - bw, cy, bw, kGlyphHeight + 4, frame);
        DrawText(sheet, cx + side - bw + 2, cy + 2, count, Rgba8{255, 255, 255, 255});
      }
    }
  }

  if (legendHeight > 0) {
    int lx = kMargin;
    for (int m : materials) {
      static constexpr const char* kNames[18] = {"NONE",  "DIRT",    "OBSCURING", "GRASS",  "STONE",          "WOOD",
                                                 "WATER", "NO WALK", "TRANSPARENT", "CARPET", "METAL",        "PUDDLES",
                                                 "SWAMP", "MUD",     "LEAVES",    "LAVA",   "BOTTOMLESS PIT", "DEEP WATER"};
      const std::string label = std::to_string(m) + " " + kNames[m];
      if (lx + 12 + TextWidth(label) > sheetWidth - kMargin) break;
      RasterImage swatch(10, kGlyphHeight, kTileGround);
      RasterImage tint(10, kGlyphHeight, MaterialOverlayColour(m));
      swatch.BlendOver(tint, 0, 0);
      sheet.Paste(swatch, lx, legendTop);
      DrawText(sheet, lx + 13, legendTop, label, kText);
      lx += 13 + TextWidth(label) + 12;
    }
  }
  return sheet;
}

}  // namespace kn
