// Texture and sprite throughput of the helper library on a headless device: decoding and uploading
// a 1024x768 PNG or JPEG (with its mip chain), and a frame of 256 sprites drawn as the show draws
// them (a Begin/Draw/End each).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/d3dx/sprite.h"
#include "platform/d3dx/texture.h"
#include "platform/window/headless_device.h"
#include "platform/window/window.h"
#include "tools/content/image_files.h"

namespace {

// Minor page faults of the process so far, all threads.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

constexpr int kImageWidth = 1024;
constexpr int kImageHeight = 768;

// One headless device shared by the benchmarks of this file.
IDirect3DDevice8* BenchDevice() {
  static window::HeadlessDevice headless;
  static const bool created = headless.Create(1024, 768);
  return created ? headless.device.get() : nullptr;
}

// A photo-like test picture: smooth gradients with a little noise, 0xAARRGGBB words.
std::vector<uint32_t> Picture(bool alpha) {
  std::vector<uint32_t> pixels(size_t(kImageWidth) * kImageHeight);
  uint32_t seed = 12345;
  for (int y = 0; y < kImageHeight; ++y)
    for (int x = 0; x < kImageWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = int(seed >> 28) - 8;
      const uint32_t b = uint32_t(std::clamp(x / 4 + noise, 0, 255));
      const uint32_t g = uint32_t(std::clamp(y / 3 + noise, 0, 255));
      const uint32_t r = uint32_t(std::clamp((x + y) / 7 + noise, 0, 255));
      const uint32_t a = alpha ? uint32_t(x * 255 / kImageWidth) : 255;
      pixels[size_t(y) * kImageWidth + x] = a << 24 | r << 16 | g << 8 | b;
    }
  return pixels;
}

std::vector<uint8_t> EncodePng() { return fixtures::PngRgba(kImageWidth, kImageHeight, Picture(true)); }
std::vector<uint8_t> EncodeJpeg() { return fixtures::Jpeg(kImageWidth, kImageHeight, Picture(false), 90); }

void TextureFromFile(benchmark::State& state, const std::vector<uint8_t>& file) {
  IDirect3DDevice8* device = BenchDevice();
  if (!device || file.empty()) {
    state.SkipWithError("no headless device or no image");
    return;
  }
  for (auto _ : state) {
    Ref<IDirect3DTexture8> texture;
    if (FAILED(D3DXCreateTextureFromFileInMemory(device, file.data(), UINT(file.size()), texture.put()))) {
      state.SkipWithError("texture creation failed");
      return;
    }
    benchmark::DoNotOptimize(texture.get());
  }
  // Decoded image bytes per second, so the two formats compare directly.
  state.SetBytesProcessed(int64_t(state.iterations()) * kImageWidth * kImageHeight * 4);
  state.counters["file_bytes"] = double(file.size());
}

void BM_TextureFromPng(benchmark::State& state) {
  static const std::vector<uint8_t> file = EncodePng();
  TextureFromFile(state, file);
}
BENCHMARK(BM_TextureFromPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextureFromJpeg(benchmark::State& state) {
  static const std::vector<uint8_t> file = EncodeJpeg();
  TextureFromFile(state, file);
}
BENCHMARK(BM_TextureFromJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame: clear, 256 sprites of 64x64 with scale, rotation and colour, each with its own
// Begin/Draw/End, present.
void BM_Sprites256(benchmark::State& state) {
  IDirect3DDevice8* device = BenchDevice();
  if (!device) {
    state.SkipWithError("no headless device");
    return;
  }
  std::vector<uint32_t> pixels(64 * 64, 0xc0ff8040);
  Ref<IDirect3DTexture8> texture;
  Ref<ID3DXSprite> sprite;
  const RECT whole{0, 0, 64, 64};
  if (FAILED(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put())) ||
      FAILED(D3DXCreateSprite(device, sprite.put()))) {
    state.SkipWithError("set-up failed");
    return;
  }
  Ref<IDirect3DSurface8> level;
  texture->GetSurfaceLevel(0, level.put());
  D3DXLoadSurfaceFromMemory(level.get(), nullptr, nullptr, pixels.data(), D3DFMT_A8R8G8B8, 64 * 4, nullptr, &whole,
                            D3DX_FILTER_NONE, 0);
  const long faultsBefore = MinorFaults();
  for (auto _ : state) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->BeginScene();
    for (int i = 0; i < 256; ++i) {
      const D3DXVECTOR2 scale(0.5f + (i % 4) * 0.25f, 0.5f + (i % 4) * 0.25f);
      const D3DXVECTOR2 centre(32.0f * scale.x, 32.0f * scale.y);
      const D3DXVECTOR2 position(float((i * 61) % 960), float((i * 37) % 704));
      sprite->Begin();
      sprite->Draw(texture.get(), nullptr, &scale, &centre, i * 0.1f, &position, 0x80ffffff);
      sprite->End();
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 256);
  // Pages faulted in per frame (every thread): heap memory handed back to the kernel and taken again.
  state.counters["faults_per_frame"] = static_cast<double>(MinorFaults() - faultsBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Sprites256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
