// Cost of the radial zoom over bare OpenGL. A frame is 64 full-screen copies of a 1024 x 768
// picture at 1024 x 768, each scaled about the centre and alpha-blended over the ones before:
// through the effect (its copies handed to the device together as layered sprite quads), and as
// the same 64 blended, scaled, textured quads drawn by hand with one shader in a second headless
// context. The hand-drawn side does the work of the ordinary sprite draw: it samples the picture
// through its mip levels with linear filters and drops texels of alpha 0.
// Every iteration draws one frame of each, in alternating order; each is timed to its glFinish
// and "ratio" is effect / bare in real time, "cpu_ratio" in the CPU time of the whole process.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bare_targets.h"
#include "effects/radial_zoom.h"
#include "platform/d3d/device.h"
#include "platform/window/window.h"
#include "tools/content/image_files.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kCopies = 64;
constexpr int kFramePairs = 40;
// The wave: base 0.10, amplitude 0.05, weight 1 on u, period 100, step 0.1 per copy.
constexpr int32_t kBase = 10, kAmplitude = 5, kWeightU = 100, kPeriod = 100, kStepU = 10;

// The picture's texel at (x, y) as 0xAARRGGBB: soft rings around the centre.
uint32_t Texel(int x, int y) {
  const double r = std::hypot(x - kWidth / 2.0, y - kHeight / 2.0);
  const auto level = static_cast<uint32_t>(127.5 + 127.5 * std::sin(r / 9.0));
  return 0xFF000000u | level << 16 | (255 - level) << 8 | 0x80u;
}

// A 24-bit bottom-up BMP of the picture.
bool WritePicture(const std::string& path) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) pixels[static_cast<size_t>(y) * kWidth + x] = Texel(x, y);
  const std::vector<uint8_t> file = fixtures::Bmp24(kWidth, kHeight, pixels);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

// CPU time of the whole process so far, every thread's, in seconds.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

GLuint Compile(GLenum type, const char* source) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

// The bare frame: the baseline's own targets, one program, one quad scaled per copy by uniforms,
// blending as the sprite does, and the copy a present makes.
struct BareZoom {
  BareTargets targets;
  GLuint program = 0, vao = 0, texture = 0, sampler = 0;
  GLint placement = -1, tint = -1;

  void Create() {
    targets.Create(kWidth, kHeight);
    glBindFramebuffer(GL_FRAMEBUFFER, targets.fbo);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The quad's corners in pixels: (x, y) = corner * size * scale + offset, then to clip space.
    const char* vs = R"(#version 450 core
uniform vec4 uPlacement;  // scale x, scale y, offset x, offset y (pixels)
out vec2 vTex;
void main() {
  vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
  vec2 p = corner * vec2(1024.0, 768.0) * uPlacement.xy + uPlacement.zw;
  gl_Position = vec4(p.x / 512.0 - 1.0, p.y / 384.0 - 1.0, 0.0, 1.0);
  vTex = corner;
})";
    const char* fs = R"(#version 450 core
in vec2 vTex;
uniform vec4 uTint;
layout(binding = 0) uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
  fragColor = texture(uTexture, vTex) * uTint;
  if (fragColor.a <= 0.0) discard;
})";
    program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(program);
    glUseProgram(program);
    placement = glGetUniformLocation(program, "uPlacement");
    tint = glGetUniformLocation(program, "uTint");
    glCreateVertexArrays(1, &vao);
    glBindVertexArray(vao);

    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels[static_cast<size_t>(y) * kWidth + x] = Texel(x, y);
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 11, GL_RGBA8, kWidth, kHeight);
    glTextureSubImage2D(texture, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glGenerateTextureMipmap(texture);
    glBindTextureUnit(0, texture);
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindSampler(0, sampler);
  }

  // The same copies as the effect draws at time t.
  void Frame(int32_t t) {
    targets.Clear();
    float u = static_cast<float>(t) / kPeriod;
    for (int i = 0; i < kCopies; ++i) {
      const float s = 1.0f + kBase / 100.0f + kAmplitude / 100.0f * static_cast<float>(std::sin(u * kWeightU / 100.0f));
      glUniform4f(placement, s, s, (kWidth - kWidth * s) / 2.0f, (kHeight - kHeight * s) / 2.0f);
      glUniform4f(tint, 1.0f, 1.0f, 1.0f, static_cast<float>((i * 4) & 255) / 255.0f);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      u += kStepU / 100.0f;
    }
    targets.Present();
  }
};

void BM_RadialZoom64(benchmark::State& state) {
  std::string error;
  auto deviceContext = window::CreateHeadless(&error, {kWidth, kHeight});
  auto bareContext = deviceContext ? window::CreateHeadless(&error, {kWidth, kHeight}) : nullptr;
  if (!deviceContext || !bareContext) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The effect loads its picture by a name relative to the current directory.
  const std::filesystem::path previous = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bm_radial_zoom";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  const bool written = WritePicture("zoom.bmp");

  bareContext->MakeCurrent();
  BareZoom bare;
  bare.Create();

  deviceContext->MakeCurrent();
  Ref<IDirect3D8> d3d(Direct3DCreate8(D3D_SDK_VERSION));
  D3DPRESENT_PARAMETERS params{};
  params.Windowed = TRUE;
  params.BackBufferFormat = D3DFMT_A8R8G8B8;
  params.EnableAutoDepthStencil = TRUE;
  params.AutoDepthStencilFormat = D3DFMT_D24X8;
  Ref<IDirect3DDevice8> device;
  if (!written || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, deviceContext.get(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                           &params, device.put()))) {
    std::filesystem::current_path(previous);
    state.SkipWithError("no device or picture");
    return;
  }
  CRadialZoom zoom("zoom.bmp", kCopies, kBase, kAmplitude, kWeightU, 0, kPeriod, kPeriod, kStepU, 0, device.get());
  std::filesystem::current_path(previous);
  if (!zoom.Sprite() || !zoom.Sprite()->Texture()) {
    state.SkipWithError("the picture did not load");
    return;
  }

  using Clock = std::chrono::steady_clock;
  Clock::duration effectTime{}, bareTime{};
  double effectCpu = 0, bareCpu = 0;
  // One frame of each side, timed to its glFinish; switching contexts belongs to neither.
  auto effectFrame = [&](int32_t t) {
    deviceContext->MakeCurrent();
    const double cpuStart = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    zoom.Render(t);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
    effectTime += Clock::now() - start;
    effectCpu += ProcessCpuSeconds() - cpuStart;
  };
  auto bareFrame = [&](int32_t t) {
    bareContext->MakeCurrent();
    const double cpuStart = ProcessCpuSeconds();
    const Clock::time_point start = Clock::now();
    bare.Frame(t);
    bareTime += Clock::now() - start;
    bareCpu += ProcessCpuSeconds() - cpuStart;
  };
  // The order alternates, so neither side always runs right after the other.
  int32_t t = 0;
  for (auto _ : state) {
    if (t % 4 == 0) {
      effectFrame(t);
      bareFrame(t);
    } else {
      bareFrame(t);
      effectFrame(t);
    }
    t += 2;
  }
  const double frames = static_cast<double>(state.iterations());
  const double effectMs = std::chrono::duration<double, std::milli>(effectTime).count();
  const double bareMs = std::chrono::duration<double, std::milli>(bareTime).count();
  state.counters["effect_ms"] = effectMs / frames;
  state.counters["bare_ms"] = bareMs / frames;
  state.counters["ratio"] = bareMs > 0.0 ? effectMs / bareMs : 0.0;
  // CPU time of the whole process (the rasterizer's threads included) per frame.
  state.counters["effect_cpu_ms"] = 1000.0 * effectCpu / frames;
  state.counters["bare_cpu_ms"] = 1000.0 * bareCpu / frames;
  state.counters["cpu_ratio"] = bareCpu > 0.0 ? effectCpu / bareCpu : 0.0;
}
// A fixed number of frame pairs, enough for a stable ratio however slow a frame is on a busy machine.
BENCHMARK(BM_RadialZoom64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kFramePairs);

}  // namespace
