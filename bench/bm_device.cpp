// Overhead of the device's draw path over bare OpenGL, measured in one benchmark that alternates
// frames (device, bare, device, ...; the order swaps every iteration). A frame is 1,000 draws of a
// lit, textured mesh (500 triangles, or one quad so the draw path rather than the rasterizer bounds
// the frame) with a world matrix and a material change before each draw. The
// device draws it through its state recording, pipeline key and program cache; the bare frame
// draws the same mesh into its own framebuffer with the device's own generated program and
// texture, setting the same uniforms per draw with direct GL calls, so both do the same shading
// work. Both clear, copy the frame out as a present does and wait for the rasterizer.
// Reports each side's real time and main-thread CPU time per frame and device / bare for each; the
// benchmark's time is the device's.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench/bare_targets.h"
#include "platform/d3d/device.h"
#include "platform/window/headless_device.h"
#include "platform/window/window.h"

namespace {

constexpr int kSize = 256;
constexpr int kDraws = 1000;

struct MeshVertex {  // FVF 0x112
  float x, y, z, nx, ny, nz, u, v;
};

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;
};

// A small bumpy grid of columns x rows quads, about a tenth of the screen wide, facing the viewer.
Mesh MakeMesh(int columns, int rows) {
  Mesh m;
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      float x = -0.1f + 0.2f * c / columns, y = -0.05f + 0.1f * r / rows;
      float nx = 0.3f * std::sin(c * 0.7f), ny = 0.3f * std::cos(r * 0.9f);
      float len = std::sqrt(nx * nx + ny * ny + 1.0f);
      m.vertices.push_back({x, y, 0.5f, nx / len, ny / len, -1.0f / len, float(c) / columns, float(r) / rows});
    }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      uint16_t a = static_cast<uint16_t>(r * (columns + 1) + c), b = static_cast<uint16_t>(a + 1);
      uint16_t d = static_cast<uint16_t>(a + columns + 1), e = static_cast<uint16_t>(d + 1);
      m.indices.insert(m.indices.end(), {a, b, d, d, b, e});
    }
  return m;
}

// The world matrix and material of draw i: meshes spread over the screen, colours varying.
void DrawParameters(int i, D3DMATRIX* world, D3DMATERIAL8* material) {
  std::memset(world, 0, sizeof *world);
  world->_11 = world->_22 = world->_33 = world->_44 = 1.0f;
  world->_41 = -0.8f + 1.6f * static_cast<float>(i % 8) / 7.0f;
  world->_42 = -0.9f + 1.8f * static_cast<float>((i / 8) % 16) / 15.0f;
  std::memset(material, 0, sizeof *material);
  material->Diffuse = {0.2f + 0.1f * (i % 8), 0.5f, 1.0f - 0.05f * (i % 16), 1.0f};
  material->Ambient = {0.2f, 0.2f, 0.2f, 1.0f};
}

// CPU time of the calling thread so far, in seconds.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The argument is the mesh's quads: 250 (25 x 10, 500 triangles: the rasterizer's threads bound
// the frame) or 1 (one quad per draw: the main thread's draw path bounds it).
void BM_DeviceVsBareGL(benchmark::State& state) {
  const int quads = static_cast<int>(state.range(0));
  std::string error;
  window::HeadlessDevice headless;
  if (!headless.Create(kSize, kSize, D3DFMT_X8R8G8B8, true, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Ref<IDirect3DDevice8>& device = headless.device;
  Mesh mesh = quads == 1 ? MakeMesh(1, 1) : MakeMesh(25, quads / 25);
  Ref<IDirect3DVertexBuffer8> vb;
  Ref<IDirect3DIndexBuffer8> ib;
  Ref<IDirect3DTexture8> texture;
  device->CreateVertexBuffer(static_cast<UINT>(mesh.vertices.size() * sizeof(MeshVertex)), D3DUSAGE_WRITEONLY, 0x112,
                             D3DPOOL_DEFAULT, vb.put());
  device->CreateIndexBuffer(static_cast<UINT>(mesh.indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                            D3DPOOL_DEFAULT, ib.put());
  device->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.put());
  BYTE* p = nullptr;
  vb->Lock(0, 0, &p, 0);
  std::memcpy(p, mesh.vertices.data(), mesh.vertices.size() * sizeof(MeshVertex));
  vb->Unlock();
  ib->Lock(0, 0, &p, 0);
  std::memcpy(p, mesh.indices.data(), mesh.indices.size() * 2);
  ib->Unlock();
  D3DLOCKED_RECT locked{};
  texture->LockRect(0, &locked, nullptr, 0);
  for (int i = 0; i < 64 * 64; ++i) static_cast<uint32_t*>(locked.pBits)[i] = (i / 8 + i / 512) % 2 ? 0xFFFFFFFF : 0xFF808080;
  texture->UnlockRect(0);

  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {0.3f, -0.3f, 0.9f};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  device->SetRenderState(D3DRS_AMBIENT, 0x00202020);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);  // as the show runs
  device->SetTexture(0, texture.get());
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetVertexShader(0x112);
  device->SetStreamSource(0, vb.get(), sizeof(MeshVertex));
  device->SetIndices(ib.get(), 0);
  D3DMATRIX worlds[kDraws];
  D3DMATERIAL8 materials[kDraws];
  for (int i = 0; i < kDraws; ++i) DrawParameters(i, &worlds[i], &materials[i]);
  const UINT vertexCount = static_cast<UINT>(mesh.vertices.size());
  const UINT triangles = static_cast<UINT>(mesh.indices.size() / 3);


  // The bare frame's own targets and vertex array in the device's context; it borrows the device's
  // program (found after a first device frame) and its bound texture and sampler.
  BareTargets targets;
  targets.Create(kSize, kSize);
  GLuint vbo, ibo, vao;
  glCreateBuffers(1, &vbo);
  glNamedBufferData(vbo, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)), mesh.vertices.data(),
                    GL_STATIC_DRAW);
  glCreateBuffers(1, &ibo);
  glNamedBufferData(ibo, static_cast<GLsizeiptr>(mesh.indices.size() * 2), mesh.indices.data(), GL_STATIC_DRAW);
  glCreateVertexArrays(1, &vao);
  glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(MeshVertex));
  glVertexArrayElementBuffer(vao, ibo);
  const GLuint locations[3] = {0, 3, 7};  // position, normal, first texture coordinates
  const GLint sizes[3] = {3, 3, 2};
  const GLuint offsets[3] = {0, 12, 24};
  for (int i = 0; i < 3; ++i) {
    glEnableVertexArrayAttrib(vao, locations[i]);
    glVertexArrayAttribFormat(vao, locations[i], sizes[i], GL_FLOAT, GL_FALSE, offsets[i]);
    glVertexArrayAttribBinding(vao, locations[i], 0);
  }
  const GLsizei indexCount = static_cast<GLsizei>(mesh.indices.size());
  const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // the worlds only translate

  auto deviceFrame = [&] {
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    for (int i = 0; i < kDraws; ++i) {
      device->SetTransform(D3DTS_WORLD, &worlds[i]);
      device->SetMaterial(&materials[i]);
      device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount, 0, triangles);
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
  };
  deviceFrame();
  GLint program = 0, deviceVao = 0, deviceDraw = 0, deviceRead = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &deviceVao);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &deviceDraw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &deviceRead);
  const GLint worldView = glGetUniformLocation(program, "uWorldView");
  const GLint normalMatrix = glGetUniformLocation(program, "uNormalMatrix");
  const GLint diffuse = glGetUniformLocation(program, "uMaterialDiffuse");
  const GLint ambient = glGetUniformLocation(program, "uMaterialAmbient");
  const GLint specular = glGetUniformLocation(program, "uMaterialSpecular");
  const GLint emissive = glGetUniformLocation(program, "uMaterialEmissive");
  const GLint power = glGetUniformLocation(program, "uMaterialPower");
  if (program == 0 || worldView < 0 || diffuse < 0) {
    state.SkipWithError("the device's program was not found");
    return;
  }
  // The bare frame leaves the bindings as the device set them, so its state cache stays true.
  auto bareFrame = [&] {
    glBindFramebuffer(GL_FRAMEBUFFER, targets.fbo);
    glBindVertexArray(vao);
    targets.Clear();
    for (int i = 0; i < kDraws; ++i) {
      glUniformMatrix4fv(worldView, 1, GL_FALSE, &worlds[i]._11);
      glUniformMatrix3fv(normalMatrix, 1, GL_FALSE, identity3);
      glUniform4fv(diffuse, 1, &materials[i].Diffuse.r);
      glUniform4fv(ambient, 1, &materials[i].Ambient.r);
      glUniform4fv(specular, 1, &materials[i].Specular.r);
      glUniform4fv(emissive, 1, &materials[i].Emissive.r);
      glUniform1f(power, materials[i].Power);
      glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    targets.Present();
    glBindVertexArray(static_cast<GLuint>(deviceVao));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(deviceDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(deviceRead));
  };

  double deviceSeconds = 0, bareSeconds = 0, deviceCpu = 0, bareCpu = 0;
  bool deviceFirst = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool isDevice = (k == 0) == deviceFirst;
      const double cpuStart = ThreadCpuSeconds();
      const auto start = std::chrono::steady_clock::now();
      if (isDevice) deviceFrame();
      else bareFrame();
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      (isDevice ? deviceCpu : bareCpu) += ThreadCpuSeconds() - cpuStart;
      (isDevice ? deviceSeconds : bareSeconds) += s;
      if (isDevice) state.SetIterationTime(s);
    }
    deviceFirst = !deviceFirst;
  }
  // The bare frame must have drawn the meshes, not an empty or degenerate picture.
  std::vector<uint32_t> pixels(kSize * kSize);
  glGetTextureImage(targets.front, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size() * 4), pixels.data());
  size_t lit = 0;
  for (uint32_t p : pixels) lit += (p & 0xFFFFFF) != 0;
  if (lit < pixels.size() / (quads == 1 ? 100 : 10)) state.SkipWithError("the bare frame drew almost nothing");
  state.counters["bare_lit"] = static_cast<double>(lit) / static_cast<double>(pixels.size());
  const double frames = static_cast<double>(state.iterations());
  state.counters["device_ms"] = 1000.0 * deviceSeconds / frames;
  state.counters["bare_ms"] = 1000.0 * bareSeconds / frames;
  state.counters["device_vs_bare"] = deviceSeconds / bareSeconds;  // 1.0: the device costs what bare GL does
  // The main thread's CPU time: the device's own per-draw cost shows here when the draws are small.
  state.counters["device_cpu_ms"] = 1000.0 * deviceCpu / frames;
  state.counters["bare_cpu_ms"] = 1000.0 * bareCpu / frames;
  state.counters["device_vs_bare_cpu"] = deviceCpu / bareCpu;
  state.counters["draws"] = benchmark::Counter(static_cast<double>(kDraws), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["compiles"] = static_cast<double>(device->Counters().programCompiles);
  glDeleteVertexArrays(1, &vao);
  glDeleteBuffers(1, &vbo);
  glDeleteBuffers(1, &ibo);
  targets.Release();
}
BENCHMARK(BM_DeviceVsBareGL)->Arg(250)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(4.0);

}  // namespace
