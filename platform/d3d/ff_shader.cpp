// GLSL generation from the pipeline key. Matrices arrive as the device stores them (row vectors,
// row 1 first) uploaded untransposed, so `M * v` in GLSL is the device's `v·M`. Pixel centres sit
// on integer coordinates, as the device defines them: every position is shifted half a pixel.
// Depends on: platform/d3d/ff_shader.h.
#include "platform/d3d/ff_shader.h"

#include <cstdarg>
#include <cstdio>

namespace d3d {
namespace {

void Add(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string& s, const char* fmt, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  s += buffer;
}

const char* kColorSourceName[] = {"material", "aDiffuse", "aSpecular"};

// Varyings shared by every vertex stage and the combiner.
void DeclareVaryings(std::string& s, const FFKey& key, const char* direction) {
  const char* flat = key.flatShade ? "flat " : "";
  Add(s, "%s%s vec4 vDiffuse;\n%s%s vec4 vSpecular;\n%s float vFog;\n", flat, direction, flat, direction, direction);
  for (uint32_t i = 0; i < key.stageCount; ++i)
    if (key.stages[i].textured) Add(s, "%s vec4 vTex%u;\n", direction, i);
}

// The half-pixel shift and the output of the position.
void EmitPositionFixup(std::string& s) {
  s += "  gl_Position.x += gl_Position.w / uViewport.z;\n";
  s += "  gl_Position.y -= gl_Position.w / uViewport.w;\n";
}

void EmitLighting(std::string& s, const FFKey& key) {
  auto source = [&](uint32_t src, const char* material) {
    std::string r = src == 0 ? material : kColorSourceName[src];
    return r;
  };
  Add(s, "  vec4 md = %s;\n", source(key.diffuseSource, "uMaterialDiffuse").c_str());
  Add(s, "  vec4 ma = %s;\n", source(key.ambientSource, "uMaterialAmbient").c_str());
  Add(s, "  vec4 ms = %s;\n", source(key.specularSource, "uMaterialSpecular").c_str());
  Add(s, "  vec4 me = %s;\n", source(key.emissiveSource, "uMaterialEmissive").c_str());
  s += "  vec3 lightAmbient = vec3(0.0), lightDiffuse = vec3(0.0), lightSpecular = vec3(0.0);\n";
  if (key.specularEnable)
    s += key.localViewer ? "  vec3 toEye = -normalize(pv.xyz);\n" : "  vec3 toEye = vec3(0.0, 0.0, -1.0);\n";
  for (uint32_t i = 0; i < key.lightCount; ++i) {
    uint32_t type = (key.lightTypes >> (2 * i)) & 3;
    Add(s, "  {\n");
    if (type == D3DLIGHT_DIRECTIONAL) {
      Add(s, "    vec3 L = -uLightDirection[%u].xyz;\n    float att = 1.0;\n", i);
    } else {
      Add(s,
          "    vec3 toLight = uLightPosition[%u].xyz - pv.xyz;\n"
          "    float d = length(toLight);\n"
          "    vec3 L = d > 0.0 ? toLight / d : vec3(0.0);\n"
          "    vec4 k = uLightAttenuation[%u];\n"
          "    float denom = k.x + k.y * d + k.z * d * d;\n"
          "    float att = d > k.w ? 0.0 : (denom > 0.0 ? 1.0 / denom : 1.0);\n",
          i, i);
      if (type == D3DLIGHT_SPOT)
        Add(s,
            "    vec4 spot = uLightSpot[%u];\n"
            "    float rho = dot(-L, uLightDirection[%u].xyz);\n"
            "    att *= rho > spot.x ? 1.0 : (rho <= spot.y ? 0.0 : pow(clamp((rho - spot.y) / max(spot.x - spot.y, "
            "1e-6), 0.0, 1.0), spot.z));\n",
            i, i);
    }
    Add(s,
        "    float NdotL = dot(nv, L);\n"
        "    lightAmbient += uLightAmbient[%u].rgb * att;\n"
        "    lightDiffuse += uLightDiffuse[%u].rgb * max(NdotL, 0.0) * att;\n",
        i, i);
    if (key.specularEnable)
      Add(s,
          "    if (NdotL > 0.0) {\n"
          "      float NdotH = max(dot(nv, normalize(L + toEye)), 0.0);\n"
          "      lightSpecular += uLightSpecular[%u].rgb * (uMaterialPower > 0.0 ? pow(NdotH, uMaterialPower) : 1.0) * "
          "att;\n"
          "    }\n",
          i);
    s += "  }\n";
  }
  s += "  vDiffuse = vec4(clamp(me.rgb + ma.rgb * uAmbient.rgb + ma.rgb * lightAmbient + md.rgb * lightDiffuse, 0.0, "
       "1.0), clamp(md.a, 0.0, 1.0));\n";
  s += "  vSpecular = vec4(clamp(ms.rgb * lightSpecular, 0.0, 1.0), 0.0);\n";
}

void EmitTexCoords(std::string& s, const FFKey& key) {
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const StageKey& st = key.stages[i];
    if (!st.textured) continue;
    switch (static_cast<TexGen>(st.texGen)) {
      case TexGen::Normal: Add(s, "  vec4 tc%u = vec4(nUnit, 1.0);\n", i); break;
      case TexGen::Position: Add(s, "  vec4 tc%u = vec4(pv.xyz, 1.0);\n", i); break;
      case TexGen::Reflection: Add(s, "  vec4 tc%u = vec4(reflect(normalize(pv.xyz), nUnit), 1.0);\n", i); break;
      case TexGen::PassThru:
        if (key.texSets & (1u << st.texSet)) {
          // A set of n components continues with 1 (then 0s), so the row after the last
          // component of a texture matrix is its translation.
          static const char* kPad[4] = {"vec4(aTex%u.x, 1.0, 0.0, 0.0)", "vec4(aTex%u.xy, 1.0, 0.0)",
                                        "vec4(aTex%u.xyz, 1.0)", "aTex%u"};
          uint32_t dims = (key.texSetDims >> (2 * st.texSet)) & 3;
          Add(s, "  vec4 tc%u = ", i);
          Add(s, kPad[dims], st.texSet);
          s += ";\n";
        } else {
          Add(s, "  vec4 tc%u = vec4(0.0);\n", i);
        }
        break;
    }
    if (st.texCount) {
      Add(s, "  tc%u = uTextureMatrix[%u] * tc%u;\n", i, i, i);
      static const char* kKeep[5] = {"", "vec4(tc%u.x, 0.0, 0.0, 1.0)", "vec4(tc%u.xy, 0.0, 1.0)",
                                     "vec4(tc%u.xyz, 1.0)", "tc%u"};
      Add(s, "  tc%u = ", i);
      Add(s, kKeep[st.texCount], i);
      s += ";\n";
    }
    Add(s, "  vTex%u = tc%u;\n", i, i);
  }
}

// The fog factor (1 keeps the colour, 0 is all fog colour) of the distance d, with uFog holding
// start, end and density.
std::string FogFactor(FogKind kind, const char* d) {
  char buffer[256];
  switch (kind) {
    case FogKind::Linear:
      std::snprintf(buffer, sizeof buffer, "clamp((uFog.y - %s) / (uFog.y != uFog.x ? uFog.y - uFog.x : 1e-6), 0.0, 1.0)",
                    d);
      break;
    case FogKind::Exp: std::snprintf(buffer, sizeof buffer, "clamp(exp(-uFog.z * %s), 0.0, 1.0)", d); break;
    case FogKind::Exp2:
      std::snprintf(buffer, sizeof buffer, "clamp(exp(-(uFog.z * %s) * (uFog.z * %s)), 0.0, 1.0)", d, d);
      break;
    default: return "1.0";
  }
  return buffer;
}

// Vertex fog: the factor at each vertex, interpolated. Table fog is worked out per pixel.
void EmitFog(std::string& s, const FFKey& key) {
  const FogKind kind = key.tableFog ? FogKind::None : static_cast<FogKind>(key.fog);
  Add(s, "  vFog = %s;\n", FogFactor(kind, "fogDistance").c_str());
}

}  // namespace

int InputLocation(DWORD reg, bool vertexProgram) {
  if (reg == D3DVSDE_NORMAL2) return vertexProgram ? -1 : 4;
  if (reg == D3DVSDE_PSIZE && !vertexProgram) return -1;
  return reg < 16 ? static_cast<int>(reg) : -1;
}

std::string GenerateVertexShader(const FFKey& key) {
  std::string s = "#version 450 core\n";
  bool pretransformed = key.position == static_cast<uint32_t>(PositionKind::Pretransformed);
  s += "layout(location = 0) in vec4 aPosition;\n";
  if (key.weights) s += "layout(location = 1) in vec4 aWeights;\n";
  if (key.indices) s += "layout(location = 2) in vec4 aIndices;\n";
  if (key.normal) s += "layout(location = 3) in vec4 aNormal;\n";
  if (key.normal2) s += "layout(location = 4) in vec4 aNormal2;\n";
  if (key.diffuse) s += "layout(location = 5) in vec4 aDiffuse;\n";
  if (key.specular) s += "layout(location = 6) in vec4 aSpecular;\n";
  for (uint32_t i = 0; i < 8; ++i)
    if (key.texSets & (1u << i)) Add(s, "layout(location = %u) in vec4 aTex%u;\n", 7 + i, i);
  if (key.position2) s += "layout(location = 15) in vec4 aPosition2;\n";
  s += "uniform vec4 uViewport;\n";
  if (!pretransformed) {
    s += "uniform mat4 uWorldView;\nuniform mat3 uNormalMatrix;\nuniform mat4 uProjection;\nuniform float uTween;\n";
    s += "layout(std140, binding = 0) uniform Blend { mat4 uBlend[256]; };\n";
    s += "uniform mat4 uTextureMatrix[8];\n";
  }
  if (key.lighting) {
    s += "uniform vec4 uMaterialDiffuse, uMaterialAmbient, uMaterialSpecular, uMaterialEmissive;\n";
    s += "uniform float uMaterialPower;\nuniform vec4 uAmbient;\n";
    s += "uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];\n";
    s += "uniform vec4 uLightPosition[8], uLightDirection[8], uLightAttenuation[8], uLightSpot[8];\n";
  }
  if (key.fog) s += "uniform vec4 uFog;\n";
  DeclareVaryings(s, key, "out");
  s += "void main() {\n";

  if (pretransformed) {
    // Screen-space vertices: x, y in pixels (centres on integers), z in depth units, 1/w.
    s += "  float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;\n";
    s += "  vec2 ndc = vec2((aPosition.x + 0.5 - uViewport.x) * 2.0 / uViewport.z - 1.0,\n"
         "                  1.0 - (aPosition.y + 0.5 - uViewport.y) * 2.0 / uViewport.w);\n";
    s += "  gl_Position = vec4(ndc * w, aPosition.z * w, w);\n";
    s += key.diffuse ? "  vDiffuse = aDiffuse;\n" : "  vDiffuse = vec4(1.0);\n";
    s += key.specular ? "  vSpecular = aSpecular;\n" : "  vSpecular = vec4(0.0);\n";
    s += key.fog ? "  vFog = aSpecular.a;\n" : "  vFog = 1.0;\n";
    for (uint32_t i = 0; i < key.stageCount; ++i) {
      const StageKey& st = key.stages[i];
      if (!st.textured) continue;
      if (key.texSets & (1u << st.texSet)) Add(s, "  vTex%u = aTex%u;\n", i, st.texSet);
      else Add(s, "  vTex%u = vec4(0.0);\n", i);
    }
    s += "}\n";
    return s;
  }

  s += "  vec3 p = aPosition.xyz;\n";
  s += key.normal ? "  vec3 n = aNormal.xyz;\n" : "  vec3 n = vec3(0.0);\n";
  if (key.blend == static_cast<uint32_t>(BlendKind::Tween)) {
    s += "  p = mix(p, aPosition2.xyz, uTween);\n";
    if (key.normal2) s += "  n = mix(n, aNormal2.xyz, uTween);\n";
  }
  if (key.blend == static_cast<uint32_t>(BlendKind::Weights)) {
    uint32_t m = key.blendMatrices;
    s += key.weights ? "  vec4 wv = aWeights;\n" : "  vec4 wv = vec4(0.0);\n";
    Add(s, "  float w[4] = float[4](wv.x, wv.y, wv.z, 0.0);\n");
    // The last matrix gets what the given weights leave.
    s += "  float rest = 1.0;\n";
    for (uint32_t i = 0; i + 1 < m; ++i) Add(s, "  rest -= w[%u];\n", i);
    Add(s, "  w[%u] = rest;\n", m - 1);
    s += key.indexed ? "  ivec4 bi = ivec4(aIndices + 0.5);\n" : "  ivec4 bi = ivec4(0, 1, 2, 3);\n";
    s += "  vec4 pv = vec4(0.0);\n  vec3 nv = vec3(0.0);\n";
    for (uint32_t i = 0; i < m; ++i)
      Add(s,
          "  pv += w[%u] * (uBlend[bi[%u]] * vec4(p, 1.0));\n"
          "  nv += w[%u] * (mat3(uBlend[bi[%u]]) * n);\n",
          i, i, i, i);
  } else {
    s += "  vec4 pv = uWorldView * vec4(p, 1.0);\n  vec3 nv = uNormalMatrix * n;\n";
  }
  if (key.normalize) s += "  if (dot(nv, nv) > 0.0) nv = normalize(nv);\n";
  s += "  vec3 nUnit = dot(nv, nv) > 0.0 ? normalize(nv) : nv;\n";
  s += "  gl_Position = uProjection * pv;\n";
  EmitPositionFixup(s);

  if (key.lighting) {
    EmitLighting(s, key);
  } else {
    s += key.diffuse ? "  vDiffuse = aDiffuse;\n" : "  vDiffuse = vec4(1.0);\n";
    s += key.specular ? "  vSpecular = aSpecular;\n" : "  vSpecular = vec4(0.0);\n";
  }
  if (key.fog && !key.tableFog)
    s += key.rangeFog ? "  float fogDistance = length(pv.xyz);\n" : "  float fogDistance = abs(pv.z);\n";
  EmitFog(s, key);
  EmitTexCoords(s, key);
  s += "}\n";
  return s;
}

std::string GenerateProgramVertexShader(const FFKey& key, uint32_t registerMask, const std::string& body) {
  std::string s = "#version 450 core\n";
  for (uint32_t r = 0; r < 16; ++r) {
    if (registerMask & (1u << r)) Add(s, "layout(location = %u) in vec4 v%u;\n", r, r);
    else Add(s, "const vec4 v%u = vec4(0.0, 0.0, 0.0, 1.0);\n", r);
  }
  s += "uniform vec4 c[96];\nuniform vec4 uViewport;\n";
  s += "vec4 oPos = vec4(0.0);\nvec4 oD0 = vec4(1.0);\nvec4 oD1 = vec4(0.0);\n";
  s += "vec4 oT[8] = vec4[8](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0));\n";
  s += "float oFog = 0.0;\nfloat oPts = 0.0;\n";
  DeclareVaryings(s, key, "out");
  s += body;
  s += "\nvoid main() {\n  VertexProgram();\n  gl_Position = oPos;\n";
  EmitPositionFixup(s);
  s += "  vDiffuse = clamp(oD0, 0.0, 1.0);\n  vSpecular = clamp(oD1, 0.0, 1.0);\n  vFog = clamp(oFog, 0.0, 1.0);\n";
  for (uint32_t i = 0; i < key.stageCount; ++i)
    if (key.stages[i].textured) Add(s, "  vTex%u = oT[%u];\n", i, i);
  s += "}\n";
  return s;
}

namespace {

// A stage argument as a vec4 expression, with its modifiers.
std::string Arg(DWORD arg, uint32_t stage) {
  std::string base;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "vDiffuse"; break;
    case D3DTA_CURRENT: base = "current"; break;
    case D3DTA_TEXTURE: base = "tex" + std::to_string(stage); break;
    case D3DTA_TFACTOR: base = "uTextureFactor"; break;
    case D3DTA_SPECULAR: base = "vSpecular"; break;
    case D3DTA_TEMP: base = "temp"; break;
    default: base = "current"; break;
  }
  if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  if (arg & D3DTA_ALPHAREPLICATE) base = "vec4(" + base + ".a)";
  return base;
}

// The result of an operation on the components comp (".rgb" or ".a") of its arguments.
std::string Op(DWORD op, const std::string& a0, const std::string& a1, const std::string& a2, const char* comp,
               uint32_t stage, bool alpha) {
  auto c = [&](const std::string& a) { return a + comp; };
  std::string tex = "tex" + std::to_string(stage);
  std::string one = alpha ? "1.0" : "vec3(1.0)";
  switch (op) {
    case D3DTOP_SELECTARG1: return c(a1);
    case D3DTOP_SELECTARG2: return c(a2);
    case D3DTOP_MODULATE: return c(a1) + " * " + c(a2);
    case D3DTOP_MODULATE2X: return c(a1) + " * " + c(a2) + " * 2.0";
    case D3DTOP_MODULATE4X: return c(a1) + " * " + c(a2) + " * 4.0";
    case D3DTOP_ADD: return c(a1) + " + " + c(a2);
    case D3DTOP_ADDSIGNED: return c(a1) + " + " + c(a2) + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return c(a1) + " * 2.0 + " + c(a2) + " * 2.0 - 1.0";  // (a1 + a2 - 0.5) * 2
    case D3DTOP_SUBTRACT: return c(a1) + " - " + c(a2);
    case D3DTOP_ADDSMOOTH: return c(a1) + " + " + c(a2) + " - " + c(a1) + " * " + c(a2);
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + c(a2) + ", " + c(a1) + ", vDiffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + c(a2) + ", " + c(a1) + ", " + tex + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + c(a2) + ", " + c(a1) + ", uTextureFactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return c(a1) + " + " + c(a2) + " * (1.0 - " + tex + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + c(a2) + ", " + c(a1) + ", current.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      return alpha ? c(a1) : a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb";
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      return alpha ? c(a1) : a1 + ".rgb * " + a2 + ".rgb + " + a1 + ".a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      return alpha ? c(a1) : a1 + ".rgb + (1.0 - " + a1 + ".a) * " + a2 + ".rgb";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return alpha ? c(a1) : a1 + ".a + (vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb";
    case D3DTOP_DOTPRODUCT3: {
      std::string d = "clamp(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5), 0.0, 1.0)";
      return alpha ? d : "vec3(" + d + ")";
    }
    case D3DTOP_MULTIPLYADD: return c(a0) + " + " + c(a1) + " * " + c(a2);
    case D3DTOP_LERP: return "mix(" + c(a2) + ", " + c(a1) + ", " + c(a0) + ")";
    default: return c(a1);  // premodulate and bump mapping: the first argument
  }
}

const char* CompareOp(uint32_t func) {
  switch (func) {
    case D3DCMP_LESS: return "<";
    case D3DCMP_EQUAL: return "==";
    case D3DCMP_LESSEQUAL: return "<=";
    case D3DCMP_GREATER: return ">";
    case D3DCMP_NOTEQUAL: return "!=";
    case D3DCMP_GREATEREQUAL: return ">=";
    default: return nullptr;
  }
}

}  // namespace

std::string GenerateFragmentShader(const FFKey& key) {
  std::string s = "#version 450 core\n";
  DeclareVaryings(s, key, "in");
  for (uint32_t i = 0; i < key.stageCount; ++i)
    if (key.stages[i].textured) Add(s, "layout(binding = %u) uniform sampler2D uTexture%u;\n", i, i);
  s += "uniform vec4 uTextureFactor;\nuniform vec4 uFogColor;\nuniform float uAlphaRef;\n";
  if (key.tableFog) s += "uniform vec4 uFog;\n";
  s += "out vec4 fragColor;\nvoid main() {\n  vec4 current = vDiffuse;\n  vec4 temp = vec4(0.0);\n";
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const StageKey& st = key.stages[i];
    if (st.textured) {
      if (st.projected)
        Add(s, "  vec4 tex%u = texture(uTexture%u, vTex%u.xy / vTex%u[%u]);\n", i, i, i, i, st.texCount - 1);
      else
        Add(s, "  vec4 tex%u = texture(uTexture%u, vTex%u.xy);\n", i, i, i);
    } else {
      // A texture argument of a stage without a texture (alpha only; colour ends the cascade).
      Add(s, "  vec4 tex%u = vec4(1.0);\n", i);
    }
    std::string rgb = Op(st.colorOp, Arg(st.colorArg0, i), Arg(st.colorArg1, i), Arg(st.colorArg2, i), ".rgb", i, false);
    // ALPHAOP DISABLE under an active colour op passes the alpha through.
    std::string a = st.alphaOp == D3DTOP_DISABLE
                        ? std::string("current.a")
                        : Op(st.alphaOp, Arg(st.alphaArg0, i), Arg(st.alphaArg1, i), Arg(st.alphaArg2, i), ".a", i, true);
    Add(s, "  {\n    vec3 rgb = clamp(%s, 0.0, 1.0);\n", rgb.c_str());
    Add(s, "    float a = clamp(%s, 0.0, 1.0);\n    current = vec4(rgb, a);\n  }\n", a.c_str());
  }
  if (key.specularEnable) s += "  current.rgb = min(current.rgb + vSpecular.rgb, vec3(1.0));\n";
  if (key.tableFog) {
    // The pixel's depth: its distance from the eye (clip w) under a projection that carries the
    // eye depth into w (uFog.w 1), else its depth-buffer value.
    s += "  float fogDepth = uFog.w != 0.0 ? 1.0 / gl_FragCoord.w : gl_FragCoord.z;\n";
    Add(s, "  current.rgb = mix(uFogColor.rgb, current.rgb, %s);\n",
        FogFactor(static_cast<FogKind>(key.fog), "fogDepth").c_str());
  } else if (key.fog) {
    s += "  current.rgb = mix(uFogColor.rgb, current.rgb, clamp(vFog, 0.0, 1.0));\n";
  }
  if (key.alphaTest) {
    const char* op = CompareOp(key.alphaTest);
    if (!op) s += "  discard;\n";
    else Add(s, "  if (!(floor(current.a * 255.0 + 0.5) %s uAlphaRef)) discard;\n", op);
  }
  s += "  fragColor = current;\n}\n";
  return s;
}

}  // namespace d3d
