#pragma once
// "Placeable Properties": a placeable's name and scale.

#include "project/Scene.h"
#include "ui/dialogs/PropertyDialog.h"

namespace kn {

struct Placeable;

inline constexpr int kScaleEditId = 1008;

class PlaceableDialog : public PropertyDialog {
public:
  PlaceableDialog(Placeable& placeable, QWidget* parent = nullptr);

  // Stores the name (15 characters) and the scale.
  void accept() override;

private:
  Placeable& placeable_;
};

// Shows the dialog modally over owner; true when it was closed with OK.
// liveScene is the scene list when it shows this placeable (null otherwise):
// it is committed into the placeable first, so that the dialog shows the
// scale dragged in the preview and OK does not throw it away; after OK the
// aspect it shows takes the new scale.
bool RunPlaceableDialog(QWidget* owner, Placeable& placeable, SceneList* liveScene);

}  // namespace kn
