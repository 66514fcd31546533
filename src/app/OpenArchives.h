#pragma once
// The archives the program reads from, opened from the location found at start.

#include <memory>
#include <vector>

#include "app/ArchiveLocation.h"
#include "dsres/Archives.h"

namespace kn {

class ResourceArchive;

class OpenedArchives {
public:
  // Full mode opens two archives; demo mode one, used as both.
  // Opening never fails as a whole: an archive that cannot be read is empty.
  explicit OpenedArchives(const ArchiveLocation& location);
  ~OpenedArchives();
  OpenedArchives(const OpenedArchives&) = delete;
  OpenedArchives& operator=(const OpenedArchives&) = delete;

  ArchiveSet Set(Shell& shell) const;
  // The archives opened: one in demo mode, else terrain then objects.
  std::vector<const ResourceArchive*> Each() const;
  // Closes the archives (the demo archive once); safe to call again.
  void Close();

private:
  bool demo_ = false;
  std::unique_ptr<ResourceArchive> terrain_;
  std::unique_ptr<ResourceArchive> objects_;  // none in demo mode
};

}  // namespace kn
