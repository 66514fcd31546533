#pragma once
// "TileSet Properties": the project's HAK name, prefix and height transition.

#include "ui/dialogs/PropertyDialog.h"

namespace kn {

class Shell;
struct Project;
struct Settings;

inline constexpr int kPrefixEditId = 1016;
inline constexpr int kTransitionEditId = 1017;
inline constexpr int kBrowseButtonId = 1020;
inline constexpr int kHakNameEditId = 1021;

inline constexpr qsizetype kHakNameChars = 32;
inline constexpr qsizetype kPrefixChars = 5;

class TilesetDialog : public PropertyDialog {
public:
  // Browse asks shell for the HAK file and sets settings.hakPath at once.
  TilesetDialog(Project& project, Settings& settings, Shell& shell, QWidget* parent = nullptr);

  // Stores the HAK name (32 characters), the prefix (5) and the transition.
  void accept() override;

private:
  void Browse();

  Project& project_;
  Settings& settings_;
  Shell& shell_;
};

// Shows the dialog modally over owner; true when it was closed with OK.
bool RunTilesetDialog(QWidget* owner, Project& project, Settings& settings, Shell& shell);

}  // namespace kn
