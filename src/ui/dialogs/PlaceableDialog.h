#pragma once
// "Placeable Properties": a placeable's name and scale.

#include <optional>
#include <string>

#include "project/Scene.h"
#include "ui/dialogs/PropertyDialog.h"

class QDoubleSpinBox;
class QLineEdit;

namespace kn {

struct Placeable;

// What the dialog edits of a placeable.
struct PlaceableProperties {
  std::string name;
  float scale = 0;
  friend bool operator==(const PlaceableProperties&, const PlaceableProperties&) = default;
};

// What an OK changed: the placeable holds after; before is what it held
// when the dialog opened (the dragged scale committed).
struct PlaceableDialogEdit {
  PlaceableProperties before;
  PlaceableProperties after;
};

class PlaceableDialog : public PropertyDialog {
public:
  PlaceableDialog(Placeable& placeable, QWidget* parent = nullptr);

  QLineEdit* NameEdit() const { return name_; }
  QDoubleSpinBox* ScaleBox() const { return scale_; }

  // Stores the name (15 characters) and the scale.
  void accept() override;

private:
  Placeable& placeable_;
  QLineEdit* name_;
  QDoubleSpinBox* scale_;
};

// Shows the dialog modally over owner; what OK changed, none after Cancel.
// liveScene is the scene list when it shows this placeable (null otherwise):
// it is committed into the placeable first, so that the dialog shows the
// scale dragged in the preview and OK does not throw it away; after OK the
// aspect it shows takes the new scale.
std::optional<PlaceableDialogEdit> RunPlaceableDialog(QWidget* owner, Placeable& placeable, SceneList* liveScene);

}  // namespace kn
