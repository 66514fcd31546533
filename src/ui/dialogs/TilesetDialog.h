#pragma once
// "TileSet Properties": the project's HAK name, prefix and height
// transition. Browse chooses the HAK file: its name goes into the HAK name
// field, its folder becomes the HAK folder when the dialog is closed with OK.

#include <cstdint>
#include <optional>
#include <string>

#include "ui/dialogs/PropertyDialog.h"

class QLineEdit;
class QSpinBox;

namespace kn {

class Shell;
struct Project;
struct Settings;

inline constexpr int kHakNameChars = 32;
inline constexpr int kPrefixChars = 5;

// What the dialog edits: three project fields and the hak_path setting.
struct TilesetProperties {
  std::string hakName;
  std::string prefix;
  std::int32_t transition = 0;
  std::string hakPath;
  friend bool operator==(const TilesetProperties&, const TilesetProperties&) = default;
};

// What an OK changed: the project and settings hold after.
struct TilesetDialogEdit {
  TilesetProperties before;
  TilesetProperties after;
};

class TilesetDialog : public PropertyDialog {
public:
  // Browse asks shell for the HAK file.
  TilesetDialog(Project& project, Settings& settings, Shell& shell, QWidget* parent = nullptr);

  QLineEdit* HakNameEdit() const { return hakName_; }
  QLineEdit* PrefixEdit() const { return prefix_; }
  QSpinBox* TransitionBox() const { return transition_; }
  QPushButton* BrowseButton() const { return browse_; }

  // Stores the HAK name (32 characters), the prefix (5), the transition and
  // the folder of a file chosen with Browse.
  void accept() override;

private:
  void Browse();

  Project& project_;
  Settings& settings_;
  Shell& shell_;
  std::optional<std::string> chosenFolder_;
  QLineEdit* hakName_;
  QLineEdit* prefix_;
  QSpinBox* transition_;
  QPushButton* browse_;
};

TilesetProperties TilesetPropertiesOf(const Project& project, const Settings& settings);

// Shows the dialog modally over owner; what OK changed, none after Cancel
// (which changes nothing, also after Browse).
std::optional<TilesetDialogEdit> RunTilesetDialog(QWidget* owner, Project& project, Settings& settings, Shell& shell);

}  // namespace kn
