// Overhead of the device's draw path over bare OpenGL. A frame is 1,000 draws of a lit,
// textured 500-triangle mesh with a world matrix and a material change before each draw; the
// device draws it through its state recording, pipeline key and program cache, the bare
// version through one hand-written shader and direct uniform calls. Both run headless, clear
// and copy the frame out as a present does, and wait for the GPU; compare the two times.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d/device.h"
#include "platform/window/window.h"
#include "tests/support/fixtures/headless_device.h"

namespace {

constexpr int kSize = 256;
constexpr int kDraws = 1000;
constexpr int kColumns = 25, kRows = 10;  // 25 x 10 quads = 500 triangles

struct MeshVertex {  // FVF 0x112
  float x, y, z, nx, ny, nz, u, v;
};

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;
};

// A small bumpy grid, about a tenth of the screen wide, facing the viewer.
Mesh MakeMesh() {
  Mesh m;
  for (int r = 0; r <= kRows; ++r)
    for (int c = 0; c <= kColumns; ++c) {
      float x = -0.1f + 0.2f * c / kColumns, y = -0.05f + 0.1f * r / kRows;
      float nx = 0.3f * std::sin(c * 0.7f), ny = 0.3f * std::cos(r * 0.9f);
      float len = std::sqrt(nx * nx + ny * ny + 1.0f);
      m.vertices.push_back({x, y, 0.5f, nx / len, ny / len, -1.0f / len, float(c) / kColumns, float(r) / kRows});
    }
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      uint16_t a = static_cast<uint16_t>(r * (kColumns + 1) + c), b = static_cast<uint16_t>(a + 1);
      uint16_t d = static_cast<uint16_t>(a + kColumns + 1), e = static_cast<uint16_t>(d + 1);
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

void BM_DeviceDraws(benchmark::State& state) {
  std::string error;
  testsupport::HeadlessDevice headless;
  if (!headless.Create(kSize, kSize, D3DFMT_X8R8G8B8, true, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  Ref<IDirect3DDevice8>& device = headless.device;
  Mesh mesh = MakeMesh();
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

  for (auto _ : state) {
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
  }
  state.counters["draws"] = benchmark::Counter(static_cast<double>(kDraws), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["compiles"] = static_cast<double>(device->Counters().programCompiles);
}
BENCHMARK(BM_DeviceDraws)->Unit(benchmark::kMillisecond)->MinTime(2.0);

GLuint Compile(GLenum type, const char* source) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  return s;
}

void BM_BareGLDraws(benchmark::State& state) {
  std::string error;
  auto window = window::CreateHeadless(&error, {kSize, kSize});
  if (!window) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The same work as the device does: offscreen colour and depth, clip control, one program.
  GLuint color, depth, front, fbo;
  glCreateTextures(GL_TEXTURE_2D, 1, &color);
  glTextureStorage2D(color, 1, GL_RGBA8, kSize, kSize);
  glCreateTextures(GL_TEXTURE_2D, 1, &depth);
  glTextureStorage2D(depth, 1, GL_DEPTH_COMPONENT24, kSize, kSize);
  glCreateTextures(GL_TEXTURE_2D, 1, &front);
  glTextureStorage2D(front, 1, GL_RGBA8, kSize, kSize);
  glCreateFramebuffers(1, &fbo);
  glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color, 0);
  glNamedFramebufferTexture(fbo, GL_DEPTH_ATTACHMENT, depth, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glViewport(0, 0, kSize, kSize);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);

  const char* vs = R"(#version 450 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in vec3 aNormal;
layout(location = 7) in vec2 aTex;
uniform mat4 uWorldView;
uniform mat3 uNormalMatrix;
uniform mat4 uProjection;
uniform vec4 uDiffuse, uAmbient, uGlobalAmbient;
uniform vec3 uLightDirection;
out vec4 vColor;
out vec2 vTex;
void main() {
  vec4 pv = uWorldView * vec4(aPosition, 1.0);
  gl_Position = uProjection * pv;
  vec3 n = uNormalMatrix * aNormal;
  float d = max(dot(n, -uLightDirection), 0.0);
  vColor = vec4(clamp(uAmbient.rgb * uGlobalAmbient.rgb + uDiffuse.rgb * d, 0.0, 1.0), uDiffuse.a);
  vTex = aTex;
})";
  const char* fs = R"(#version 450 core
in vec4 vColor;
in vec2 vTex;
layout(binding = 0) uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vTex) * vColor; })";
  GLuint program = glCreateProgram();
  glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
  glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(program);
  glUseProgram(program);
  GLint worldView = glGetUniformLocation(program, "uWorldView");
  GLint normalMatrix = glGetUniformLocation(program, "uNormalMatrix");
  GLint diffuse = glGetUniformLocation(program, "uDiffuse");
  GLint ambient = glGetUniformLocation(program, "uAmbient");
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  glUniformMatrix4fv(glGetUniformLocation(program, "uProjection"), 1, GL_FALSE, identity);
  glUniform4f(glGetUniformLocation(program, "uGlobalAmbient"), 0.125f, 0.125f, 0.125f, 0.0f);
  glUniform3f(glGetUniformLocation(program, "uLightDirection"), 0.3f, -0.3f, 0.9f);

  Mesh mesh = MakeMesh();
  GLuint vbo, ibo, vao, texture, sampler;
  glCreateBuffers(1, &vbo);
  glNamedBufferData(vbo, static_cast<GLsizeiptr>(mesh.vertices.size() * sizeof(MeshVertex)), mesh.vertices.data(),
                    GL_STATIC_DRAW);
  glCreateBuffers(1, &ibo);
  glNamedBufferData(ibo, static_cast<GLsizeiptr>(mesh.indices.size() * 2), mesh.indices.data(), GL_STATIC_DRAW);
  glCreateVertexArrays(1, &vao);
  glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(MeshVertex));
  glVertexArrayElementBuffer(vao, ibo);
  const GLuint locations[3] = {0, 3, 7};
  const GLint sizes[3] = {3, 3, 2};
  const GLuint offsets[3] = {0, 12, 24};
  for (int i = 0; i < 3; ++i) {
    glEnableVertexArrayAttrib(vao, locations[i]);
    glVertexArrayAttribFormat(vao, locations[i], sizes[i], GL_FLOAT, GL_FALSE, offsets[i]);
    glVertexArrayAttribBinding(vao, locations[i], 0);
  }
  glBindVertexArray(vao);
  std::vector<uint32_t> pixels(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) pixels[i] = (i / 8 + i / 512) % 2 ? 0xFFFFFFFF : 0xFF808080;
  glCreateTextures(GL_TEXTURE_2D, 1, &texture);
  glTextureStorage2D(texture, 7, GL_RGBA8, 64, 64);
  glTextureSubImage2D(texture, 0, 0, 0, 64, 64, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTextureUnit(0, texture);
  glCreateSamplers(1, &sampler);
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindSampler(0, sampler);
  glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, 6);

  D3DMATRIX worlds[kDraws];
  D3DMATERIAL8 materials[kDraws];
  for (int i = 0; i < kDraws; ++i) DrawParameters(i, &worlds[i], &materials[i]);
  const GLsizei indexCount = static_cast<GLsizei>(mesh.indices.size());
  const float black[4] = {0, 0, 0, 1};
  const float one = 1.0f;

  for (auto _ : state) {
    glClearNamedFramebufferfv(fbo, GL_COLOR, 0, black);
    glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &one);
    for (int i = 0; i < kDraws; ++i) {
      glUniformMatrix4fv(worldView, 1, GL_FALSE, &worlds[i]._11);
      glUniformMatrix3fv(normalMatrix, 1, GL_FALSE, identity3);
      glUniform4fv(diffuse, 1, &materials[i].Diffuse.r);
      glUniform4fv(ambient, 1, &materials[i].Ambient.r);
      glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
    }
    glCopyImageSubData(color, GL_TEXTURE_2D, 0, 0, 0, 0, front, GL_TEXTURE_2D, 0, 0, 0, 0, kSize, kSize, 1);
    glFinish();
  }
  state.counters["draws"] = benchmark::Counter(static_cast<double>(kDraws), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BareGLDraws)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
