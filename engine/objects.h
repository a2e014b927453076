// The scene objects that draw nothing of their own: point objects, lights (device point lights,
// with an optional glow quad), targets, and the two cameras, which set the device's projection
// and view. A camera takes its view from its keyframer's world matrix; a viewer looks from its
// position at its target, turned by its roll. Depends on object, keyframer, tracks, view_math.
#pragma once
#include <memory>

#include "engine/keyframer.h"
#include "engine/math_types.h"
#include "engine/object.h"
#include "engine/tracks.h"

// An object that has a position and nothing else to draw.
class ZQX_CPointObject : public ZQX_CObject {
 public:
  using ZQX_CObject::ZQX_CObject;
  void Draw() override {}
  // Position = the translation row of the keyframer's world matrix.
  void Update(ZQX_CKeyframer* keyframer) override;

  ZQX_CVector position;
};

class ZQX_CLight : public ZQX_CPointObject {
 public:
  using ZQX_CPointObject::ZQX_CPointObject;
  int GetKind() const override { return ZQX_KIND_LIGHT; }
  // The glow: a 15 × 15 quad facing the camera at the light, drawn only with scene flag 0x01 and
  // a glow material.
  void Draw() override;
  // Moves the light, then sets its device light (a grey-white point light of range 500) and
  // enables it.
  void Update(ZQX_CKeyframer* keyframer) override;

  int lightIndex = 0;  // device light index
  ZQX_CVector spare;   // not used
};

class ZQX_CTarget : public ZQX_CPointObject {
 public:
  using ZQX_CPointObject::ZQX_CPointObject;
  int GetKind() const override { return ZQX_KIND_TARGET; }
};

class ZQX_CCameraObject : public ZQX_CPointObject {
 public:
  using ZQX_CPointObject::ZQX_CPointObject;
  // Position; then the field of view from its track, when it has one.
  void Update(ZQX_CKeyframer* keyframer) override;
  // Sets the device's projection and view transforms.
  virtual void SetView() = 0;

  std::unique_ptr<ZQX_CValueEnvelope> fovTrack;
  float fov = 1.0367256f;  // vertical, degrees
  ZQX_CMatrix viewMatrix;

 protected:
  // Projection from the field of view and the scene's aspect, near and far planes.
  void SetProjection();
};

class ZQX_CViewer : public ZQX_CCameraObject {
 public:
  using ZQX_CCameraObject::ZQX_CCameraObject;
  int GetKind() const override { return ZQX_KIND_CAMERA; }
  // As a camera object; then the roll from its track, when it has one.
  void Update(ZQX_CKeyframer* keyframer) override;
  // Projection; view = look-at from the position to the target, turned by the roll. Without a
  // target the viewer looks along +z.
  void SetView() override;

  std::unique_ptr<ZQX_CValueEnvelope> rollTrack;
  float roll = 0.0f;  // degrees
  ZQX_CTarget* target = nullptr;  // not owned
};

class ZQX_CCamera : public ZQX_CCameraObject {
 public:
  using ZQX_CCameraObject::ZQX_CCameraObject;
  int GetKind() const override { return ZQX_KIND_CAMERA; }
  // As a camera object; then the view = the affine inverse of the keyframer's world matrix.
  void Update(ZQX_CKeyframer* keyframer) override;
  // Projection; the view matrix as the last Update left it.
  void SetView() override;
};
