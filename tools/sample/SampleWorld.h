#pragma once
// A small synthetic world of our own making, written with our writers of the
// game's formats: a terrain archive, an objects archive, a project that uses
// them and a base placeables.2da.

#include <filesystem>
#include <string>

namespace kn {

struct SampleOptions {
  // Tiles of the project. The first six are the hand-made ones (one-cell
  // terrain, a texture set override, features of one and of several cells);
  // any further tile is a chain of nodesPerTile nodes joined door to door.
  int tiles = 6;
  int nodesPerTile = 3;
  // Files in the archives that no tile or placeable uses.
  int fillerEntries = 40;
  // Width and height of every texture, in pixels.
  int textureSize = 8;
  int placeables = 3;
  // Texture sets beyond the two hand-made ones, each with three textures and
  // a node of every family; every second one has textures of twice
  // textureSize. Tiles after the sixth take their nodes from all sets.
  int textureSets = 0;
  // Every floor quad of the nodes split into subdivide x subdivide quads
  // (positions, texture coordinates, faces and paint with it): nodes as
  // heavy as the game's own.
  int subdivide = 1;
};

// A world at the scale of the game's own: hundreds of tiles, thousands of
// placed nodes, archives of more than 100 000 entries, some 300 textures of
// 256 x 256 and 512 x 512 pixels and dozens of placeables.
SampleOptions LargeSampleOptions();

// What the world holds, for the caller's summary line.
struct SampleSummary {
  int tiles = 0;
  int nodes = 0;
  int placeables = 0;
};

// Writes folder/Terrain.dsres, folder/Objects.dsres, folder/sample.knw and
// folder/placeables.2da, creating the folder when needed. False, with error
// set, when the options are out of range or a file cannot be written.
bool WriteSampleWorld(const std::filesystem::path& folder, const SampleOptions& options, SampleSummary* summary,
                      std::string* error);

}  // namespace kn
