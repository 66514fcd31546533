#pragma once
// The two archives the program reads from, and who hears about read errors.
// In demo mode terrain and objects are the same archive.

namespace kn {

class ResourceArchive;
class Shell;

struct ArchiveSet {
  const ResourceArchive& terrain;
  const ResourceArchive& objects;
  Shell& shell;
};

}  // namespace kn
