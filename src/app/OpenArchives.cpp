#include "app/OpenArchives.h"

#include "dsres/ResourceArchive.h"

namespace kn {

OpenedArchives::OpenedArchives(const ArchiveLocation& location) : demo_(location.demo) {
  terrain_ = OpenArchive(location.terrain);
  if (!demo_) objects_ = OpenArchive(location.objects);
}

OpenedArchives::~OpenedArchives() { Close(); }

ArchiveSet OpenedArchives::Set(Shell& shell) const {
  return ArchiveSet{*terrain_, demo_ ? *terrain_ : *objects_, shell};
}

std::vector<const ResourceArchive*> OpenedArchives::Each() const {
  std::vector<const ResourceArchive*> each;
  if (terrain_) each.push_back(terrain_.get());
  if (objects_) each.push_back(objects_.get());
  return each;
}

void OpenedArchives::Close() {
  terrain_.reset();
  objects_.reset();
}

}  // namespace kn
