// CVShader and CVShaderPlayer: a textured .x mesh drawn through a vertex shader assembled at run
// time from a source file of the show. The mesh turns about X and Z and the camera moves along Z
// with the time since the effect's start. The player reads the <V_SHADER> entries of the script,
// initialises each effect at its init time, draws it inside its window and deletes it after.
// Depends on: platform/d3d (device, vertex shaders), platform/d3dx (mesh, shader assembler,
// textures, matrices), platform/os (script words, message boxes).
#pragma once
#include <cstdint>
#include <memory>

#include "platform/d3d/device.h"
#include "script/element.h"

// The shader's interface, fixed by the effect: the vertex layout (position, normal, diffuse
// colour, two texture-coordinate pairs; 44 bytes) and its input registers v0, v3, v5, v7 and v8,
// and the constants set before every draw: c0-c3 the transposed world matrix, c4-c7 the
// transposed view x projection, c8 the camera position (x, y, z, 1), c9 (0, 0.5, 1, 2).
constexpr DWORD kVShaderFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr UINT kVShaderStride = 44;

class CVShader {
 public:
  // Not active; origin and velocity zero (the player sets them right after).
  CVShader();
  CVShader(const CVShader&) = delete;
  CVShader& operator=(const CVShader&) = delete;

  // Sets the effect inactive; the shared resources stay.
  virtual ~CVShader();
  virtual void SetActive(bool active);
  virtual bool IsActive();
  // Sets the effect active and replaces the resources shared by every effect: the mesh (converted
  // to the shader's layout, with normals computed), the two stage textures, the material and the
  // assembled shader. Sets depth on, culling off, lighting off and a dim ambient, and leaves them.
  // A missing mesh or a shader that does not assemble leaves no mesh or no shader, so every effect
  // draws nothing until the next Init; a missing texture leaves its stage without one. imageFile
  // is not used. Returns 0.
  virtual int32_t Init(IDirect3DDevice8* device, const char* imageFile, const char* meshFile,
                       const char* texture1File, const char* texture0File, const char* shaderFile);
  // Releases the shared mesh; effects then draw nothing until the next Init.
  virtual void Release();
  // Draws the shared mesh at time demoTime - startTime: clears only depth, so it lies over what
  // was drawn before; turns the mesh by RotationX(a) x RotationZ(b) and looks from (0, 1, z) at
  // the origin, with a, b and z moving from the origin triple by the velocity triple. Per
  // material the whole mesh is drawn through the shader, then the material's subset once more
  // by the mesh's own fixed-function draw. The textures, texture-stage states and material it
  // sets stay as set: what is drawn after it, in this frame and the next (the scene slots), finds
  // them. Returns 0.
  virtual int32_t Render(IDirect3DDevice8* device, int32_t startTime, int32_t demoTime);

  // Rotation about X and about Z at the start (radians) and the camera's z at the start.
  void SetOrigin(float x, float y, float z);
  // Rotation speeds in thousandths of a radian and the camera's speed in tenths of a unit, per
  // hundredth of a second.
  void SetVelocity(float x, float y, float z);

  // Frees the shared resources. Device objects cannot outlive their device, so the host calls
  // this before releasing it.
  static void ReleaseShared();

 private:
  bool active = false;
  float origin[3] = {};
  float velocity[3] = {};
};

class CVShaderPlayer {
 public:
  static constexpr int kEntries = 128;

  // No entries.
  CVShaderPlayer();
  CVShaderPlayer(const CVShaderPlayer&) = delete;
  CVShaderPlayer& operator=(const CVShaderPlayer&) = delete;

  // Deletes the effects read and sets the count to 0.
  virtual ~CVShaderPlayer();
  // Reads the <V_SHADER> entries of the script (words compared exactly as written, up to
  // "</DEMO>"), constructing one effect per entry with its origin and velocity. Entries past the
  // 128th are read and dropped with one message on standard error. A script that cannot be opened
  // shows "ERROR! Brak pliku ze skryptami przy parsowaniu VShaderPlayer !", posts a quit request
  // and reads nothing. Returns 0.
  virtual int32_t Init(const char* scriptFile);
  // One frame at demoTime, three passes in entry order: initialise entries inside
  // init <= demoTime < end that are not active yet; draw entries inside start <= demoTime < end;
  // delete entries whose end has passed, for good.
  virtual void Render(int32_t demoTime, IDirect3DDevice8* device);

  // Read-only views for tests.
  int32_t Count() const { return count; }
  CVShader* Effect(int i) const { return effects[i].get(); }
  const char* MeshFile(int i) const { return meshFiles[i]; }
  const char* ShaderFile(int i) const { return shaderFiles[i]; }
  // Every entry read, as its author wrote it.
  void ListElements(script::Elements& out) const;

 private:
  std::unique_ptr<CVShader> effects[kEntries];
  int32_t startTimes[kEntries] = {};
  int32_t endTimes[kEntries] = {};
  int32_t initTimes[kEntries] = {};
  int scriptLines[kEntries] = {};  // of each entry's tag
  char imageFiles[kEntries][128] = {};
  char meshFiles[kEntries][128] = {};
  char texture1Files[kEntries][128] = {};
  char texture0Files[kEntries][128] = {};
  char shaderFiles[kEntries][128] = {};
  int32_t count = 0;
  int32_t lastOrigin[3] = {};
  int32_t lastVelocity[3] = {};
};
