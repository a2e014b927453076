// CScene3d: a scene slot. One animated scene of the 3D engine on screen during a time window of
// the show, played as its description file's <SCENE> block says: play rate, looping, lighting,
// fog, trail passes, a background (a clear colour or an image) and an overlay image.
// Depends on: engine (ZQX_CScene), sprites (CSprite), platform/d3d, platform/os.
#pragma once
#include <cstdint>
#include <memory>

#include "effects/scene_frames.h"
#include "platform/d3d/device.h"
#include "sprites/sprite.h"

class ZQX_CScene;

class CScene3d {
 public:
  // The host's constructor: no sprites, not loaded; the block sets the rest.
  explicit CScene3d(IDirect3DDevice8* device);
  // A slot with a background image and everything off.
  CScene3d(IDirect3DDevice8* device, const char* imageName);
  CScene3d(const CScene3d&) = delete;
  CScene3d& operator=(const CScene3d&) = delete;

  // Reads the description file. A file that cannot be opened is reported and the slot draws
  // nothing; unless the author is at work (the load policy), it also shows "ERROR! Brak pliku 3d!"
  // and posts a quit request.
  void ReadBlock(IDirect3DDevice8* device, const char* fileName);

  // Deletes the overlay, background, black and white sprites, then the engine scene. The
  // scene's device lights are left as they are.
  virtual ~CScene3d();
  virtual void SetLoaded(bool loaded);
  virtual bool bGetLoaded();
  // Stores the scene file name and, unless the slot is DYNAMIC, loads the engine scene now.
  virtual void LoadScene(IDirect3DDevice8* device, const char* fileName);
  virtual void LoadWithBlack(IDirect3DDevice8* device, const char* fileName);
  // Switches off the engine scene's lights and deletes the four sprites.
  virtual void Release();
  virtual void LoadFadeOutBlack(IDirect3DDevice8* device, const char* fileName);
  virtual void LoadFadeOutWhite(IDirect3DDevice8* device, const char* fileName);
  virtual void LoadFadeInBlack(IDirect3DDevice8* device, const char* fileName);
  virtual void LoadFadeInWhite(IDirect3DDevice8* device, const char* fileName);
  virtual void LoadFadeBlack(IDirect3DDevice8* device, const char* fileName);
  virtual void LoadFadeWhite(IDirect3DDevice8* device, const char* fileName);
  virtual void LoadFadeBlackWhite(IDirect3DDevice8* device, const char* fileName);
  virtual void LoadFadeWhiteBlack(IDirect3DDevice8* device, const char* fileName);
  // Draws the slot for one frame: deferred loading, fog, lighting, background, the scene frames
  // and the overlay. The states it sets are left as they are. Returns 0.
  virtual int32_t Render(IDirect3DDevice8* device, int32_t sceneTime);
  virtual int32_t RenderTrail(IDirect3DDevice8* device, int32_t sceneTime);
  virtual int32_t RenderFadeOutBlack(IDirect3DDevice8* device, int32_t time, int32_t fadeStart);
  virtual int32_t RenderFadeOutWhite(IDirect3DDevice8* device, int32_t time, int32_t fadeStart);
  virtual int32_t RenderFadeInBlack(IDirect3DDevice8* device, int32_t time);
  virtual int32_t RenderFadeInWhite(IDirect3DDevice8* device, int32_t time);
  virtual int32_t RenderFadeBlack(IDirect3DDevice8* device, int32_t time, int32_t fadeStart);
  virtual int32_t RenderFadeWhite(IDirect3DDevice8* device, int32_t time, int32_t fadeStart);
  virtual int32_t RenderFadeBlackWhite(IDirect3DDevice8* device, int32_t time, int32_t fadeStart);
  virtual int32_t RenderFadeWhiteBlack(IDirect3DDevice8* device, int32_t time, int32_t fadeStart);
  virtual bool bGetFog();
  virtual void SetFog(bool fog);
  virtual float fGetFogStart();
  virtual void SetFogStart(float start);
  virtual float fGetFogEnd();
  virtual void SetFogEnd(float end);
  virtual int32_t iGetFogColor();
  virtual void SetFogColor(int32_t color);
  virtual void SetDynamic(bool dynamic);
  virtual bool bGetDynamic();

  // Read-only views for the host's overlay and for tests.
  const char* SceneFile() const { return sceneFile_; }
  const SceneFramePlan& FramePlan() const { return plan_; }
  bool Lighting() const { return lighting_; }
  bool ClearScreen() const { return clearScreen_; }
  D3DCOLOR ClearColor() const;
  const char* ClearImage() const { return clearImage_; }
  bool HasClearSprite() const { return clearSprite_ != nullptr; }
  bool HasOverlay() const { return overlaySprite_ != nullptr; }
  ZQX_CScene* EngineScene() const { return engineScene_.get(); }

 private:
  // Creates the engine scene from a file: device objects, load, flags 9, near 5, far 150000.
  void CreateEngineScene(IDirect3DDevice8* device, const char* fileName, bool setFlags);
  // The fade variant loaders: their sprites first, then the engine scene.
  void LoadWithFades(IDirect3DDevice8* device, const char* fileName, bool black, bool white, bool setFlags);
  // A sprite of an image loaded with the slots' parameters (size and format from the file).
  static std::unique_ptr<CSprite> MakeImage(IDirect3DDevice8* device, const char* name);
  static void LoadImage(CSprite& sprite, IDirect3DDevice8* device, const char* name);
  // Shared shape of the fade render variants.
  int32_t RenderFaded(IDirect3DDevice8* device, int32_t time, CSprite* opening, CSprite* closing, int32_t fadeStart,
                      bool closingStrict);
  void ApplyFog(IDirect3DDevice8* device);

  char sceneFile_[256] = {};
  bool dynamic_ = false;
  bool loaded_ = false;
  // The slot is the only holder of its engine scene and frees it (and its device objects) when
  // it is deleted.
  std::unique_ptr<ZQX_CScene> engineScene_;
  bool clearScreen_ = false;
  char clearImage_[256] = {};
  std::unique_ptr<CSprite> clearSprite_;
  std::unique_ptr<CSprite> blackSprite_;
  std::unique_ptr<CSprite> whiteSprite_;
  std::unique_ptr<CSprite> overlaySprite_;
  uint8_t clearColor_[4] = {0, 0, 0, 0};  // alpha, red, green, blue
  bool fog_ = false;
  float fogStart_ = 0.0f;
  float fogEnd_ = 0.0f;
  int32_t fogColor_ = 0;
  bool lighting_ = false;
  SceneFramePlan plan_;
};
