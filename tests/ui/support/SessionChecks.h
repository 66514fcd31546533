#pragma once
// What a whole session in the window does first and must end with: the
// tile it builds; the build's box, the HAK's resources, and a batch build of
// the saved project making the same HAK.

#include <filesystem>

class QWidget;

namespace kn::test {

class WindowHarness;

// Two floor nodes of the sample world, the second at the first one's east
// door with its west door: chosen in the resource tree, the first picked in
// the preview, the doors chosen in the lists, each attached.
void AttachTwoFloorNodes(WindowHarness& harness, QWidget* preview);

// The last message is the Create HAK box with nothing left out, every other
// one is about the missing base placeables.2da; hak holds the two-cell tile
// and the crate of the sample session; the batch build of project (into
// folder/batch, with its own settings file in folder) writes the same bytes.
// The second cell is always painted; bothCellsPainted says whether the first
// one is too (and so has a walkmesh).
void ExpectSessionHak(const WindowHarness& harness, const std::filesystem::path& folder,
                      const std::filesystem::path& project, const std::filesystem::path& hak,
                      bool bothCellsPainted);

}  // namespace kn::test
