// The show: everything start-up makes on the device, owned in one place and destroyed in one
// statement (a restart destroys the show and makes it again). Its players come from one list
// (host/players.cpp): each plays one block of the script, is made at start-up in the list's order,
// draws every frame at its place back to front, and goes with the show.
// Depends on: platform (d3d, d3dx font), sprites (the frame overlay), script (the tag table),
// host/render_target.
#pragma once
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "host/debug_font.h"
#include "host/render_target.h"
#include "platform/d3d/device.h"
#include "script/element.h"
#include "script/tags.h"
#include "sprites/zip_sprite.h"

// One kind of element of the show, the player of one block of the script.
class ShowPlayer {
 public:
  virtual ~ShowPlayer() = default;
  // Draws the elements that are on at demoTime (and makes or ends those whose time it is).
  virtual void Render(IDirect3DDevice8* device, int32_t demoTime) = 0;
  // Adds every element it read from the script, in script order.
  virtual void ListElements(script::Elements& out) const = 0;
};

// A player of the system's own (with its own interface) as one of the show's players: it is
// drawn through the given function.
template <class Player>
class PlayedBy final : public ShowPlayer {
 public:
  using Draw = void (*)(Player& player, IDirect3DDevice8* device, int32_t demoTime);
  PlayedBy(std::unique_ptr<Player> player, Draw draw) : player_(std::move(player)), draw_(draw) {}
  void Render(IDirect3DDevice8* device, int32_t demoTime) override { draw_(*player_, device, demoTime); }
  void ListElements(script::Elements& out) const override { player_->ListElements(out); }
  Player& player() { return *player_; }

 private:
  std::unique_ptr<Player> player_;
  Draw draw_;
};

// Releases the device objects that live in process-wide stores (the engine's textures, the shader
// effects' shared resources) when it goes, which is before the device.
class SharedDeviceObjects {
 public:
  SharedDeviceObjects() = default;
  ~SharedDeviceObjects();
  SharedDeviceObjects(const SharedDeviceObjects&) = delete;
  SharedDeviceObjects& operator=(const SharedDeviceObjects&) = delete;
};

struct Show {
  // What makes a player: the device it draws on. Null when the player could not be made.
  using MakePlayer = std::unique_ptr<ShowPlayer> (*)(IDirect3DDevice8* device);
  struct PlayerRow {
    script::Block block;  // the block it plays
    int layer;            // its place in the frame, back to front
    MakePlayer make;
  };
  // Every player, in the order start-up makes them (host/players.cpp).
  static const std::vector<PlayerRow>& Players();

  Show() = default;
  // Destroys everything in the order shutdown gives: the debug font, the players in the order
  // they were made, then the device's own objects, the device and its interface last.
  ~Show();
  Show(const Show&) = delete;
  Show& operator=(const Show&) = delete;

  // Makes every player of the list on the device, in order.
  void MakePlayers();
  // Draws every player at demoTime, back to front.
  void RenderPlayers(int32_t demoTime);
  // Every element of every player, in the order the players were made, each in script order;
  // listed once, when the players are made.
  const script::Elements& Elements() const { return elements_; }

  // The player of the given type: a player of the host's own (a ShowPlayer) or a system player
  // played through PlayedBy. Null when the show has none.
  template <class Player>
  Player* Find() const {
    for (const auto& made : players_) {
      if constexpr (std::is_base_of_v<ShowPlayer, Player>) {
        if (auto* player = dynamic_cast<Player*>(made.get())) return player;
      } else {
        if (auto* played = dynamic_cast<PlayedBy<Player>*>(made.get())) return &played->player();
      }
    }
    return nullptr;
  }

  // Members are destroyed in the reverse of this order: the device and its interface last.
  Ref<IDirect3D8> Direct3D;
  Ref<IDirect3DDevice8> Device;
  SharedDeviceObjects shared;
  std::unique_ptr<CFont> DebugFont;
  std::unique_ptr<CZipSprite> FrameOverlay;  // "kadr.png", drawn over every frame
  textureRenderTarget RenderTarget;

 private:
  std::vector<std::unique_ptr<ShowPlayer>> players_;  // in the order they were made
  std::vector<ShowPlayer*> drawOrder_;                // the same, back to front
  script::Elements elements_;
};
