// Start-up, the message loop, the window procedure and shutdown of the demo host (see host.h).
#include "host/host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/texture_store.h"
#include "sprites/zip_sprite.h"
#include "platform/d3dx/math.h"
#include "platform/os/dialogs.h"
#include "platform/os/paths.h"
#include "platform/os/settings.h"
#include "script/diagnostics.h"
#include "script/load_policy.h"
#include "script/tags.h"

namespace {

constexpr const char* kSoundtrack = "data\\demo.mp3";

// Full-screen format numbers 1..18 of the script and the back-buffer formats they select.
// 8 is A8 and 9 is R3G3B2: the reverse of the two formats' own order.
constexpr D3DFORMAT kScreenFormats[18] = {
    D3DFMT_R8G8B8,   D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8,    D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4, D3DFMT_A8,       D3DFMT_R3G3B2,      D3DFMT_A8R3G3B2, D3DFMT_X4R4G4B4, D3DFMT_A2B10G10R10,
    D3DFMT_G16R16,   D3DFMT_A8P8,     D3DFMT_P8,          D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_A4L4,
};

}  // namespace

Host::Host(const HostOptions& options)
    : options_(options), clock_(options.clock ? options.clock : &systemClock_) {
  FpsTick = clock_->Tick();
  logFrames_ = os::LogEnabled("frames");
  logStartUp_ = os::LogEnabled("startup");
  createdAt_ = std::chrono::steady_clock::now();
}

void Host::SayFirstPicture(const char* what) {
  if (!logStartUp_ || firstPictureSaid_) return;
  firstPictureSaid_ = true;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - createdAt_).count();
  std::fprintf(stderr, "first picture (%s) %.1f ms after start-up began\n", what, ms);
}

Host::~Host() { Shutdown(); }

D3DFORMAT Host::ScreenFormatFor(int32_t number) {
  return number >= 1 && number <= 18 ? kScreenFormats[number - 1] : D3DFMT_UNKNOWN;
}

void Host::BackBufferSize(const Settings& settings, const HostOptions& options, int* width, int* height) {
  // The back buffer has the script's size in both modes; a window or back buffer of 0 x 0 shows
  // nothing, so a missing <SCREEN> gives 1024 x 768.
  *width = settings.ScreenWidth;
  *height = settings.ScreenHeight;
  if (options.backBufferWidth > 0 && options.backBufferHeight > 0) {
    *width = options.backBufferWidth;
    *height = options.backBufferHeight;
  }
  if (*width <= 0 || *height <= 0) {
    *width = kDefaultWidth;
    *height = kDefaultHeight;
  }
  // A back buffer past DEMO_MAX_SCREEN_PIXELS, or with a side past kMaxScreenSide, is scaled down
  // with its aspect kept: every frame clears and presents all of it.
  const double pixels = double(*width) * double(*height);
  double scale = std::min({1.0, std::sqrt(double(os::MaxScreenPixels()) / pixels), double(kMaxScreenSide) / *width,
                           double(kMaxScreenSide) / *height});
  if (scale < 1.0) {
    const int held[2] = {std::max(1, int(*width * scale)), std::max(1, int(*height * scale))};
    script::Report(script::kScriptName, "<SCREEN> " + std::to_string(*width) + " x " + std::to_string(*height) +
                                            " is held to " + std::to_string(held[0]) + " x " + std::to_string(held[1]) +
                                            " (DEMO_MAX_SCREEN_PIXELS)");
    *width = held[0];
    *height = held[1];
  }
}

int Host::WinMain() {
  // SIGINT, SIGTERM and SIGHUP end the show like closing its window, also from inside a frame
  // that would draw for a long time; caught before the window exists, so they are ours rather
  // than SDL's.
  os::CatchQuitSignals();
  if (!StartUp()) {
    Shutdown();
    return startUpStatus_;
  }
  // The first retrieval only initialises the message record; it is not dispatched. Each pass
  // then handles at most one message and renders exactly one frame, also the pass that
  // retrieves the quit request.
  os::Message message;
  os::PeekMessage(&message);
  while (message.type != os::MessageType::Quit) {
    if (os::PeekMessage(&message) && message.type != os::MessageType::Quit) WndProc(message);
    RenderFrame();
  }
  Shutdown();
  return 0;
}

bool Host::StartUp() {
  shutDown_ = false;
  // The show reads only files inside its own folder, the working folder (DEMO_ALLOW_OUTSIDE=1
  // lifts this), before anything is read.
  std::error_code ec;
  os::SetShowFolder(std::filesystem::current_path(ec).string());
  // Only the first reader meets a missing script: start-up ends there, with one message box.
  os::ScriptWordReader script;
  if (!script::OpenScript(script))
    return FailStartUp(std::string(script::kScriptName) + " " + script::WhyUnread(script::kScriptName) + " (tried " +
                           script::PathTried(script::kScriptName) + ")",
                       1);
  ReadSettings(script, settings);
  // The elements read from here on load as the start time, the check and the author's presence say.
  script::SetLoadPolicy({options_.startTime, options_.loadEverything, settings.DebugMode || options_.headless});
  if (options_.startTime > 0 && options_.startTime >= settings.EndTime)
    script::Report(script::kScriptName, "the start " + std::to_string(options_.startTime) + " lies at or after the end time " +
                                            std::to_string(settings.EndTime) + ": the show ends after its first frame");
  os::ScriptWordReader tags;
  if (tags.Load(script::kScriptName)) script::CheckTags(tags);

  // The load screen is read and decoded beside the window and device, so that it is ready to be
  // shown as soon as there is a device to show it on. Without a thread to spare it is read in its
  // turn instead.
  const bool firstStart = !MainWindow;
  if (firstStart && settings.LoadScreenGiven) {
    try {
      loadScreenAhead_ = std::async(std::launch::async, [name = std::string(settings.LoadScreenName),
                                                         password = os::ArchivePassword()] {
        return CZipSprite::ReadArchiveImage("demo.bin", name.c_str(), password.c_str());
      });
    } catch (const std::system_error&) {
      loadScreenAhead_ = {};
    }
  }

  int width = 0, height = 0;
  BackBufferSize(settings, options_, &width, &height);
  if (firstStart) {
    std::string error;
    if (options_.headless) {
      MainWindow = window::CreateHeadless(&error);
    } else {
      window::WindowDesc desc;
      desc.title = "Demo";
      desc.width = width;
      desc.height = height;
      desc.captioned = settings.DebugMode;
      bool noDisplay = false;
      MainWindow = window::CreateSdlWindow(desc, &error, &noDisplay);
      // Without a display there is nothing to show a box on: the line says what to do instead.
      if (noDisplay) return FailStartUp(error + "; use demo-render to render without a display", 1);
    }
    if (!MainWindow) {
      os::MessageBox("Cannot create the window: " + error, "Error!");
      return FailStartUp("cannot create the window: " + error, -1);
    }
  }
  if (!InitDemo(firstStart)) return FailStartUp("cannot set up the graphics device", 1);

  // The music starts after all loading, just before the first frame, where the clock begins.
  if (!script::FileExists(kSoundtrack)) script::ReportMissingFile("soundtrack", kSoundtrack);
  if (options_.playMusic) {
    MusicPlayer = std::make_unique<CBassPlayer>(MainWindow.get());
    if (!MusicPlayer->Load(kSoundtrack) && MusicPlayer->Ready() && script::FileExists(kSoundtrack))
      script::ReportUndecodableFile("soundtrack", kSoundtrack);
    MusicPlayer->Play();
    if (options_.startTime > 0) MusicPlayer->SetPosition(options_.startTime / 100.0);
    if (paused_) MusicPlayer->Pause(true);
  } else if (options_.loadEverything && script::FileExists(kSoundtrack) && !CBassPlayer::Decodes(kSoundtrack)) {
    // The check plays nothing, but decodes the soundtrack as a play would open it.
    script::ReportUndecodableFile("soundtrack", kSoundtrack);
  }
  return true;
}

bool Host::FailStartUp(const std::string& why, int status) {
  startUpStatus_ = status;
  std::fprintf(stderr, "start-up failed: %s\n", why.c_str());
  return false;
}

bool Host::InitDemo(bool showLoadScreen) {
  show = std::make_unique<Show>();
  if (!CreateDevice()) {
    show.reset();
    return false;
  }
  IDirect3DDevice8* device = show->Device.get();
  MainWindow->SetCursorVisible(false);
  device->ShowCursor(FALSE);
  device->SetCursorPosition(400, 300, D3DCURSOR_IMMEDIATE_UPDATE);
  SetStartUpStates();

  show->DebugFont = std::make_unique<CFont>();
  show->DebugFont->Create(device, SYSTEM_FONT, 0xff00ffff);

  const std::string password = os::ArchivePassword();
  if (settings.LoadScreenGiven && showLoadScreen) {
    // Shown once, on the back buffer as it is, while the rest loads, and destroyed right after.
    // Nothing drawn before it needs the frame overlay, so the overlay loads after it, behind the
    // load screen.
    CZipSprite::ArchiveImage read = loadScreenAhead_.valid()
                                        ? loadScreenAhead_.get()
                                        : CZipSprite::ReadArchiveImage("demo.bin", settings.LoadScreenName,
                                                                       password.c_str());
    CZipSprite LoadScreenSprite(std::move(read), "demo.bin", settings.LoadScreenName, password.c_str(), 255, 255, 255,
                                255, device);
    ReportArchiveLoad(LoadScreenSprite, "demo.bin", settings.LoadScreenName, false);
    device->BeginScene();
    LoadScreenSprite.Draw();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    SayFirstPicture("the load screen");
  }
  // A show may do without the frame overlay: only a password or damage is said of it.
  show->FrameOverlay = std::make_unique<CZipSprite>("demo.bin", "kadr.png", password.c_str(), 255, 255, 255, 255,
                                                    device);
  ReportArchiveLoad(*show->FrameOverlay, "demo.bin", "kadr.png", true);

  // The engine loads its textures from "data" in one format.
  ZQX_SetDataFolder("data");
  ZQX_InitTextures(device, D3DFMT_A8R8G8B8);

  show->MakePlayers();

  if (!show->RenderTarget.Create(MainWindow.get(), device, 1024, 1024, 24, false))
    os::MessageBox("ERROR! Cannot init reder_target texture", "ERROR");
  return true;
}

bool Host::CreateDevice() {
  show->Direct3D.reset(Direct3DCreate8(D3D_SDK_VERSION));
  if (!show->Direct3D) {
    os::MessageBox("Cannot init DirectX 9.0 !", "Error!");
    return false;
  }

  D3DDISPLAYMODE mode{};
  if (settings.DebugMode) {
    if (FAILED(show->Direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
      os::MessageBox("Cannot init DirectX!", "Error!");
      return false;
    }
  } else {
    mode.Format = settings.ScreenGiven ? ScreenFormatFor(settings.ScreenFormat) : D3DFMT_A8R8G8B8;
    // A format number outside 1..18 selects nothing; the plain 32-bit format stands in.
    if (mode.Format == D3DFMT_UNKNOWN) mode.Format = D3DFMT_A8R8G8B8;
  }
  int width = 0, height = 0;
  BackBufferSize(settings, options_, &width, &height);

  D3DPRESENT_PARAMETERS params{};
  params.Windowed = settings.DebugMode ? TRUE : FALSE;
  params.BackBufferWidth = static_cast<UINT>(width);
  params.BackBufferHeight = static_cast<UINT>(height);
  params.BackBufferFormat = mode.Format;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.EnableAutoDepthStencil = TRUE;
  params.AutoDepthStencilFormat = D3DFMT_D24X8;
  params.MultiSampleType = D3DMULTISAMPLE_NONE;
  if (FAILED(show->Direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, MainWindow.get(),
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, show->Device.put()))) {
    show->Device.reset();
    os::MessageBox("Cannot create DirectX device !", "Error!");
    return false;
  }
  return true;
}

void Host::SetStartUpStates() {
  IDirect3DDevice8* Device = show->Device.get();
  D3DXMATRIX projection, world, view;
  D3DXMatrixPerspectiveLH(&projection, 2.3f, 2.475f, 0.5f, 10.0f);
  Device->SetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixIdentity(&world);
  Device->SetTransform(D3DTS_WORLD, &world);
  D3DXMatrixIdentity(&view);
  Device->SetTransform(D3DTS_VIEW, &view);

  Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Device->SetRenderState(D3DRS_LIGHTING, TRUE);
  Device->SetRenderState(D3DRS_DITHERENABLE, TRUE);
  Device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  Device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  Device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_ANISOTROPIC);
  Device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_ANISOTROPIC);
  Device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_ANISOTROPIC);
  Device->SetTextureStageState(0, D3DTSS_MAXANISOTROPY, 4);
  Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

  // The view moves back by 3 units after the states are set.
  D3DXMatrixTranslation(&view, 0.0f, 0.0f, 3.0f);
  Device->SetTransform(D3DTS_VIEW, &view);
}

void Host::WndProc(const os::Message& message) {
  switch (message.type) {
    case os::MessageType::Destroy:
      os::PostQuitMessage(0);
      break;
    case os::MessageType::SetCursor:
      if (MainWindow) MainWindow->SetCursorVisible(false);
      break;
    case os::MessageType::KeyDown:
      if (message.wparam == os::VK_ESCAPE) os::PostQuitMessage(0);
      if (message.wparam == os::VK_F4 && show) {
        const std::string saved = SaveScreenshot(show->Device.get(), DemoTime);
        if (!saved.empty()) std::printf("screenshot saved: %s\n", saved.c_str());
        std::fflush(stdout);
      }
      if (settings.DebugMode) PlaybackKey(message);
      break;
    default:
      break;
  }
}

void Host::Shutdown() {
  ReleaseShow();
  os::SetShowFolder("");
}

void Host::ReleaseShow() {
  if (shutDown_) return;
  shutDown_ = true;
  if (MusicPlayer) MusicPlayer->Free();
  MusicPlayer.reset();
  show.reset();
}
