// Programs and their uniforms. A program is linked once per pipeline key from a vertex and a
// fragment shader, each compiled once per stage key, so programs that differ in one stage only
// share the other stage's compile. Each
// uniform group has a version that moves when one of its states is set; a program receives a
// group again only when the version it last received is old. Values derived from the state
// (world·view, normal matrix, lights in view space) are computed once per version.
// Depends on: platform/d3d/device_impl.h, platform/d3d/ff_shader.h.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/d3d/device_impl.h"
#include "platform/d3d/ff_shader.h"

namespace d3d {

namespace {

constexpr const char* kUniformNames[kUniformCount] = {
    "uViewport",        "uWorldView",        "uNormalMatrix",    "uProjection",     "uTween",
    "uTextureMatrix",   "uMaterialDiffuse",  "uMaterialAmbient", "uMaterialSpecular", "uMaterialEmissive",
    "uMaterialPower",   "uAmbient",          "uLightDiffuse",    "uLightSpecular",  "uLightAmbient",
    "uLightPosition",   "uLightDirection",   "uLightAttenuation", "uLightSpot",     "uFog",
    "uFogColor",        "uTextureFactor",    "uAlphaRef",        "c"};

GLuint CompileStage(GLenum type, const std::string& source) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "device: shader does not compile:\n%s\n%s\n", log, text);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Links compiled vertex and fragment shaders (which stay with their stage caches); 0 if either
// is missing or linking fails.
GLuint Link(GLuint vs, GLuint fs) {
  if (!vs || !fs) return 0;
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    std::fprintf(stderr, "device: program does not link:\n%s\n", log);
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

void ColorToFloats(D3DCOLOR c, float* out) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = (c >> 24) / 255.0f;
}

// Normal matrix of a row-vector transform: the inverse transpose of its 3 x 3 part (the
// cofactor matrix over the determinant); a singular matrix keeps its 3 x 3 part.
void NormalMatrix(const D3DMATRIX& m, float* out) {
  const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
  float cof[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g,  -(b * i - c * h), a * i - c * g,
                  -(a * h - b * g), b * f - c * e, -(a * f - c * d), a * e - b * d};
  float det = a * cof[0] + b * cof[1] + c * cof[2];
  if (std::fabs(det) < 1e-20f) {
    const float plain[9] = {a, b, c, d, e, f, g, h, i};
    std::memcpy(out, plain, sizeof plain);
    return;
  }
  for (int k = 0; k < 9; ++k) out[k] = cof[k] / det;
}

}  // namespace

GLuint LinkSources(const char* vertex, const char* fragment) {
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex), fs = CompileStage(GL_FRAGMENT_SHADER, fragment);
  const GLuint program = Link(vs, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

GLuint Device::FindStage(GLenum type, const FFKey& stageKey) {
  auto& stages = type == GL_VERTEX_SHADER ? vertexStages_ : fragmentStages_;
  auto it = stages.find(stageKey);
  if (it != stages.end()) return it->second;
  std::string source;
  if (type == GL_FRAGMENT_SHADER)
    source = GenerateFragmentShader(stageKey);
  else if (stageKey.vertexProgram != 0 && shader_ && shader_->programId == stageKey.vertexProgram)
    source = GenerateProgramVertexShader(stageKey, shader_->registerMask, shader_->glsl);
  else
    source = GenerateVertexShader(stageKey);
  GLuint shader = CompileStage(type, source);
  ++counters_.stageCompiles;
  stages.emplace(stageKey, shader);  // a failed compile is kept as 0, not retried
  return shader;
}

Program* Device::FindProgram(const FFKey& key) {
  auto it = programs_.find(key);
  if (it != programs_.end()) return it->second.get();
  auto program = std::make_unique<Program>();
  program->id =
      Link(FindStage(GL_VERTEX_SHADER, VertexStageKey(key)), FindStage(GL_FRAGMENT_SHADER, FragmentStageKey(key)));
  ++counters_.programCompiles;
  for (int u = 0; u < kUniformCount; ++u)
    program->location[u] = program->id ? glGetUniformLocation(program->id, kUniformNames[u]) : -1;
  std::memset(program->versions, 0, sizeof program->versions);
  Program* raw = program.get();
  programs_.emplace(key, std::move(program));
  return raw;
}

void Device::UpdateDerivedTransforms() {
  if (derivedTransformVersion_ == versions_[kGroupTransform]) return;
  derivedTransformVersion_ = versions_[kGroupTransform];
  D3DMATRIX wv = Multiply(state_.world[0], state_.view);
  std::memcpy(worldView_, &wv, sizeof worldView_);
  NormalMatrix(wv, normalMatrix_);
}

void Device::UpdateDerivedLights() {
  if (derivedLightsVersion_ == versions_[kGroupLights]) return;
  derivedLightsVersion_ = versions_[kGroupLights];
  DWORD active[kMaxActiveLights];
  int n = state_.ActiveLights(active);
  const D3DMATRIX& v = state_.view;
  for (int i = 0; i < n; ++i) {
    const D3DLIGHT8& l = state_.lights[active[i]].light;
    auto color = [](const D3DCOLORVALUE& c, float* out) { out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a; };
    color(l.Diffuse, lightDiffuse_[i]);
    color(l.Specular, lightSpecular_[i]);
    color(l.Ambient, lightAmbient_[i]);
    // World-space position and direction, into view space with the view of the draw.
    const D3DVECTOR& p = l.Position;
    for (int c = 0; c < 3; ++c) lightPosition_[i][c] = p.x * v.m[0][c] + p.y * v.m[1][c] + p.z * v.m[2][c] + v.m[3][c];
    lightPosition_[i][3] = 1.0f;
    const D3DVECTOR& d = l.Direction;
    float dir[3];
    for (int c = 0; c < 3; ++c) dir[c] = d.x * v.m[0][c] + d.y * v.m[1][c] + d.z * v.m[2][c];
    float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (int c = 0; c < 3; ++c) lightDirection_[i][c] = len > 0.0f ? dir[c] / len : 0.0f;
    lightDirection_[i][3] = 0.0f;
    float* att = lightAttenuation_[i];
    att[0] = l.Attenuation0, att[1] = l.Attenuation1, att[2] = l.Attenuation2, att[3] = l.Range;
    float* spot = lightSpot_[i];
    spot[0] = std::cos(l.Theta * 0.5f), spot[1] = std::cos(l.Phi * 0.5f), spot[2] = l.Falloff, spot[3] = 0.0f;
  }
}

void Device::UploadBlendMatrices() {
  if (blendUploadVersion_ == versions_[kGroupTransform]) return;
  blendUploadVersion_ = versions_[kGroupTransform];
  DWORD count = std::max<DWORD>(state_.highestWorldSet + 1, 4);
  for (DWORD k = 0; k < count; ++k) {
    D3DMATRIX wv = Multiply(state_.world[k], state_.view);
    std::memcpy(blendMatrices_[k], &wv, sizeof blendMatrices_[k]);
  }
  glNamedBufferSubData(blendUbo_, 0, static_cast<GLsizeiptr>(count * sizeof blendMatrices_[0]), blendMatrices_);
}

// The draw has just made p the current program: the uploads go to it without naming it, which
// spares the GL a lookup of the program per call.
void Device::UploadUniforms(Program* p) {
  const GLint* loc = p->location;
  const DWORD* rs = state_.renderStates;
  auto stale = [&](UniformGroup g) {
    if (p->versions[g] == versions_[g]) return false;
    p->versions[g] = versions_[g];
    return true;
  };
  if (stale(kGroupTransform)) {
    UpdateDerivedTransforms();
    if (loc[kUWorldView] >= 0) glUniformMatrix4fv(loc[kUWorldView], 1, GL_FALSE, worldView_);
    if (loc[kUNormalMatrix] >= 0) glUniformMatrix3fv(loc[kUNormalMatrix], 1, GL_FALSE, normalMatrix_);
  }
  const bool projectionStale = stale(kGroupProjection);
  if (projectionStale && loc[kUProjection] >= 0)
    glUniformMatrix4fv(loc[kUProjection], 1, GL_FALSE, &state_.projection.m[0][0]);
  if (stale(kGroupTextureMatrices) && loc[kUTextureMatrix] >= 0)
    glUniformMatrix4fv(loc[kUTextureMatrix], 8, GL_FALSE, &state_.textureMatrices[0].m[0][0]);
  if (stale(kGroupMaterial)) {
    const D3DMATERIAL8& m = state_.material;
    if (loc[kUMaterialDiffuse] >= 0) glUniform4fv(loc[kUMaterialDiffuse], 1, &m.Diffuse.r);
    if (loc[kUMaterialAmbient] >= 0) glUniform4fv(loc[kUMaterialAmbient], 1, &m.Ambient.r);
    if (loc[kUMaterialSpecular] >= 0) glUniform4fv(loc[kUMaterialSpecular], 1, &m.Specular.r);
    if (loc[kUMaterialEmissive] >= 0) glUniform4fv(loc[kUMaterialEmissive], 1, &m.Emissive.r);
    if (loc[kUMaterialPower] >= 0) glUniform1f(loc[kUMaterialPower], m.Power);
  }
  if (stale(kGroupLights) && loc[kULightDiffuse] >= 0) {
    UpdateDerivedLights();
    glUniform4fv(loc[kULightDiffuse], 8, lightDiffuse_[0]);
    if (loc[kULightSpecular] >= 0) glUniform4fv(loc[kULightSpecular], 8, lightSpecular_[0]);
    if (loc[kULightAmbient] >= 0) glUniform4fv(loc[kULightAmbient], 8, lightAmbient_[0]);
    if (loc[kULightPosition] >= 0) glUniform4fv(loc[kULightPosition], 8, lightPosition_[0]);
    if (loc[kULightDirection] >= 0) glUniform4fv(loc[kULightDirection], 8, lightDirection_[0]);
    if (loc[kULightAttenuation] >= 0) glUniform4fv(loc[kULightAttenuation], 8, lightAttenuation_[0]);
    if (loc[kULightSpot] >= 0) glUniform4fv(loc[kULightSpot], 8, lightSpot_[0]);
  }
  if (stale(kGroupFog) || projectionStale) {
    // w: whether the projection carries the eye depth into w (its _34 is not 0), so per-pixel
    // fog reads the distance from the eye; otherwise it reads the depth-buffer value.
    const float eyeDepthInW = state_.projection._34 != 0.0f ? 1.0f : 0.0f;
    float fog[4] = {BitsFloat(rs[D3DRS_FOGSTART]), BitsFloat(rs[D3DRS_FOGEND]), BitsFloat(rs[D3DRS_FOGDENSITY]),
                    eyeDepthInW};
    if (loc[kUFog] >= 0) glUniform4fv(loc[kUFog], 1, fog);
    if (loc[kUFogColor] >= 0) {
      float c[4];
      ColorToFloats(rs[D3DRS_FOGCOLOR], c);
      glUniform4fv(loc[kUFogColor], 1, c);
    }
  }
  if (stale(kGroupMisc)) {
    if (loc[kUAmbient] >= 0) {
      float c[4];
      ColorToFloats(rs[D3DRS_AMBIENT], c);
      glUniform4fv(loc[kUAmbient], 1, c);
    }
    if (loc[kUTween] >= 0) glUniform1f(loc[kUTween], BitsFloat(rs[D3DRS_TWEENFACTOR]));
    if (loc[kUTextureFactor] >= 0) {
      float c[4];
      ColorToFloats(rs[D3DRS_TEXTUREFACTOR], c);
      glUniform4fv(loc[kUTextureFactor], 1, c);
    }
    if (loc[kUAlphaRef] >= 0) glUniform1f(loc[kUAlphaRef], static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF));
  }
  if (stale(kGroupViewport) && loc[kUViewport] >= 0) {
    const D3DVIEWPORT8& vp = state_.viewport;
    glUniform4f(loc[kUViewport], static_cast<float>(vp.X), static_cast<float>(vp.Y),
                       static_cast<float>(vp.Width), static_cast<float>(vp.Height));
  }
  if (stale(kGroupConstants) && loc[kUConstants] >= 0)
    glUniform4fv(loc[kUConstants], kVertexShaderConstants, state_.constants[0]);
}

}  // namespace d3d
