// The vertex-shader effect and its player (see vshader.h).
#include "effects/vshader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/d3dx/math.h"
#include "platform/d3dx/mesh.h"
#include "platform/d3dx/shader_assembler.h"
#include "platform/d3dx/texture.h"
#include "platform/os/report.h"
#include "script/diagnostics.h"
#include "script/load_policy.h"
#include "script/tags.h"
#include "script/script_file.h"

namespace {

// The resources every effect draws with: one set for the whole program, replaced by each Init.
struct SharedResources {
  Ref<ID3DXMesh> vsMesh;
  DWORD vsSubsetCount = 0;
  Ref<IDirect3DTexture8> vsTexture0;
  Ref<IDirect3DTexture8> vsTexture1;
  DWORD vsShader = 0;
  IDirect3DDevice8* shaderDevice = nullptr;  // borrowed: the device vsShader belongs to
  D3DMATERIAL8 vsMaterial{};

  void ReleaseShader() {
    if (vsShader != 0 && shaderDevice) shaderDevice->DeleteVertexShader(vsShader);
    vsShader = 0;
    shaderDevice = nullptr;
  }
};

SharedResources& Shared() {
  static SharedResources shared;
  return shared;
}

// The shader's inputs: one stream of the 44-byte layout.
constexpr DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
    D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
    D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR),
    D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2),
    D3DVSD_REG(D3DVSDE_TEXCOORD1, D3DVSDT_FLOAT2),
    D3DVSD_END(),
};

// Says that a file an effect loads could not be loaded: missing (said once, also when the script
// line already said it) or there and not decodable.
void ReportFailedLoad(const char* kind, const char* name) {
  if (script::FileExists(name))
    script::ReportUndecodableFile(kind, name);
  else
    script::ReportMissingFile(kind, name);
}

// Replaces the shared mesh by meshFile converted to the shader's layout, with normals computed.
// A file that cannot be loaded leaves no mesh, and is reported.
void LoadMesh(IDirect3DDevice8* device, const char* meshFile) {
  SharedResources& shared = Shared();
  Ref<ID3DXBuffer> materials;
  Ref<ID3DXMesh> loaded;
  DWORD materialCount = 0;
  shared.vsMesh.reset();
  shared.vsSubsetCount = 0;
  if (FAILED(D3DXLoadMeshFromX(meshFile, D3DXMESH_SYSTEMMEM, device, nullptr, materials.put(), &materialCount,
                               loaded.put())) ||
      !loaded) {
    ReportFailedLoad("mesh file", meshFile);
    return;
  }
  shared.vsSubsetCount = materialCount;
  Ref<ID3DXMesh> clone;
  if (SUCCEEDED(loaded->CloneMeshFVF(0, kVShaderFvf, device, clone.put())) && clone) {
    D3DXComputeNormals(clone.get(), nullptr);
    shared.vsMesh = std::move(clone);
  }
}

// Replaces the shared shader by shaderFile assembled. A file that does not assemble (the
// assembler notes where and why) or a program the device refuses leaves no shader, and is reported.
void LoadShader(IDirect3DDevice8* device, const char* shaderFile) {
  SharedResources& shared = Shared();
  shared.ReleaseShader();
  Ref<ID3DXBuffer> code;
  if (FAILED(D3DXAssembleShaderFromFileA(shaderFile, 0, nullptr, code.put(), nullptr)) || !code) {
    const std::string refusal = os::RefusalOf(shaderFile);
    if (script::FileExists(shaderFile))
      script::Report(shaderFile, "the vertex shader " + (refusal.empty() ? std::string("does not assemble") : refusal) +
                                     "; the effect draws nothing");
    else
      script::ReportMissingFile("vertex shader file", shaderFile);
    return;
  }
  DWORD handle = 0;
  if (FAILED(device->CreateVertexShader(kDeclaration, static_cast<const DWORD*>(code->GetBufferPointer()), &handle,
                                        0))) {
    script::Report(shaderFile, "the device refuses the vertex shader: the effect draws nothing");
    return;
  }
  shared.vsShader = handle;
  shared.shaderDevice = device;
}

}  // namespace

// ---- CVShader -----------------------------------------------------------------------------------

CVShader::CVShader() = default;

CVShader::~CVShader() { active = false; }

void CVShader::SetActive(bool active) { this->active = active; }

bool CVShader::IsActive() { return active; }

void CVShader::SetOrigin(float x, float y, float z) {
  origin[0] = x;
  origin[1] = y;
  origin[2] = z;
}

void CVShader::SetVelocity(float x, float y, float z) {
  velocity[0] = x;
  velocity[1] = y;
  velocity[2] = z;
}

void CVShader::ReleaseShared() {
  SharedResources& shared = Shared();
  shared.ReleaseShader();
  shared.vsMesh.reset();
  shared.vsSubsetCount = 0;
  shared.vsTexture0.reset();
  shared.vsTexture1.reset();
}

int32_t CVShader::Init(IDirect3DDevice8* device, const char* imageFile, const char* meshFile,
                       const char* texture1File, const char* texture0File, const char* shaderFile) {
  active = true;
  // Left for whatever is drawn next.
  device->SetRenderState(D3DRS_ZENABLE, TRUE);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetRenderState(D3DRS_AMBIENT, 0x00202020);

  SharedResources& shared = Shared();
  LoadMesh(device, meshFile);
  // A texture that cannot be loaded leaves its stage without one.
  shared.vsTexture0.reset();
  shared.vsTexture1.reset();
  if (FAILED(D3DXCreateTextureFromFileA(device, texture0File, shared.vsTexture0.put())))
    ReportFailedLoad("texture file", texture0File);
  if (FAILED(D3DXCreateTextureFromFileA(device, texture1File, shared.vsTexture1.put())))
    ReportFailedLoad("texture file", texture1File);

  shared.vsMaterial = D3DMATERIAL8{};
  shared.vsMaterial.Diffuse = {15.0f, 240.0f, 15.0f, 240.0f};
  shared.vsMaterial.Ambient = {15.0f, 240.0f, 15.0f, 240.0f};

  LoadShader(device, shaderFile);
  return 0;
}

void CVShader::Release() { Shared().vsMesh.reset(); }

int32_t CVShader::Render(IDirect3DDevice8* device, int32_t startTime, int32_t demoTime) {
  const SharedResources& shared = Shared();
  // Without a mesh or a shader there is nothing to draw (before the first Init, or after one
  // whose files were missing or did not assemble).
  if (!shared.vsMesh || shared.vsShader == 0) return 0;

  // Only depth: the mesh lies over whatever the frame has drawn so far.
  device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);

  // Widened first: a start time far from the demo time must not overflow the difference.
  const float d = static_cast<float>(static_cast<int64_t>(demoTime) - startTime);
  const float a = origin[0] + d * velocity[0] * 0.001f;
  const float b = origin[1] + d * velocity[1] * 0.001f;
  const float z = origin[2] + d * velocity[2] * 0.1f;

  D3DXMATRIX rotationX, rotationZ, world, view, projection, viewProjection, inverseView;
  D3DXMatrixRotationX(&rotationX, a);
  D3DXMatrixRotationZ(&rotationZ, b);
  D3DXMatrixMultiply(&world, &rotationX, &rotationZ);
  const D3DXVECTOR3 eye{0.0f, 1.0f, z}, at{0.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.0f, 1.0f, 20000.0f);
  D3DXMatrixInverse(&inverseView, nullptr, &view);

  D3DXMATRIX constants[2];
  D3DXMatrixTranspose(&constants[0], &world);
  D3DXMatrixMultiply(&viewProjection, &view, &projection);
  D3DXMatrixTranspose(&constants[1], &viewProjection);
  const float camera[4] = {inverseView._41, inverseView._42, inverseView._43, 1.0f};
  const float numbers[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  device->SetVertexShaderConstant(0, &constants[0], 4);
  device->SetVertexShaderConstant(4, &constants[1], 4);
  device->SetVertexShaderConstant(8, camera, 1);
  device->SetVertexShaderConstant(9, numbers, 1);

  ID3DXMesh* mesh = shared.vsMesh.get();
  for (DWORD i = 0; i < shared.vsSubsetCount; ++i) {
    device->SetMaterial(&shared.vsMaterial);
    device->SetTexture(0, shared.vsTexture0.get());
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTexture(1, shared.vsTexture1.get());
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);

    // The whole mesh through the shader, then this material's faces by the mesh's own draw with
    // the device's fixed-function transforms.
    Ref<IDirect3DVertexBuffer8> vertices;
    Ref<IDirect3DIndexBuffer8> indices;
    mesh->GetVertexBuffer(vertices.put());
    mesh->GetIndexBuffer(indices.put());
    device->SetVertexShader(shared.vsShader);
    device->SetStreamSource(0, vertices.get(), kVShaderStride);
    device->SetIndices(indices.get(), 0);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, mesh->GetNumVertices(), 0, mesh->GetNumFaces());
    mesh->DrawSubset(i);
  }
  return 0;
}

// ---- CVShaderPlayer -----------------------------------------------------------------------------

CVShaderPlayer::CVShaderPlayer() = default;

CVShaderPlayer::~CVShaderPlayer() {
  for (int32_t i = 0; i < count; ++i) effects[i].reset();
  count = 0;
}

namespace {
const char* const kTag = script::TagWord(script::Block::VShader);
}  // namespace

int32_t CVShaderPlayer::Init(const char* scriptFile) {
  os::ScriptWordReader script;
  if (!script::OpenOrQuit(script, scriptFile, "ERROR! Brak pliku ze skryptami przy parsowaniu VShaderPlayer !")) return 0;
  char word[os::ScriptWordReader::kWordBuffer] = {};
  while (std::strcmp(word, "</DEMO>") != 0 && script.ReadWord(word)) {
    if (std::strcmp(word, kTag) != 0) continue;
    const int tagLine = script.Line();
    std::string names[5];
    std::string where[5];
    int32_t times[3] = {}, originValues[3] = {}, velocityValues[3] = {};
    for (int n = 0; n < 5; ++n) {
      script.ReadWord(names[n]);
      where[n] = script::Where(script);
    }
    script::ExpectNumbers(script, kTag, script.ReadNumbers({&times[0], &times[1], &times[2]}), 3,
                          "start, end, init time");
    script::ExpectNumbers(script, kTag, script.ReadNumbers({&originValues[0], &originValues[1], &originValues[2]}), 3,
                          "turns about X and Z, camera z");
    script::ExpectNumbers(script, kTag,
                          script.ReadNumbers({&velocityValues[0], &velocityValues[1], &velocityValues[2]}), 3,
                          "turning speeds, camera speed");
    script::ExpectBlockEnd(script, kTag);
    // The first name is stored but never loaded; the other four are the effect's files.
    const char* kinds[5] = {nullptr, "mesh file", "texture file", "texture file", "vertex shader file"};
    for (int n = 1; n < 5; ++n)
      if (!names[n].empty()) script::CheckNamedFile(where[n], kinds[n], names[n]);
    // Past the table's end the entry's items are still read, so none of them is taken for a tag.
    if (count >= kEntries) {
      script::ReportTableFull(script::Block::VShader, kEntries);
      continue;
    }
    os::StoreName(imageFiles[count], sizeof imageFiles[count], names[0]);
    os::StoreName(meshFiles[count], sizeof meshFiles[count], names[1]);
    os::StoreName(texture1Files[count], sizeof texture1Files[count], names[2]);
    os::StoreName(texture0Files[count], sizeof texture0Files[count], names[3]);
    os::StoreName(shaderFiles[count], sizeof shaderFiles[count], names[4]);
    startTimes[count] = times[0];
    endTimes[count] = times[1];
    initTimes[count] = times[2];
    scriptLines[count] = tagLine;
    std::memcpy(lastOrigin, originValues, sizeof lastOrigin);
    std::memcpy(lastVelocity, velocityValues, sizeof lastVelocity);
    effects[count] = std::make_unique<CVShader>();
    effects[count]->SetOrigin(static_cast<float>(lastOrigin[0]), static_cast<float>(lastOrigin[1]),
                              static_cast<float>(lastOrigin[2]));
    effects[count]->SetVelocity(static_cast<float>(lastVelocity[0]), static_cast<float>(lastVelocity[1]),
                                static_cast<float>(lastVelocity[2]));
    ++count;
  }
  return 0;
}

void CVShaderPlayer::Render(int32_t demoTime, IDirect3DDevice8* device) {
  // The author's check initialises every entry in its first frame, so every entry's files are
  // loaded as their own init time would load them.
  const bool everything = script::CurrentLoadPolicy().everything;
  for (int i = 0; i < kEntries; ++i)
    if (effects[i] && (everything || (initTimes[i] <= demoTime && demoTime < endTimes[i])) && !effects[i]->IsActive())
      effects[i]->Init(device, imageFiles[i], meshFiles[i], texture1Files[i], texture0Files[i], shaderFiles[i]);
  // An entry drawn before its own Init uses the resources of the effect initialised last.
  for (int i = 0; i < kEntries; ++i)
    if (effects[i] && startTimes[i] <= demoTime && demoTime < endTimes[i])
      effects[i]->Render(device, startTimes[i], demoTime);
  // At its end time an entry is neither drawn nor deleted; a deleted entry never comes back.
  for (int i = 0; i < kEntries; ++i)
    if (effects[i] && endTimes[i] < demoTime) effects[i].reset();
}

void CVShaderPlayer::ListElements(script::Elements& out) const {
  for (int32_t i = 0; i < count; ++i)
    out.push_back({script::Block::VShader, meshFiles[i], scriptLines[i], initTimes[i], startTimes[i], endTimes[i]});
}
