// The show's players: one row for each block of the script that draws, in the order start-up
// makes them, with each one's place in the frame. A new kind of block is a player and a row here
// (and its row in the script's tag table).
#include "anim/anim_player.h"
#include "effects/radial_zoom.h"
#include "effects/vshader.h"
#include "host/scene_track.h"
#include "host/image_track.h"
#include "host/show.h"
#include "sprites/zip_sprite_player.h"

namespace {

using script::Block;

// The frame's layers, back to front.
enum Layer { kZoomLayer, kSceneLayer, kShaderLayer, kArchiveImageLayer, kImageLayer, kAnimationLayer };

template <class Track>
std::unique_ptr<ShowPlayer> MakeTrack(IDirect3DDevice8* device) {
  return std::make_unique<Track>(device);
}

std::unique_ptr<ShowPlayer> MakeShaderPlayer(IDirect3DDevice8*) {
  auto player = std::make_unique<CVShaderPlayer>();
  player->Init(script::kScriptName);
  return std::make_unique<PlayedBy<CVShaderPlayer>>(
      std::move(player), [](CVShaderPlayer& p, IDirect3DDevice8* device, int32_t t) { p.Render(t, device); });
}

std::unique_ptr<ShowPlayer> MakeAnimPlayer(IDirect3DDevice8* device) {
  auto player = std::make_unique<CAnimPlayer>();
  player->Init(device);
  return std::make_unique<PlayedBy<CAnimPlayer>>(
      std::move(player), [](CAnimPlayer& p, IDirect3DDevice8* device, int32_t t) { p.Render(device, t); });
}

std::unique_ptr<ShowPlayer> MakeRadialZoomPlayer(IDirect3DDevice8* device) {
  auto player = std::make_unique<CRadialZoomPlayer>();
  player->Init(device);
  return std::make_unique<PlayedBy<CRadialZoomPlayer>>(
      std::move(player), [](CRadialZoomPlayer& p, IDirect3DDevice8* device, int32_t t) { p.Render(device, t); });
}

std::unique_ptr<ShowPlayer> MakeArchiveImagePlayer(IDirect3DDevice8* device) {
  return std::make_unique<PlayedBy<CZipSpritePlayer>>(
      std::make_unique<CZipSpritePlayer>(script::kScriptName, device),
      [](CZipSpritePlayer& p, IDirect3DDevice8* device, int32_t t) { p.Render(device, t); });
}

}  // namespace

const std::vector<Show::PlayerRow>& Show::Players() {
  static const std::vector<PlayerRow> rows = {
      {Block::Scene3d, kSceneLayer, MakeTrack<SceneTrack>},
      {Block::Image, kImageLayer, MakeTrack<ImageTrack>},
      {Block::VShader, kShaderLayer, MakeShaderPlayer},
      {Block::Animation, kAnimationLayer, MakeAnimPlayer},
      {Block::RadialZoom, kZoomLayer, MakeRadialZoomPlayer},
      {Block::XImage, kArchiveImageLayer, MakeArchiveImagePlayer},
  };
  return rows;
}
