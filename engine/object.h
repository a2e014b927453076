// The base of every scene object (meshes, skins, lights, cameras, targets): the slots the scene
// and the keyframer call. The keyframer calls Update with itself after evaluating the node that
// drives the object; the scene calls Draw on every object in load order.
// Depends on nothing but forward declarations.
#pragma once

class ZQX_CScene;
class ZQX_CKeyframer;

// Kinds reported by GetKind. A scene's active camera is the first object of kind 3 or 4; no class
// reports 3, the kind a camera object of no particular sort would have.
constexpr int ZQX_KIND_MESH = 0;
constexpr int ZQX_KIND_SEGMENTED_MESH = 1;
constexpr int ZQX_KIND_SKIN = 2;
constexpr int ZQX_KIND_CAMERA_OBJECT = 3;
constexpr int ZQX_KIND_CAMERA = 4;
constexpr int ZQX_KIND_LIGHT = 5;
constexpr int ZQX_KIND_TARGET = 6;

class ZQX_CObject {
 public:
  explicit ZQX_CObject(ZQX_CScene* scene) : scene(scene) {}
  virtual ~ZQX_CObject() = default;
  // 0 plain mesh, 1 segmented mesh, 2 skin, 4 camera or viewer, 5 light, 6 target.
  virtual int GetKind() const = 0;
  // Draws the object on the scene's device.
  virtual void Draw() = 0;
  // Takes the driving keyframer's world matrix and current frame.
  virtual void Update(ZQX_CKeyframer* keyframer) = 0;

  ZQX_CScene* scene;  // not owned
};
