// The key builder: reduces the recorded state of a draw to the pipeline key. It also applies the
// cascade rules of the texture stages (a disabled colour op ends the cascade; a stage whose
// colour op reads a texture it does not have ends it too, so an untextured material shows its
// plain diffuse colour).
// Depends on: platform/d3d/ff_key.h.
#include "platform/d3d/ff_key.h"

namespace d3d {

size_t FFKeyHash::operator()(const FFKey& key) const {
  // FNV-1a over the key's bytes.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof key; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

namespace {

bool UsesArg1(DWORD op) { return op != D3DTOP_SELECTARG2; }
bool UsesArg2(DWORD op) { return op != D3DTOP_SELECTARG1; }
bool UsesArg0(DWORD op) { return op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP; }
bool IsTexture(DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// True when the colour operation of a stage reads its texture.
bool ColorOpReadsTexture(const DWORD* t) {
  DWORD op = t[D3DTSS_COLOROP];
  if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) return true;
  return (UsesArg1(op) && IsTexture(t[D3DTSS_COLORARG1])) || (UsesArg2(op) && IsTexture(t[D3DTSS_COLORARG2])) ||
         (UsesArg0(op) && IsTexture(t[D3DTSS_COLORARG0]));
}

ColorSource Source(const DeviceState& s, DWORD state, const FFKey& key) {
  if (!s.renderStates[D3DRS_COLORVERTEX]) return ColorSource::Material;
  DWORD v = s.renderStates[state];
  if (v == D3DMCS_COLOR1 && key.diffuse) return ColorSource::Diffuse;
  if (v == D3DMCS_COLOR2 && key.specular) return ColorSource::Specular;
  return ColorSource::Material;
}

}  // namespace

FFKey BuildKey(const DeviceState& s, const VertexLayout& layout, uint32_t texturedStages, uint32_t vertexProgram) {
  FFKey key;
  const DWORD* rs = s.renderStates;
  key.vertexProgram = vertexProgram;

  // Vertex inputs.
  for (const VertexElement& e : layout.elements) {
    switch (e.reg) {
      case D3DVSDE_POSITION: key.position = static_cast<uint32_t>(layout.pretransformed ? PositionKind::Pretransformed
                                                                                       : PositionKind::Transformed);
        break;
      case D3DVSDE_BLENDWEIGHT: key.weights = static_cast<uint32_t>(TypeComponents(e.type)); break;
      case D3DVSDE_BLENDINDICES: key.indices = 1; break;
      case D3DVSDE_NORMAL: key.normal = 1; break;
      case D3DVSDE_DIFFUSE: key.diffuse = 1; break;
      case D3DVSDE_SPECULAR: key.specular = 1; break;
      case D3DVSDE_POSITION2: key.position2 = 1; break;
      case D3DVSDE_NORMAL2: key.normal2 = 1; break;
      default:
        if (e.reg >= D3DVSDE_TEXCOORD0 && e.reg <= D3DVSDE_TEXCOORD7) {
          uint32_t set = e.reg - D3DVSDE_TEXCOORD0;
          key.texSets |= 1u << set;
          key.texSetDims |= static_cast<uint32_t>((TypeComponents(e.type) - 1) & 3) << (2 * set);
        }
        break;
    }
  }
  bool fixedVertex = vertexProgram == 0 && key.position == static_cast<uint32_t>(PositionKind::Transformed);

  if (fixedVertex) {
    // Vertex blending: tweening needs the second position; weights need weights or 0WEIGHTS.
    DWORD vb = rs[D3DRS_VERTEXBLEND];
    if (vb == D3DVBF_TWEENING && key.position2) {
      key.blend = static_cast<uint32_t>(BlendKind::Tween);
    } else if ((vb >= D3DVBF_1WEIGHTS && vb <= D3DVBF_3WEIGHTS) || vb == D3DVBF_0WEIGHTS) {
      key.blend = static_cast<uint32_t>(BlendKind::Weights);
      key.blendMatrices = vb == D3DVBF_0WEIGHTS ? 1 : vb + 1;
      key.indexed = rs[D3DRS_INDEXEDVERTEXBLENDENABLE] && key.indices ? 1 : 0;
    }

    if (rs[D3DRS_LIGHTING]) {
      key.lighting = 1;
      key.specularEnable = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
      key.localViewer = rs[D3DRS_LOCALVIEWER] ? 1 : 0;
      key.normalize = rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
      DWORD active[kMaxActiveLights];
      int n = s.ActiveLights(active);
      key.lightCount = static_cast<uint32_t>(n);
      for (int i = 0; i < n; ++i)
        key.lightTypes |= (static_cast<uint32_t>(s.lights[active[i]].light.Type) & 3) << (2 * i);
      key.diffuseSource = static_cast<uint32_t>(Source(s, D3DRS_DIFFUSEMATERIALSOURCE, key));
      key.ambientSource = static_cast<uint32_t>(Source(s, D3DRS_AMBIENTMATERIALSOURCE, key));
      key.specularSource = static_cast<uint32_t>(Source(s, D3DRS_SPECULARMATERIALSOURCE, key));
      key.emissiveSource = static_cast<uint32_t>(Source(s, D3DRS_EMISSIVEMATERIALSOURCE, key));
    } else if (key.specular) {
      key.specularEnable = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
    }
  } else if (key.specular || vertexProgram != 0) {
    // Screen-space vertices add their own specular colour; a vertex program always writes oD1.
    key.specularEnable = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
  }

  auto fogKind = [](DWORD mode) {
    return static_cast<uint32_t>(mode == D3DFOG_LINEAR ? FogKind::Linear
                                 : mode == D3DFOG_EXP  ? FogKind::Exp
                                                       : FogKind::Exp2);
  };
  const DWORD tableMode = rs[D3DRS_FOGTABLEMODE];
  if (rs[D3DRS_FOGENABLE] && tableMode >= D3DFOG_EXP && tableMode <= D3DFOG_LINEAR) {
    // Table (pixel) fog takes precedence over vertex fog, for every kind of vertex: the factor
    // is worked out per pixel from its depth, and a vertex program's fog output is not read.
    key.fog = fogKind(tableMode);
    key.tableFog = 1;
  } else if (rs[D3DRS_FOGENABLE]) {
    const DWORD mode = rs[D3DRS_FOGVERTEXMODE];
    if (vertexProgram != 0) {
      key.fog = static_cast<uint32_t>(FogKind::Linear);  // the program's fog output
    } else if (mode >= D3DFOG_EXP && mode <= D3DFOG_LINEAR) {
      key.fog = fogKind(mode);
      key.rangeFog = rs[D3DRS_RANGEFOGENABLE] && fixedVertex ? 1 : 0;
    } else if (key.position == static_cast<uint32_t>(PositionKind::Pretransformed) && key.specular) {
      key.fog = static_cast<uint32_t>(FogKind::Linear);  // screen-space vertices carry fog in specular alpha
    }
  }

  if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS && rs[D3DRS_ALPHAFUNC] >= D3DCMP_NEVER &&
      rs[D3DRS_ALPHAFUNC] <= D3DCMP_ALWAYS)
    key.alphaTest = rs[D3DRS_ALPHAFUNC];
  key.flatShade = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? 1 : 0;

  // Texture stages, in order, until the cascade ends.
  uint32_t count = 0;
  for (DWORD i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
    const DWORD* t = s.stageStates[i];
    DWORD op = t[D3DTSS_COLOROP];
    if (op == D3DTOP_DISABLE || op < D3DTOP_DISABLE || op > D3DTOP_LERP) break;
    bool textured = (texturedStages >> i) & 1;
    if (!textured && ColorOpReadsTexture(t)) break;
    StageKey& st = key.stages[i];
    st.colorOp = op;
    st.colorArg0 = t[D3DTSS_COLORARG0] & 0x3F;
    st.colorArg1 = t[D3DTSS_COLORARG1] & 0x3F;
    st.colorArg2 = t[D3DTSS_COLORARG2] & 0x3F;
    DWORD aop = t[D3DTSS_ALPHAOP];
    st.alphaOp = (aop >= D3DTOP_DISABLE && aop <= D3DTOP_LERP) ? aop : D3DTOP_DISABLE;
    st.alphaArg0 = t[D3DTSS_ALPHAARG0] & 0x3F;
    st.alphaArg1 = t[D3DTSS_ALPHAARG1] & 0x3F;
    st.alphaArg2 = t[D3DTSS_ALPHAARG2] & 0x3F;
    st.textured = textured ? 1 : 0;
    if (textured) {
      if (vertexProgram != 0) {
        st.texSet = i;  // a vertex program's oTn feeds stage n
      } else {
        DWORD tci = t[D3DTSS_TEXCOORDINDEX];
        st.texSet = tci & 7;
        if (fixedVertex) {
          DWORD gen = (tci >> 16) & 0xFFFF;
          st.texGen = gen <= 3 ? gen : 0;
          DWORD ttff = t[D3DTSS_TEXTURETRANSFORMFLAGS];
          st.texCount = (ttff & 0xFF) <= 4 ? (ttff & 0xFF) : 0;
          st.projected = (ttff & D3DTTFF_PROJECTED) && st.texCount ? 1 : 0;
        }
      }
    }
    ++count;
  }
  key.stageCount = count;
  return key;
}

FFKey VertexStageKey(const FFKey& key) {
  // Everything but the combiner: the stage operations and the alpha test.
  FFKey v = key;
  v.alphaTest = 0;
  for (StageKey& st : v.stages) {
    st.colorOp = st.colorArg0 = st.colorArg1 = st.colorArg2 = 0;
    st.alphaOp = st.alphaArg0 = st.alphaArg1 = st.alphaArg2 = 0;
    st.projected = 0;
  }
  return v;
}

FFKey FragmentStageKey(const FFKey& key) {
  // The combiner and what it reads from the vertex stage: which varyings exist, flat shading,
  // whether specular and fog are added, and the divisor of projected coordinates.
  FFKey f;
  f.flatShade = key.flatShade;
  f.specularEnable = key.specularEnable;
  // Vertex fog arrives as a factor to apply; table fog needs its kind to work the factor out.
  f.fog = key.tableFog ? key.fog : (key.fog ? 1 : 0);
  f.tableFog = key.tableFog;
  f.alphaTest = key.alphaTest;
  f.stageCount = key.stageCount;
  for (uint32_t i = 0; i < key.stageCount; ++i) {
    const StageKey& k = key.stages[i];
    StageKey& st = f.stages[i];
    st.colorOp = k.colorOp, st.colorArg0 = k.colorArg0, st.colorArg1 = k.colorArg1, st.colorArg2 = k.colorArg2;
    st.alphaOp = k.alphaOp, st.alphaArg0 = k.alphaArg0, st.alphaArg1 = k.alphaArg1, st.alphaArg2 = k.alphaArg2;
    st.textured = k.textured;
    st.projected = k.projected;
    st.texCount = k.projected ? k.texCount : 0;
  }
  return f;
}

bool StageStateInKey(DWORD type) {
  switch (type) {
    case D3DTSS_COLOROP:
    case D3DTSS_COLORARG0:
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAOP:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_TEXCOORDINDEX:
    case D3DTSS_TEXTURETRANSFORMFLAGS:
      return true;
    default:
      return false;
  }
}

bool RenderStateInKey(DWORD state) {
  switch (state) {
    case D3DRS_SHADEMODE:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_FOGENABLE:
    case D3DRS_SPECULARENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_LIGHTING:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_VERTEXBLEND:
    case D3DRS_INDEXEDVERTEXBLENDENABLE:
      return true;
    default:
      return false;
  }
}

}  // namespace d3d
