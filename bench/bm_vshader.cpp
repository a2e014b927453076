// Cost of a translated vertex program against the fixed-function pipeline on the same mesh. The
// mesh is a 50,000-triangle wavy grid written as a text .x file, loaded, cloned to XYZ | NORMAL |
// DIFFUSE | TEX2 and given normals, as the shader effect prepares its mesh. A frame draws it once
// with two textured stages and a perspective camera: through an assembled vs.1.1 program
// (transform, one directional light, two texture-coordinate sets) or through fixed function with
// the same transforms and light. Every iteration draws one frame of each, in alternating order;
// each is timed to its glFinish and "ratio" is program / fixed function.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/d3dx/math.h"
#include "platform/d3dx/mesh.h"
#include "platform/d3dx/shader_assembler.h"
#include "platform/window/headless_device.h"
#include "platform/window/window.h"
#include "tools/content/x_writer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kColumns = 200, kRows = 125;  // 25,000 quads = 50,000 triangles

// A wavy grid in the plane z = 0, 4 units wide, clockwise faces toward -z.
xfile::Mesh WavyGrid() {
  xfile::Mesh m;
  for (int r = 0; r <= kRows; ++r)
    for (int c = 0; c <= kColumns; ++c) {
      const float x = -2.0f + 4.0f * c / kColumns, y = 1.5f - 3.0f * r / kRows;
      m.positions.push_back({x, y, 0.1f * std::sin(3.0f * x) * std::cos(2.0f * y)});
      m.uvs.push_back({static_cast<float>(c) / kColumns, static_cast<float>(r) / kRows});
    }
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const uint32_t a = static_cast<uint32_t>(r * (kColumns + 1) + c), b = a + 1, d = a + kColumns + 1, e = d + 1;
      m.faces.push_back({a, b, d});
      m.faces.push_back({d, b, e});
    }
  return m;
}

// World, view and projection transforms, a light direction, with the constants the program
// reads: c0-c3 world transposed, c4-c7 view x projection transposed, c8 light direction (toward
// the light), c9 (0, 0.5, 1, 2), c10 ambient.
const char kProgram[] =
    "vs.1.1\n"
    "m4x4 r0, v0, c0\n"
    "m4x4 oPos, r0, c4\n"
    "m3x3 r1.xyz, v3, c0\n"
    "dp3 r2.x, r1, c8\n"
    "max r2.x, r2.x, c9.x\n"
    "add oD0, r2.x, c10\n"
    "mov oT0, v7\n"
    "mov oT1, v8\n";

void BM_VShaderMesh(benchmark::State& state) {
  std::string error;
  window::HeadlessDevice headless;
  if (!headless.Create(kWidth, kHeight, D3DFMT_X8R8G8B8, true, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Ref<IDirect3DDevice8>& device = headless.device;

  // The mesh, prepared as the shader effect prepares its own.
  const std::string text = xfile::WriteText(WavyGrid());
  Ref<ID3DXMesh> loaded, mesh;
  if (FAILED(D3DXLoadMeshFromXInMemory(text.data(), static_cast<DWORD>(text.size()), D3DXMESH_SYSTEMMEM, device.get(),
                                       nullptr, nullptr, nullptr, loaded.put())) ||
      FAILED(loaded->CloneMeshFVF(0, 0x252, device.get(), mesh.put())) ||
      FAILED(D3DXComputeNormals(mesh.get(), nullptr))) {
    state.SkipWithError("the mesh did not load");
    return;
  }
  ID3DXBuffer* code = nullptr;
  DWORD shader = 0;
  const DWORD declaration[] = {D3DVSD_STREAM(0),
                               D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
                               D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
                               D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR),
                               D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2),
                               D3DVSD_REG(D3DVSDE_TEXCOORD1, D3DVSDT_FLOAT2),
                               D3DVSD_END()};
  if (FAILED(D3DXAssembleShader(kProgram, sizeof kProgram - 1, 0, nullptr, &code, nullptr)) ||
      FAILED(device->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()), &shader,
                                        0))) {
    if (code) code->Release();
    state.SkipWithError("the program did not build");
    return;
  }
  code->Release();

  Ref<IDirect3DTexture8> textures[2];
  for (int t = 0; t < 2; ++t) {
    device->CreateTexture(64, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, textures[t].put());
    D3DLOCKED_RECT locked{};
    textures[t]->LockRect(0, &locked, nullptr, 0);
    for (int i = 0; i < 64 * 64; ++i)
      static_cast<uint32_t*>(locked.pBits)[i] = ((i / (4 << t) + i / (256 << t)) % 2) ? 0x80FFFFFF : 0xFF606060;
    textures[t]->UnlockRect(0);
  }
  for (DWORD s = 0; s < 2; ++s) {
    device->SetTexture(s, textures[s].get());
    device->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(s, D3DTSS_COLORARG2, s == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
    device->SetTextureStageState(s, D3DTSS_COLOROP, s == 0 ? D3DTOP_MODULATE : D3DTOP_BLENDTEXTUREALPHA);
    device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
    device->SetTextureStageState(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  }
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  device->SetRenderState(D3DRS_AMBIENT, 0x00202020);

  // One camera for both paths; the fixed-function light matches the program's.
  D3DXMATRIX world, rotation, view, projection, viewProjection, transposed;
  D3DXMatrixRotationX(&world, 0.4f);
  D3DXMatrixRotationZ(&rotation, 0.3f);
  D3DXMatrixMultiply(&world, &world, &rotation);
  const D3DXVECTOR3 eye(0, 1, -5), at(0, 0, 0), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, static_cast<float>(kWidth) / kHeight, 1.0f, 20000.0f);
  D3DXMatrixMultiply(&viewProjection, &view, &projection);
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetTransform(D3DTS_VIEW, &view);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixTranspose(&transposed, &world);
  device->SetVertexShaderConstant(0, &transposed, 4);
  D3DXMatrixTranspose(&transposed, &viewProjection);
  device->SetVertexShaderConstant(4, &transposed, 4);
  const float toLight[4] = {0.0f, 0.6f, -0.8f, 0.0f}, halves[4] = {0.0f, 0.5f, 1.0f, 2.0f},
              ambient[4] = {0.125f, 0.125f, 0.125f, 1.0f};
  device->SetVertexShaderConstant(8, toLight, 1);
  device->SetVertexShaderConstant(9, halves, 1);
  device->SetVertexShaderConstant(10, ambient, 1);
  D3DLIGHT8 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction = {0.0f, -0.6f, 0.8f};
  device->SetLight(0, &light);
  device->LightEnable(0, TRUE);
  D3DMATERIAL8 material{};
  material.Diffuse = material.Ambient = {1, 1, 1, 1};
  device->SetMaterial(&material);
  device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);  // the clone's diffuse is 0

  Ref<IDirect3DVertexBuffer8> vb;
  Ref<IDirect3DIndexBuffer8> ib;
  mesh->GetVertexBuffer(vb.put());
  mesh->GetIndexBuffer(ib.put());
  const UINT vertices = mesh->GetNumVertices(), faces = mesh->GetNumFaces();

  using Clock = std::chrono::steady_clock;
  Clock::duration programTime{}, fixedTime{};
  auto frame = [&](bool program) {
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, program ? FALSE : TRUE);
    device->SetVertexShader(program ? shader : 0x252);
    device->SetStreamSource(0, vb.get(), 44);
    device->SetIndices(ib.get(), 0);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, faces);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();
  };
  // The order swaps every iteration, so neither path always runs right after the other.
  bool programFirst = true;
  for (auto _ : state) {
    for (bool program : {programFirst, !programFirst}) {
      const Clock::time_point start = Clock::now();
      frame(program);
      (program ? programTime : fixedTime) += Clock::now() - start;
    }
    programFirst = !programFirst;
  }
  // Share of the screen each path covers, so a path that draws nothing shows.
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  for (bool program : {true, false}) {
    frame(program);
    device->ReadPresentedFrame(pixels.data(), kWidth, kHeight);
    size_t covered = 0;
    for (uint32_t p : pixels) covered += (p & 0xFFFFFF) != 0;
    state.counters[program ? "program_cover" : "fixed_cover"] = static_cast<double>(covered) / pixels.size();
  }
  const double frames = static_cast<double>(state.iterations());
  const double programMs = std::chrono::duration<double, std::milli>(programTime).count();
  const double fixedMs = std::chrono::duration<double, std::milli>(fixedTime).count();
  state.counters["program_ms"] = programMs / frames;
  state.counters["fixed_ms"] = fixedMs / frames;
  state.counters["ratio"] = fixedMs > 0.0 ? programMs / fixedMs : 0.0;
  state.counters["compiles"] = static_cast<double>(device->Counters().programCompiles);
  device->DeleteVertexShader(shader);
}
BENCHMARK(BM_VShaderMesh)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
