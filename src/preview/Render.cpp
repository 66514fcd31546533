#include "preview/Render.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "preview/NodeGroupSpan.h"
#include "preview/Overlay.h"
#include "preview/PartObjects.h"

namespace kn {

namespace {

// The outline of one 12 x 12 grid cell just above the ground, closed.
constexpr PreviewVertex kCellMarker[5] = {
    {-6, -6, 0.01f, 0, 0}, {6, -6, 0.01f, 0, 0}, {6, 6, 0.01f, 0, 0}, {-6, 6, 0.01f, 0, 0}, {-6, -6, 0.01f, 0, 0},
};

const PreviewPartObjects* ObjectsOf(const ScenePart& part) {
  return dynamic_cast<const PreviewPartObjects*>(part.device.get());
}

bool Drawable(const PreviewPartObjects* objects) {
  return objects && objects->vertices && objects->indices && objects->triangleCount > 0;
}

// The colour number of a material: 1 .. 6 their own, 7 for every other
// (all white), 0 for unpainted.
int ColourKey(std::uint32_t faceMaterial) {
  const int material = static_cast<int>(faceMaterial & 0xffffu);
  return material >= 1 && material <= 6 ? material : (material == 0 ? 0 : 7);
}

// The painted faces of a node part in one index buffer, grouped so that a
// frame draws each colour of the part in one call. Opaque colours drawn with
// a less-or-equal depth test give a sample the colour of the nearest face
// whatever their order, except where two faces cover it at exactly the same
// depth: faces sharing an edge never do (the sample goes to one of them), so
// only faces lying over each other in one plane could. Those are drawn in
// stored order within their colour. A translucent colour (grey) blends over
// what was drawn before it, so a part that holds it with another colour
// keeps stored order and merges only neighbouring faces of one colour.
void MakePaintBatches(Device& device, const NodeGroupSpan& span, std::span<const std::uint32_t> paint,
                      PaintBatches& batches) {
  const std::size_t faces = paint.size();
  batches = PaintBatches{};
  batches.made = true;
  batches.paint.assign(paint.begin(), paint.end());

  struct Face {
    int key;
    std::size_t t;
  };
  std::vector<Face> painted;
  std::array<int, 8> rank{};  // order of first use of each colour, from 1
  int colours = 0;
  bool translucent = false;
  for (std::size_t t = 0; t < faces; ++t) {
    const int key = ColourKey(batches.paint[t]);
    if (key == 0 || !span.Triangle(t))
      continue;
    if (rank[static_cast<std::size_t>(key)] == 0) {
      rank[static_cast<std::size_t>(key)] = ++colours;
      translucent = translucent || WalkmeshColour(key).a < 1;
    }
    painted.push_back({key, t});
  }
  if (painted.empty())
    return;
  if (!translucent || colours == 1)
    std::stable_sort(painted.begin(), painted.end(), [&](const Face& x, const Face& y) {
      return rank[static_cast<std::size_t>(x.key)] < rank[static_cast<std::size_t>(y.key)];
    });

  std::vector<std::uint16_t> indices;
  indices.reserve(3 * painted.size());
  for (const Face& face : painted) {
    const std::array<std::uint16_t, 3> c = *span.Triangle(face.t);
    // As the part's own buffer holds it: mirrored in x, so wound the other way.
    indices.insert(indices.end(), {c[0], c[2], c[1]});
    if (batches.draws.empty() || batches.draws.back().material != face.key)
      batches.draws.push_back({face.key, static_cast<int>(indices.size()) - 3, 0});
    ++batches.draws.back().triangleCount;
  }
  batches.indices = device.CreateIndexBuffer(indices);
  if (!batches.indices)
    batches.draws.clear();
}

// Every painted face of a node part filled in its material's colour: from
// the part's paint batches, made again when its paint has changed; face by
// face when the device refused their buffer.
void DrawPaintedFaces(Device& device, const ScenePart& part, const PreviewPartObjects& objects) {
  const NodeMesh& mesh = *part.nodeMesh;
  const NodeGroupSpan span = GroupSpan(mesh, part.partIndex);
  const std::size_t faces = std::min(span.faceCount, static_cast<std::size_t>(objects.triangleCount));
  PaintBatches& batches = objects.paintBatches;
  const std::span<const std::uint32_t> paint =
      faces == 0 ? std::span<const std::uint32_t>() : std::span(mesh.faceMaterials).subspan(span.firstFace, faces);
  if (!batches.made || !std::ranges::equal(paint, batches.paint))
    MakePaintBatches(device, span, paint, batches);
  if (batches.indices) {
    device.SetIndices(batches.indices.get());
    for (const PaintBatches::Draw& draw : batches.draws) {
      device.SetMaterial(WalkmeshColour(draw.material));
      device.DrawIndexedTriangles(0, objects.vertexCount, draw.startIndex, draw.triangleCount);
    }
    return;
  }
  for (std::size_t t = 0; t < faces; ++t) {
    const int material = static_cast<int>(mesh.faceMaterials[span.firstFace + t] & 0xffffu);
    if (material == 0 || !span.Triangle(t))
      continue;
    device.SetMaterial(WalkmeshColour(material));
    device.DrawIndexedTriangles(0, objects.vertexCount, static_cast<int>(3 * t), 1);
  }
}

}  // namespace

Colour WalkmeshColour(int material) {
  switch (material) {
    case 1: return kDirtMaterial;
    case 2: return kRedMaterial;
    case 3: return kGreenMaterial;
    case 4: return kGreyMaterial;
    case 5: return kWoodMaterial;
    case 6: return kBlueMaterial;
    default: return kWhiteMaterial;
  }
}

Matrix4 NodeWorldMatrix(const NodeMesh& mesh) {
  const Mat3& r = mesh.orientation;
  Matrix4 world;
  world.m[0] = {-r[0], r[1], r[2], 0};
  world.m[1] = {-r[3], r[4], r[5], 0};
  world.m[2] = {-r[6], r[7], r[8], 0};
  world.m[3] = {-mesh.position.x, mesh.position.y, mesh.position.z, 1};
  return world;
}

Matrix4 AspectWorldMatrix(const AspectMesh& mesh) {
  const float s = mesh.scale;
  Matrix4 world;
  world.m[0] = {s, 0, 0, 0};
  world.m[1] = {0, s, 0, 0};
  world.m[2] = {0, 0, s, 0};
  world.m[3] = {mesh.offset.x, mesh.offset.y, mesh.offset.z, 1};
  return world;
}

PreviewResources CreatePreviewResources(Device& device) {
  device.SetTransform(TransformSlot::World, Identity4());
  PreviewResources resources;
  resources.cellMarker = device.CreateVertexBuffer(kCellMarker);
  return resources;
}

void RenderScene(Device& device, const PreviewResources& resources, const SceneList& scene,
                 const FrameState& frame, const FrameOverlay* overlay) {
  const bool walkmesh = frame.mode == ViewMode::WalkmeshView;
  device.SetTransform(TransformSlot::View, ViewMatrix(frame.camera));
  device.Clear(kBackground, 1.0f);
  device.BeginScene();

  device.SetTransform(TransformSlot::World, Translation(12.0f * static_cast<float>(frame.highlightCell[0]),
                                                        -12.0f * static_cast<float>(frame.highlightCell[1]), 0));
  device.SetStreamSource(resources.cellMarker.get());
  device.SetMaterial(kWhiteMaterial);
  device.SetTexture(nullptr);
  device.SetFillMode(FillMode::Wireframe);
  if (resources.cellMarker)
    device.DrawLineStrip(0, 4);
  if (!walkmesh)
    device.SetFillMode(FillMode::Solid);

  for (const ScenePart& part : scene) {
    // A node's later parts keep the world transform and material of its part 0.
    if (part.nodeMesh && part.partIndex == 0) {
      device.SetTransform(TransformSlot::World, NodeWorldMatrix(*part.nodeMesh));
      device.SetMaterial(part.nodeMesh.get() == frame.pickedNode ? kWhiteMaterial : kGreyMaterial);
    } else if (part.aspectMesh) {
      device.SetTransform(TransformSlot::World, AspectWorldMatrix(*part.aspectMesh));
    }
    const PreviewPartObjects* objects = ObjectsOf(part);
    if (!walkmesh)
      device.SetTexture(objects ? objects->texture.get() : nullptr);
    // A part whose buffers could not be made, or that holds no triangle, draws nothing.
    if (!Drawable(objects))
      continue;
    device.SetStreamSource(objects->vertices.get());
    device.SetIndices(objects->indices.get());
    device.DrawIndexedTriangles(0, objects->vertexCount, 0, objects->triangleCount);
    if (walkmesh && part.nodeMesh) {
      device.SetFillMode(FillMode::Solid);
      DrawPaintedFaces(device, part, *objects);
      device.SetFillMode(FillMode::Wireframe);
      device.SetMaterial(kGreyMaterial);
    }
  }

  if (overlay) DrawOverlay(device, *overlay, frame, resources.overlay);
  device.EndScene();
  device.Present();
}

}  // namespace kn
