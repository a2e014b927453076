// The archive image player (see zip_sprite_player.h).
#include "sprites/zip_sprite_player.h"

#include <cstring>

#include "platform/os/settings.h"
#include "script/load_policy.h"
#include "script/script_file.h"
#include "script/tags.h"

namespace {

constexpr const char* kArchive = "demo.bin";

// Counts the archive-image tags before "</DEMO>" or the end of the script.
bool CountBlocks(const char* scriptPath, size_t& count) {
  os::ScriptWordReader script;
  if (!script::OpenScript(script, scriptPath)) return false;
  count = 0;
  std::string word;
  while (script.ReadWord(word) && word != "</DEMO>")
    if (word == script::TagWord(script::Block::XImage)) ++count;
  return true;
}

}  // namespace

CZipSpritePlayer::CZipSpritePlayer(const char* scriptPath, IDirect3DDevice8* device) {
  ReadScript(scriptPath, device);
}

CZipSpritePlayer::~CZipSpritePlayer() { Release(); }

void CZipSpritePlayer::ReadScript(const char* scriptPath, IDirect3DDevice8* device) {
  size_t count = 0;
  if (!CountBlocks(scriptPath, count)) return;

  os::ScriptWordReader script;
  if (!script::OpenScript(script, scriptPath)) return;
  layers_.assign(count, ImageLayer{});
  sprites_.resize(count);
  size_t filled = 0;
  // The fade word ends up in word, so a block whose last item is "</DEMO>" ends the scan as the
  // counting pass did.
  char word[os::ScriptWordReader::kWordBuffer] = {};
  while (std::strcmp(word, "</DEMO>") != 0 && script.ReadWord(word)) {
    if (std::strcmp(word, script::TagWord(script::Block::XImage)) != 0) continue;
    // The two passes see the same tags; should they ever differ, surplus blocks are read and
    // dropped rather than stored past the entries.
    ImageLayer scratch;
    ImageLayer& layer = filled < count ? layers_[filled] : scratch;
    ReadImageLayerItems(script, layer, word, script::TagWord(script::Block::XImage));
    if (&layer == &scratch) continue;
    if (script::LoadsWhileReading(layer.loadTime, layer.endTime)) sprites_[filled] = MakeSprite(layer, device);
    ++filled;
  }
  layers_.resize(filled);
  sprites_.resize(filled);
}

void CZipSpritePlayer::ListElements(script::Elements& out) const {
  for (const ImageLayer& layer : layers_)
    out.push_back({script::Block::XImage, layer.name, layer.line, layer.loadTime, layer.startTime, layer.endTime});
}

std::unique_ptr<CZipSprite> CZipSpritePlayer::MakeSprite(const ImageLayer& layer, IDirect3DDevice8* device) const {
  const std::string password = os::ArchivePassword();
  auto sprite = std::make_unique<CZipSprite>(kArchive, layer.name, password.c_str(), 255, 255, 255, 255, device);
  ReportArchiveLoad(*sprite, kArchive, layer.name, false,
                    std::string(script::kScriptName) + ":" + std::to_string(layer.line));
  return sprite;
}

HRESULT CZipSpritePlayer::Init(IDirect3DDevice8* device) { return 0; }

void CZipSpritePlayer::Release() {
  for (std::unique_ptr<CZipSprite>& sprite : sprites_) sprite.reset();
}

HRESULT CZipSpritePlayer::Render(IDirect3DDevice8* device, int32_t time) {
  for (size_t i = 0; i < layers_.size(); ++i)
    PlayImageLayer(layers_[i], sprites_[i], time, [&] { return MakeSprite(layers_[i], device); });
  return 0;
}
