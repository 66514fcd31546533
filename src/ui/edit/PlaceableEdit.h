#pragma once
// Placing an aspect in the placeable view: centring it, moving and scaling it
// with the mouse, and turning it into a new placeable.

#include <string_view>

#include "preview/Camera.h"
#include "preview/Input.h"
#include "project/Scene.h"

namespace kn {

struct Placeable;
struct Project;

// The aspect the scene shows (its first part's), or null.
AspectMesh* ShownAspect(const SceneList& scene);

// Centres the shown aspect's box over the origin, its lowest point on z = 0,
// at its present scale. True when it did (the preview is then redrawn);
// false, with nothing changed, when no aspect is shown.
bool AutoCenter(const SceneList& scene);

// One mouse move while the transform mode is on. Count 1 (left button) moves
// the shown aspect in the floor plane, turned with the camera's yaw and
// scaled with its distance; count 2 (right button) scales it, never below 0.
// False (nothing changed) without a shown aspect or with another count; the
// preview is redrawn either way.
bool TransformDrag(const SceneList& scene, const Camera& camera, const PreviewDrag& drag);

// The "Scale" button: turns the transform mode over and returns the
// button's new text ("Done" while the mode is on, "Scale" after).
std::string_view ToggleTransformMode(bool& transformMode);

// "Add" is possible while no placeable is being edited and the scene shows
// an aspect chosen in the resource tree.
bool CanAddPlaceable(const Placeable* currentPlaceable, const SceneList& scene);
// Appends a new placeable ("Item #n") taking the shown aspect's name and
// placement; null (nothing added) when CanAddPlaceable is false. The window
// then puts it into the tree and selects it.
Placeable* AddPlaceable(Project& project, const SceneList& scene);

}  // namespace kn
