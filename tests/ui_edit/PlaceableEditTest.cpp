#include "ui/edit/PlaceableEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "project/Project.h"
#include "tools/formats/AspWriter.h"

namespace kn {
namespace {

// An aspect whose box runs from (1, -2, 0.5) to (3, 4, 2.5).
std::shared_ptr<AspectMesh> BoxAspect() {
  AspBuilder b;
  b.textureNames = {"m_crate"};
  AspSubMeshSpec s;
  s.positions = {{1, -2, 2.5f}, {3, 4, 0.5f}, {2, 0, 1}};
  s.corners = {{0}, {1}, {2}};
  s.materials = {{0, 0, 3, {{0, 1, 2}}}};
  b.subMeshes.push_back(s);
  std::optional<AspectMesh> parsed = ParseAspectMesh(b.Bytes(), "m_crate");
  EXPECT_TRUE(parsed.has_value());
  auto mesh = std::make_shared<AspectMesh>(parsed ? std::move(*parsed) : AspectMesh{});
  mesh->name = "m_crate";
  mesh->orientation = kIdentity3;
  return mesh;
}

SceneList AspectScene(std::shared_ptr<AspectMesh> mesh) {
  SceneList scene;
  scene.push_back(BuildAspectParts(std::move(mesh), 0));
  return scene;
}

SceneList NodeScene() {
  auto node = std::make_shared<NodeMesh>();
  return BuildNodeParts(node, 0);
}

TEST(AutoCenter, BoxCentreOverTheOriginAndLowestPointOnTheFloorAtTheAspectsScale) {
  auto aspect = BoxAspect();
  aspect->scale = 2;
  aspect->offset = {9, 9, 9};
  EXPECT_TRUE(AutoCenter(AspectScene(aspect)));
  EXPECT_EQ(aspect->offset, (Vec3{-4, -2, -1}));

  aspect->scale = 0.5f;
  AutoCenter(AspectScene(aspect));
  EXPECT_EQ(aspect->offset, (Vec3{-1, -0.5f, -0.25f}));

  EXPECT_FALSE(AutoCenter(NodeScene()));
  EXPECT_FALSE(AutoCenter(SceneList()));
}

TEST(TransformDrag, LeftButtonMovesInTheFloorPlaneTurnedWithTheCamera) {
  auto aspect = BoxAspect();
  const SceneList scene = AspectScene(aspect);
  Camera camera;

  // Unturned, at distance 500 a pixel is one unit: x follows dx, y follows dy.
  camera.yaw = 0;
  camera.distance = 500;
  aspect->offset = {1, 1, 7};
  EXPECT_TRUE(TransformDrag(scene, camera, {1, 3, 2}));
  EXPECT_EQ(aspect->offset, (Vec3{4, 3, 7}));

  // Every one of the four steps is stored as a float before the next.
  camera.yaw = 0.7f;
  camera.distance = 33;
  aspect->offset = {0.25f, -1.5f, 7};
  TransformDrag(scene, camera, {1, 7, -3});
  EXPECT_EQ(aspect->offset.x, 0x1.e738a2p-2f);
  EXPECT_EQ(aspect->offset.y, -0x1.f2f612p+0f);
  EXPECT_EQ(aspect->offset.z, 7);
  EXPECT_EQ(aspect->scale, 1);
}

TEST(TransformDrag, RightButtonScalesWithAFloatStepAndStopsAtZero) {
  auto aspect = BoxAspect();
  const SceneList scene = AspectScene(aspect);
  const Camera camera;

  aspect->scale = 1;
  EXPECT_TRUE(TransformDrag(scene, camera, {2, 5, 7}));
  EXPECT_EQ(aspect->scale, 0x1.b851ecp-1f);  // 1 - 7 x 0.02f
  aspect->scale = 0.5f;
  TransformDrag(scene, camera, {2, 0, -10});
  EXPECT_EQ(aspect->scale, 0x1.666666p-1f);

  TransformDrag(scene, camera, {2, 0, 200});
  EXPECT_EQ(aspect->scale, 0);
  TransformDrag(scene, camera, {2, 0, 1});
  EXPECT_EQ(aspect->scale, 0);
  EXPECT_EQ(aspect->offset, (Vec3{0, 0, 0}));

  // Other button counts and scenes without an aspect change nothing.
  aspect->scale = 1;
  EXPECT_FALSE(TransformDrag(scene, camera, {3, 4, 4}));
  EXPECT_FALSE(TransformDrag(NodeScene(), camera, {2, 4, 4}));
  EXPECT_EQ(aspect->scale, 1);
  EXPECT_EQ(aspect->offset, (Vec3{0, 0, 0}));
}

TEST(ToggleTransformMode, ScaleTurnsItOnAndDoneOff) {
  bool transformMode = false;
  EXPECT_EQ(ToggleTransformMode(transformMode), "Done");
  EXPECT_TRUE(transformMode);
  EXPECT_EQ(ToggleTransformMode(transformMode), "Scale");
  EXPECT_FALSE(transformMode);
}

TEST(AddPlaceable, OnlyWithAShownAspectAndNoPlaceableBeingEdited) {
  Project project;
  AppendPlaceable(project);
  auto aspect = BoxAspect();
  aspect->offset = {1, 2, 3};
  aspect->scale = 0.75f;
  aspect->orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  const SceneList scene = AspectScene(aspect);

  project.currentPlaceable = project.placeables[0].get();
  EXPECT_FALSE(CanAddPlaceable(project.currentPlaceable, scene));
  EXPECT_EQ(AddPlaceable(project, scene), nullptr);
  project.currentPlaceable = nullptr;
  EXPECT_FALSE(CanAddPlaceable(nullptr, NodeScene()));
  EXPECT_FALSE(CanAddPlaceable(nullptr, SceneList()));
  EXPECT_EQ(project.placeables.size(), 1u);

  ASSERT_TRUE(CanAddPlaceable(nullptr, scene));
  const Placeable* added = AddPlaceable(project, scene);
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(project.placeables.size(), 2u);
  EXPECT_EQ(added, project.placeables[1].get());
  EXPECT_EQ(added->name, "Item #1");
  EXPECT_EQ(added->aspectName, "m_crate");
  EXPECT_EQ(added->position, (Vec3{1, 2, 3}));
  EXPECT_EQ(added->rotation, aspect->orientation);
  EXPECT_EQ(added->scale, 0.75f);
}

}  // namespace
}  // namespace kn
