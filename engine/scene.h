// ZQX_CScene: one loaded "TROVA" scene with its materials, objects, keyframer tree and lens
// flares, and the device objects they share (the light-glow quad and the tweening declaration).
// Load turns the file's descriptions into device objects and resolves every name to a pointer;
// Render evaluates the tree at a frame, sets the active camera, draws every object in load order
// and then the flares, without allocating. A damaged file keeps what was read whole before the
// damage; a scene without a camera draws nothing. The device must outlive the scene.
// Depends on every other part of the engine, sprites (the flares) and platform/d3d.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/keyframer.h"
#include "engine/name_list.h"
#include "engine/object.h"
#include "engine/scene_format.h"
#include "platform/d3d/device.h"

class ZQX_CMaterial;
class ZQX_CCameraObject;
class CFlareTrack;

// Scene flags.
constexpr DWORD ZQX_SCENE_GLOWS = 0x01;        // draw light glows
constexpr DWORD ZQX_SCENE_MORPHING = 0x04;     // allow morphing
constexpr DWORD ZQX_SCENE_UNUSED_08 = 0x08;    // read by nothing; part of the word the scene slots set
constexpr DWORD ZQX_SCENE_SOFTWARE_VP = 0x10;  // software vertex processing around mesh draws
// The flags word the show's scene slots set after loading (9): glows on, morphing off, and the
// unused bit.
constexpr DWORD ZQX_SCENE_SLOT_FLAGS = ZQX_SCENE_GLOWS | ZQX_SCENE_UNUSED_08;

class ZQX_CScene {
 public:
  // Near 1, far 1000, aspect 0.75, no device, and the material "$EMPTYMATERIAL" (untextured).
  ZQX_CScene();
  // Frees everything the scene made; device lights are left as they are.
  ~ZQX_CScene();
  ZQX_CScene(const ZQX_CScene&) = delete;
  ZQX_CScene& operator=(const ZQX_CScene&) = delete;

  // Stores the flags and the device (adding 0x10 on a device with mixed vertex processing) and
  // creates the glow quad and the tweening declaration; stops silently at a failing device call.
  void InitDevice(IDirect3DDevice8* device, DWORD flags);
  // Reads a scene file. Throws ZQX_CException(4) without a device; a file that cannot be opened
  // adds nothing; a damaged file adds what was read whole before the damage.
  void Load(IDirect3DDevice8* device, const char* path);
  // Replaces the whole flags word.
  void SetFlags(DWORD flags) { this->flags = flags; }
  // Draws the scene at the frame (nothing without a device or an active camera).
  void Render(float frame);
  // Switches off the device lights this scene's lights use.
  void DisableLights();

  ZQX_CObject* FindObject(const char* name) const { return name ? objects.Find(name) : nullptr; }
  ZQX_CMaterial* FindMaterial(const char* name) const { return name ? materials.Find(name) : nullptr; }

  ZQX_CNameList<ZQX_CKeyframer> keyframerNames;  // each record's first name
  ZQX_CNameList<ZQX_CObject> objects;            // draw order
  ZQX_CNameList<ZQX_CMaterial> materials;
  DWORD flags = 0;
  IDirect3DDevice8* device = nullptr;  // not owned
  float nearPlane = 1.0f;
  float farPlane = 1000.0f;
  float aspect = 0.75f;  // height ÷ width
  ZQX_CCameraObject* activeCamera = nullptr;  // not owned
  uint32_t frameCount = 0;
  uint32_t lightCount = 0;
  ZQX_SceneRead readResult = ZQX_SceneRead::kComplete;  // how the last Load's file read ended
  ZQX_CMaterial* glowMaterial = nullptr;  // not owned; nothing in the engine sets it
  std::unique_ptr<ZQX_CKeyframer> rootKeyframer;
  Ref<IDirect3DVertexBuffer8> glowVertices;  // 4 × D3DFVF_XYZ
  Ref<IDirect3DIndexBuffer8> glowIndices;    // 6 × 16 bits
  DWORD tweenShader = 0;                     // 0 until created
  std::unique_ptr<CFlareTrack> flareTrack;

 private:
  friend class ZQX_SceneLoader;
  // Everything the scene made, in the order made; the name lists only borrow.
  std::vector<std::unique_ptr<ZQX_CMaterial>> ownedMaterials_;
  std::vector<std::unique_ptr<ZQX_CObject>> ownedObjects_;
  ZQX_CMatrixStack stack_;  // kept between frames so Render allocates nothing
};
