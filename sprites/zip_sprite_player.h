// CZipSpritePlayer: plays the <XIMAGE> blocks of the script. Each entry shows one image of the
// archive demo.bin as an archive sprite from its start to its end time, moving, scaling, turning
// and fading by the timed image-layer rules; its sprite is created at start-up (load time 0),
// between its load time and its end, or at its start at the latest, and destroyed after the end.
// Depends on: sprites/image_layer (block items, motion rules), sprites/zip_sprite, platform/os
// (script words, archive password).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d/device.h"
#include "sprites/image_layer.h"
#include "sprites/zip_sprite.h"
#include "script/element.h"

class CZipSpritePlayer {
 public:
  // Reads every <XIMAGE> block of the script (words compared exactly as written, up to "</DEMO>")
  // and creates the sprites of entries whose load time is 0. A script that cannot be opened shows
  // "ERROR! Brak pliku demo.ini!", posts a quit request and leaves the player without entries.
  CZipSpritePlayer(const char* scriptPath, IDirect3DDevice8* device);
  CZipSpritePlayer(const CZipSpritePlayer&) = delete;
  CZipSpritePlayer& operator=(const CZipSpritePlayer&) = delete;

  // Destroys every sprite that still exists.
  virtual ~CZipSpritePlayer();
  // Does nothing: the constructor has read the script.
  virtual HRESULT Init(IDirect3DDevice8* device);
  // Destroys every sprite that exists; entries created again later get new ones on time.
  virtual void Release();
  // One frame at time t: every entry in script order, each drawn over the ones before. Returns 0.
  virtual HRESULT Render(IDirect3DDevice8* device, int32_t time);

  // For inspection: the entries as read and their sprites (null while an entry has none).
  int EntryCount() const { return static_cast<int>(layers_.size()); }
  const ImageLayer& Entry(int i) const { return layers_[static_cast<size_t>(i)]; }
  CZipSprite* Sprite(int i) const { return sprites_[static_cast<size_t>(i)].get(); }
  // Every block read, as its author wrote it.
  void ListElements(script::Elements& out) const;

 private:
  // Reads the blocks into the entries sized by the counting pass.
  void ReadScript(const char* scriptPath, IDirect3DDevice8* device);
  // The entry's archive sprite: "demo.bin", the entry's name, the archive password, white.
  std::unique_ptr<CZipSprite> MakeSprite(const ImageLayer& layer, IDirect3DDevice8* device) const;

  // One array per field group: the block's items and the entry's sprite.
  std::vector<ImageLayer> layers_;
  std::vector<std::unique_ptr<CZipSprite>> sprites_;
};
