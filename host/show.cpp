// The show's ownership and its players' order (see show.h).
#include "host/show.h"

#include <algorithm>

#include "effects/vshader.h"
#include "engine/texture_store.h"

// Runs as the Show's `shared` member goes, which is after the players, font, overlay and render
// target and before Device and Direct3D, so these releases still have a device.
SharedDeviceObjects::~SharedDeviceObjects() {
  // Device objects cannot outlive the context they were made in.
  ZQX_ReleaseTextures();
  CVShader::ReleaseShared();
}

// The body runs before any member is destroyed. drawOrder_ holds raw pointers into players_, so it
// is emptied first, and the players are freed in the order they were made.
Show::~Show() {
  DebugFont.reset();
  drawOrder_.clear();
  for (auto& player : players_) player.reset();
}

void Show::MakePlayers() {
  const std::vector<PlayerRow>& rows = Players();
  std::vector<std::pair<int, ShowPlayer*>> layered;
  for (const PlayerRow& row : rows) {
    // A null from make drops the row: that player is never kept, drawn or listed.
    if (std::unique_ptr<ShowPlayer> player = row.make(Device.get())) {
      layered.emplace_back(row.layer, player.get());
      players_.push_back(std::move(player));
    }
  }
  // stable_sort keeps list order within a layer: rows A, B, C at layers 2, 1, 1 draw B, C, A.
  std::stable_sort(layered.begin(), layered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  drawOrder_.clear();
  for (const auto& [layer, player] : layered) drawOrder_.push_back(player);
  elements_.clear();
  for (const auto& player : players_) player->ListElements(elements_);
}

void Show::RenderPlayers(int32_t demoTime) {
  for (ShowPlayer* player : drawOrder_) player->Render(Device.get(), demoTime);
}
