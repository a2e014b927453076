// The scene slot (see scene3d.h): its description file, loading and drawing.
#include "effects/scene3d.h"

#include <cstring>

#include "engine/scene.h"
#include "script/diagnostics.h"
#include "script/load_policy.h"
#include "script/script_file.h"
#include "script/tags.h"
#include "platform/os/settings.h"

namespace {

// Comparison is exact and case-sensitive; ReadBlock uppercases each keyword word first, so the
// author's case does not matter, while file names are read into separate strings and keep theirs.
bool Is(const char* word, const char* keyword) { return std::strcmp(word, keyword) == 0; }

}  // namespace

// The device is not used; every member keeps its default until ReadBlock or one of the loaders
// fills it.
CScene3d::CScene3d(IDirect3DDevice8*) {}

// The image is loaded at once, but clearScreen_ stays false, so Render does not draw it; only
// RenderFaded draws a background sprite whenever one exists.
CScene3d::CScene3d(IDirect3DDevice8* device, const char* imageName) {
  clearSprite_ = MakeImage(device, imageName);
}

CScene3d::~CScene3d() {
  overlaySprite_.reset();
  clearSprite_.reset();
  blackSprite_.reset();
  whiteSprite_.reset();
}

// All four colour components at 255, so the image is drawn fully opaque and untinted until a fade
// sets its alpha.
std::unique_ptr<CSprite> CScene3d::MakeImage(IDirect3DDevice8* device, const char* name) {
  auto sprite = std::make_unique<CSprite>(255, 255, 255, 255);
  LoadImage(*sprite, device, name);
  return sprite;
}

void CScene3d::LoadImage(CSprite& sprite, IDirect3DDevice8* device, const char* name) {
  // Size and format from the file, no filtering, default mip filter, no colour key.
  sprite.LoadFromFileEx(name, device, 0, 0, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, 1, D3DX_DEFAULT, 0, nullptr,
                        nullptr);
}

// clearColor_ is kept in alpha, red, green, blue order, the same order D3DCOLOR_ARGB takes; {255,
// 0, 0, 128} gives 0xFF000080.
D3DCOLOR CScene3d::ClearColor() const {
  return D3DCOLOR_ARGB(clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]);
}

// Only lighting, the background and fade sprites and the play rate are reset here. Fog, looping,
// trails, the clear flag and colour, the overlay and any engine scene keep their earlier values
// unless the block names them again.
void CScene3d::ReadBlock(IDirect3DDevice8* device, const char* fileName) {
  lighting_ = false;
  clearSprite_.reset();
  blackSprite_.reset();
  whiteSprite_.reset();
  plan_.playRate = 1.0f;

  os::ScriptWordReader block;
  // A description that cannot be read leaves the slot drawing nothing, and is said like any missing
  // file. To a viewer it also ends the show with a box; while the author is at work (debug mode,
  // offline) the show goes on, so a reload after renaming a description keeps the session.
  const bool opened = script::CurrentLoadPolicy().authoring ? block.Load(fileName)
                                                            : script::OpenOrQuit(block, fileName, "ERROR! Brak pliku 3d!");
  if (!opened) {
    script::ReportMissingFile("scene description file", fileName);
    return;
  }
  char word[os::ScriptWordReader::kWordBuffer] = {};
  // An ON/OFF option whose word is neither leaves its setting as it was; the author hears of it.
  auto onOff = [&](const char* option, bool read, const char* otherwise) {
    script::ExpectWord(block, option, "word", read, word, {"ON", "OFF"}, otherwise);
  };
  // The empty starting word lets the loop begin. Options read their argument into word, so an
  // argument that is </SCENE> also ends the block.
  while (!Is(word, "</SCENE>")) {
    if (!block.ReadWord(word)) {
      // The block's end is missing: stop at the end of the file.
      script::Report(fileName, "the scene description has no </SCENE> at its end");
      break;
    }
    os::StrUpper(word);
    if (Is(word, "<SCENE>")) {
      std::string name;
      // A <SCENE> tag with no word after it changes nothing.
      if (block.ReadWord(name)) {
        script::CheckNamedFile(script::Where(block), "scene file", name);
        LoadScene(device, name.c_str());
      }
    } else if (Is(word, "<PLAYRATE>")) {
      // A rate that is NaN fails the >= test below and becomes 0, the same as a negative rate.
      if (!block.ReadFloat(plan_.playRate)) script::ExpectNumbers(block, "<PLAYRATE>", 0, 1, "play rate");
      // A negative rate would run the scene backwards through unsigned frame numbers; it holds
      // the first frame instead. A rate past kMaxPlayRate (infinity included) is held there.
      if (!(plan_.playRate >= 0.0f)) plan_.playRate = 0.0f;
      if (plan_.playRate > kMaxPlayRate) {
        script::ReportAt(block, "<PLAYRATE> " + script::Number(plan_.playRate) + " is held to " +
                                    script::Number(kMaxPlayRate));
        plan_.playRate = kMaxPlayRate;
      }
    } else if (Is(word, "LOOP")) {
      // LOOP and NO_LOOP are bare words without brackets; when both appear, the last one in the
      // block wins.
      plan_.loop = true;
    } else if (Is(word, "NO_LOOP")) {
      plan_.loop = false;
    } else if (Is(word, "<LIGHTING>")) {
      const bool read = block.ReadWord(word);
      os::StrUpper(word);
      if (Is(word, "ON")) lighting_ = true;
      if (Is(word, "OFF")) lighting_ = false;
      onOff("<LIGHTING>", read, "lighting is left as it was");
    } else if (Is(word, "<FOG>")) {
      const bool read = block.ReadWord(word);
      os::StrUpper(word);
      if (Is(word, "ON")) fog_ = true;
      if (Is(word, "OFF")) fog_ = false;
      onOff("<FOG>", read, "fog is left as it was");
      // The three numbers are read even after OFF, in order, stopping at the first failure. For
      // "<FOG> ON 100 abc", only fogStart_ is set and numbers is 1, so the report names the
      // missing end and colour.
      int numbers = block.ReadFloat(fogStart_) ? 1 : 0;
      if (numbers == 1 && block.ReadFloat(fogEnd_)) ++numbers;
      if (numbers == 2 && block.ReadNumber(fogColor_)) ++numbers;
      script::ExpectNumbers(block, "<FOG>", numbers, 3, "start, end, colour");
    } else if (Is(word, "<BLUR>")) {
      const bool read = block.ReadWord(word);
      os::StrUpper(word);
      if (Is(word, "OFF")) plan_.blur = false;
      onOff("<BLUR>", read, "trails are left as they were");
      // Count and step follow only ON; OFF, or an unknown word, reads no numbers. A count of 0 or
      // less draws no trail passes.
      if (Is(word, "ON")) {
        plan_.blur = true;
        script::ExpectNumbers(block, "<BLUR>", block.ReadNumbers({&plan_.blurCount, &plan_.blurStep}), 2,
                              "count, step");
        if (plan_.blurStep < 0) plan_.blurStep = 0;  // trails follow the scene, never precede it
        // Each pass draws the whole scene again, so the count is held to the setting.
        if (plan_.blurCount > os::MaxBlurCount()) {
          script::ReportAt(block, "<BLUR> count " + std::to_string(plan_.blurCount) + " is held to " +
                                      std::to_string(os::MaxBlurCount()) + " (DEMO_MAX_BLUR_COUNT)");
          plan_.blurCount = os::MaxBlurCount();
        }
      }
    } else if (Is(word, "<CLEARSCREEN>")) {
      // Any use of the tag first turns the background off and drops its sprite. OFF, or a word
      // that is neither ON nor OFF, leaves Render clearing to transparent black.
      clearScreen_ = false;
      clearSprite_.reset();
      block.ReadWord(word);
      os::StrUpper(word);
      if (Is(word, "ON")) {
        clearScreen_ = true;
        block.ReadWord(word);
        os::StrUpper(word);
        if (Is(word, "COLOR")) {
          // The array starts from the current colour, so a component that ReadNumbers does not
          // write keeps its old value.
          int32_t argb[4] = {clearColor_[0], clearColor_[1], clearColor_[2], clearColor_[3]};
          script::ExpectNumbers(block, "<CLEARSCREEN>", block.ReadNumbers({&argb[0], &argb[1], &argb[2], &argb[3]}),
                                4, "alpha, red, green, blue");
          // Only the low 8 bits are kept: 300 becomes 44 and -1 becomes 255.
          for (int i = 0; i < 4; ++i) clearColor_[i] = static_cast<uint8_t>(argb[i]);
        } else {
          std::string name;
          block.ReadWord(name);
          script::CheckNamedFile(script::Where(block), "background image", name);
          os::StoreName(clearImage_, sizeof clearImage_, name);
          clearSprite_ = std::make_unique<CSprite>(255, 255, 255, 255);
          // dynamic_ is tested here, so SetDynamic must be called before ReadBlock for the load to
          // be deferred. When it is deferred, the sprite stays empty until Render's first frame
          // loads clearImage_ into it.
          if (!dynamic_ || script::CurrentLoadPolicy().everything) LoadImage(*clearSprite_, device, clearImage_);
        }
      }
    } else if (Is(word, "<ONSCREEN>")) {
      // Any use drops the previous overlay. ON with a name loads the new one immediately, whether
      // or not the slot is dynamic.
      overlaySprite_.reset();
      block.ReadWord(word);
      os::StrUpper(word);
      if (Is(word, "ON")) {
        std::string name;
        block.ReadWord(name);
        script::CheckNamedFile(script::Where(block), "overlay image", name);
        overlaySprite_ = MakeImage(device, name.c_str());
      }
    } else if (Is(word, "</SCENE>")) {
      // the end of the block: the loop stops here
    } else if (script::LooksLikeTag(word)) {
      const std::string nearest =
          script::NearestWord(word, {"<SCENE>", "<PLAYRATE>", "<LIGHTING>", "<FOG>", "<BLUR>", "<CLEARSCREEN>",
                                     "<ONSCREEN>", "</SCENE>"});
      script::ReportAt(block, std::string("unknown keyword ") + word + " in a scene description is skipped" +
                                  (nearest.empty() ? std::string() : " (did you mean " + nearest + "?)"));
    }
  }
}

// loaded_ is set before loading, so Render's deferred path runs at most once, even for a file that
// cannot be opened, unless SetLoaded(false) clears it. Assigning engineScene_ frees any earlier
// scene. The near and far planes override whatever the file set.
void CScene3d::CreateEngineScene(IDirect3DDevice8* device, const char* fileName, bool setFlags) {
  loaded_ = true;
  engineScene_ = std::make_unique<ZQX_CScene>();
  engineScene_->InitDevice(device, 0);
  engineScene_->Load(device, fileName);
  if (engineScene_->readResult == ZQX_SceneRead::kCannotOpen)
    script::ReportMissingFile("scene file", fileName);
  else if (engineScene_->readResult != ZQX_SceneRead::kComplete)
    script::Report(fileName, "not a scene file, or damaged: only what was read before the damage is shown");
  if (setFlags) engineScene_->SetFlags(ZQX_SCENE_SLOT_FLAGS);
  engineScene_->farPlane = 150000.0f;
  engineScene_->nearPlane = 5.0f;
  // A frame count of 0xFFFFFFFF would wrap the length to 0; it is held at the largest length.
  plan_.loopLength = engineScene_->frameCount + 1u;
  if (plan_.loopLength == 0) plan_.loopLength = 0xFFFFFFFFu;
}

// The name is stored before the dynamic test so that Render can load it later. In a non-dynamic
// block, each <SCENE> replaces the engine scene created by the previous one.
void CScene3d::LoadScene(IDirect3DDevice8* device, const char* fileName) {
  std::string name(fileName);
  os::StoreName(sceneFile_, sizeof sceneFile_, name);
  if (dynamic_ && !script::CurrentLoadPolicy().everything) return;
  CreateEngineScene(device, sceneFile_, true);
}

// The fade images come from fixed paths. A sprite that is not requested is left as it was, so one
// loaded earlier stays.
void CScene3d::LoadWithFades(IDirect3DDevice8* device, const char* fileName, bool black, bool white, bool setFlags) {
  if (white) whiteSprite_ = MakeImage(device, "data\\white.jpg");
  if (black) blackSprite_ = MakeImage(device, "data\\black.jpg");
  CreateEngineScene(device, fileName, setFlags);
}

void CScene3d::LoadWithBlack(IDirect3DDevice8* d, const char* f) { LoadWithFades(d, f, true, false, true); }
void CScene3d::LoadFadeOutBlack(IDirect3DDevice8* d, const char* f) { LoadWithFades(d, f, true, false, true); }
void CScene3d::LoadFadeOutWhite(IDirect3DDevice8* d, const char* f) { LoadWithFades(d, f, false, true, true); }
void CScene3d::LoadFadeInBlack(IDirect3DDevice8* d, const char* f) { LoadWithFades(d, f, true, false, true); }
void CScene3d::LoadFadeInWhite(IDirect3DDevice8* d, const char* f) { LoadWithFades(d, f, false, true, true); }
void CScene3d::LoadFadeBlack(IDirect3DDevice8* d, const char* f) { LoadWithFades(d, f, true, false, true); }
void CScene3d::LoadFadeWhite(IDirect3DDevice8* d, const char* f) { LoadWithFades(d, f, false, true, true); }
// Only this loader skips the engine flags; both two-colour loaders load both sprites.
void CScene3d::LoadFadeBlackWhite(IDirect3DDevice8* d, const char* f) { LoadWithFades(d, f, true, true, false); }
void CScene3d::LoadFadeWhiteBlack(IDirect3DDevice8* d, const char* f) { LoadWithFades(d, f, true, true, true); }

// The engine scene stays alive. A later Render still draws it, with the background falling back to
// the clear colour and no overlay.
void CScene3d::Release() {
  if (engineScene_) engineScene_->DisableLights();
  overlaySprite_.reset();
  clearSprite_.reset();
  blackSprite_.reset();
  whiteSprite_.reset();
}

// Fog is switched off explicitly when unset, so fog left on by earlier drawing does not carry into
// this slot. FloatBits passes the float's bit pattern, which the start and end render states take
// as a DWORD.
void CScene3d::ApplyFog(IDirect3DDevice8* device) {
  if (fog_) {
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, static_cast<DWORD>(fogColor_));
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGSTART, FloatBits(fogStart_));
    device->SetRenderState(D3DRS_FOGEND, FloatBits(fogEnd_));
  } else {
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
  }
}

int32_t CScene3d::Render(IDirect3DDevice8* device, int32_t sceneTime) {
  // On the first frame of a dynamic slot, the stored scene is created and the background image is
  // loaded into the sprite ReadBlock left empty.
  if (dynamic_ && !loaded_ && sceneFile_[0] != '\0') {
    CreateEngineScene(device, sceneFile_, true);
    if (clearSprite_) LoadImage(*clearSprite_, device, clearImage_);
  }
  // Without an engine scene, nothing is drawn at all, not even the clear.
  if (!engineScene_) return 0;

  ApplyFog(device);
  // Lighting is switched off first and then on again only when the block asked for it; the flags
  // are applied again every lit frame.
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  if (lighting_) {
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    engineScene_->SetFlags(ZQX_SCENE_SLOT_FLAGS);
  }

  if (!clearScreen_)
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
  else if (clearSprite_)
    clearSprite_->Draw();  // the image form clears nothing, not even depth
  else
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ClearColor(), 1.0f, 0);

  // The main frame and then any trail passes, all drawn over the same cleared target.
  ForEachSceneFrame(plan_, sceneTime, [&](uint32_t frame) { engineScene_->Render(static_cast<float>(frame)); });

  if (overlaySprite_) overlaySprite_->Draw();
  return 0;
}

// Trail passes here ignore plan_.blur. With looping, up to three frames 100 apart are drawn: for
// length 250 and n = 180, the frames are 180, 30 and 130. Without looping, the raw time is
// compared with the length and the unrounded product is drawn. Nothing is cleared and lighting is
// not set.
int32_t CScene3d::RenderTrail(IDirect3DDevice8* device, int32_t sceneTime) {
  ApplyFog(device);
  if (!engineScene_) return 0;
  const uint32_t n = SceneFrameNumber(sceneTime, plan_.playRate);
  const uint32_t length = plan_.loopLength;
  if (plan_.loop) {
    for (uint32_t offset : {0u, 100u, 200u}) engineScene_->Render(static_cast<float>((n + offset) % length));
  } else if (static_cast<uint32_t>(sceneTime) > length) {
    engineScene_->Render(static_cast<float>(length));
  } else {
    engineScene_->Render(static_cast<float>(sceneTime * plan_.playRate));
  }
  return 0;
}

// The target is cleared to opaque blue, then the background, then the scene at frame time with no
// play rate. The opening sprite fades out over the first 255 units: at time 55 its alpha is 200.
int32_t CScene3d::RenderFaded(IDirect3DDevice8* device, int32_t time, CSprite* opening, CSprite* closing,
                              int32_t fadeStart, bool closingStrict) {
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
  if (clearSprite_) clearSprite_->Draw();
  if (engineScene_) engineScene_->Render(static_cast<float>(time));
  if (opening && time < 255) {
    opening->SetColor(static_cast<uint8_t>(255 - time), 255, 255, 255);
    opening->Draw();
  }
  // With fadeStart 1000, time 1100 gives alpha 100 and time 1300 gives 44. Only RenderFadeOutBlack
  // uses the strict test, which skips time equal to fadeStart, where the alpha would be 0.
  if (closing && (closingStrict ? time > fadeStart : time >= fadeStart)) {
    // The alpha is the low 8 bits of the difference, without clamping.
    closing->SetColor(static_cast<uint8_t>(time - fadeStart), 255, 255, 255);
    closing->Draw();
  }
  return 0;
}

int32_t CScene3d::RenderFadeOutBlack(IDirect3DDevice8* d, int32_t t, int32_t s) {
  return RenderFaded(d, t, nullptr, blackSprite_.get(), s, true);
}
int32_t CScene3d::RenderFadeOutWhite(IDirect3DDevice8* d, int32_t t, int32_t s) {
  return RenderFaded(d, t, nullptr, whiteSprite_.get(), s, false);
}
int32_t CScene3d::RenderFadeInBlack(IDirect3DDevice8* d, int32_t t) {
  return RenderFaded(d, t, blackSprite_.get(), nullptr, 0, false);
}
int32_t CScene3d::RenderFadeInWhite(IDirect3DDevice8* d, int32_t t) {
  return RenderFaded(d, t, whiteSprite_.get(), nullptr, 0, false);
}
// The same sprite opens and closes: in from black, then out to black from fadeStart.
int32_t CScene3d::RenderFadeBlack(IDirect3DDevice8* d, int32_t t, int32_t s) {
  return RenderFaded(d, t, blackSprite_.get(), blackSprite_.get(), s, false);
}
int32_t CScene3d::RenderFadeWhite(IDirect3DDevice8* d, int32_t t, int32_t s) {
  return RenderFaded(d, t, whiteSprite_.get(), whiteSprite_.get(), s, false);
}
// Opens from black and closes to white.
int32_t CScene3d::RenderFadeBlackWhite(IDirect3DDevice8* d, int32_t t, int32_t s) {
  return RenderFaded(d, t, blackSprite_.get(), whiteSprite_.get(), s, false);
}
int32_t CScene3d::RenderFadeWhiteBlack(IDirect3DDevice8* d, int32_t t, int32_t s) {
  return RenderFaded(d, t, whiteSprite_.get(), blackSprite_.get(), s, false);
}

void CScene3d::SetLoaded(bool loaded) { loaded_ = loaded; }
bool CScene3d::bGetLoaded() { return loaded_; }
bool CScene3d::bGetFog() { return fog_; }
void CScene3d::SetFog(bool fog) { fog_ = fog; }
float CScene3d::fGetFogStart() { return fogStart_; }
void CScene3d::SetFogStart(float start) { fogStart_ = start; }
float CScene3d::fGetFogEnd() { return fogEnd_; }
void CScene3d::SetFogEnd(float end) { fogEnd_ = end; }
int32_t CScene3d::iGetFogColor() { return fogColor_; }
void CScene3d::SetFogColor(int32_t color) { fogColor_ = color; }
// Takes effect for ReadBlock's loads only when it is set before ReadBlock runs.
void CScene3d::SetDynamic(bool dynamic) { dynamic_ = dynamic; }
bool CScene3d::bGetDynamic() { return dynamic_; }
