// Layered quads: many screen-space textured quads blended one over another, drawn through a lean
// path when the device's states allow it. Each quad is still one draw, so the rasterizer, the
// sampler and the blend unit make the very pixels separate triangle-list draws make, but the draw
// carries only what those states need: a program that places the quad's corners from uniforms
// exactly as the screen-vertex program places vertices and multiplies the texel by the colour,
// no alpha test where it cannot change a pixel, a framebuffer with the colour target alone, and,
// where no quad shrinks the texture, a sampler without mip levels (the same texels and weights:
// a magnified texture is read from its first level). On a device whose rasterizer is CPU code,
// such quads over a 32-bit target are composed by the device itself (quad_composer.h), with the
// rasterizer's arithmetic, at a fraction of the cost of its draws.
// Depends on: platform/d3d/device_impl.h, platform/d3d/quad_composer.h, platform/os/messages.h (the quit signal).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "platform/d3d/device_impl.h"
#include "platform/d3d/quad_composer.h"
#include "platform/os/messages.h"

namespace d3d {

namespace {

// The vertex the lean path reads: pre-transformed position, diffuse colour, one texture coordinate.
struct QuadVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kQuadVertices = 6;
// The texture unit of the sampler without mip levels, past the units of the stages.
constexpr GLuint kPlainUnit = 8;

// Uniform locations of the layered program.
enum : GLint { kLViewport = 0, kLCorners, kLTexCoords, kLColor, kLDepth };

// Vertex i of the quad's two triangles (top-left, top-right, bottom-left; bottom-left, top-right,
// bottom-right), placed as the screen-vertex program places a vertex.
const char kLayeredVertex[] =
    "#version 450 core\n"
    "layout(location = 0) uniform vec4 viewport;\n"
    "layout(location = 1) uniform vec4 corners;\n"
    "layout(location = 2) uniform vec4 texCoords;\n"
    "layout(location = 4) uniform float depth;\n"
    "out vec4 vTex0;\n"
    "void main() {\n"
    "  const int right = 0x32, bottom = 0x2C;  // bit i: vertex i is on that side\n"
    "  bool r = ((right >> gl_VertexID) & 1) != 0, b = ((bottom >> gl_VertexID) & 1) != 0;\n"
    "  vec2 p = vec2(r ? corners.z : corners.x, b ? corners.w : corners.y);\n"
    "  vec2 ndc = vec2((p.x + 0.5 - viewport.x) * 2.0 / viewport.z - 1.0,\n"
    "                  1.0 - (p.y + 0.5 - viewport.y) * 2.0 / viewport.w);\n"
    "  gl_Position = vec4(ndc, depth, 1.0);\n"
    "  vTex0 = vec4(r ? texCoords.z : texCoords.x, b ? texCoords.w : texCoords.y, 0.0, 1.0);\n"
    "}\n";

// The texel times the colour, as stage 0 modulates them; the image is read through unit 0 (the
// stage's sampler) or through the unit of the sampler without mip levels.
const char kLayeredFragment0[] =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D image;\n";
const char kLayeredFragment8[] =
    "#version 450 core\n"
    "layout(binding = 8) uniform sampler2D image;\n";
const char kLayeredFragmentBody[] =
    "layout(location = 3) uniform vec4 color;\n"
    "in vec4 vTex0;\n"
    "layout(location = 0) out vec4 fragColor;\n"
    "void main() {\n"
    "  fragColor = clamp(texture(image, vTex0.xy) * color, 0.0, 1.0);\n"
    "}\n";

bool IsStageState(const DWORD* t, D3DTEXTURESTAGESTATETYPE type, DWORD value) { return t[type] == value; }

// A quad takes the lean path when its six vertices are the two triangles (top-left, top-right,
// bottom-left) and (bottom-left, top-right, bottom-right) of an upright rectangle, with the
// texture coordinate following x and y alone, one colour, inside the depth range and without
// perspective: two corners, two texture coordinates and a colour then say all of it.
bool IsUprightQuad(const QuadVertex* v) {
  const QuadVertex &tl = v[0], &tr = v[1], &bl = v[2], &br = v[5];
  if (std::memcmp(&v[3], &bl, sizeof bl) != 0 || std::memcmp(&v[4], &tr, sizeof tr) != 0) return false;
  for (const QuadVertex* q : {&tl, &tr, &bl, &br}) {
    if (q->rhw != 1.0f || !(q->z >= 0.0f && q->z <= 1.0f) || q->color != tl.color) return false;
    if (!std::isfinite(q->x) || !std::isfinite(q->y) || !std::isfinite(q->u) || !std::isfinite(q->v)) return false;
  }
  return tl.x == bl.x && tr.x == br.x && tl.y == tr.y && bl.y == br.y && tl.x <= tr.x && tl.y <= bl.y &&
         tl.u == bl.u && tr.u == br.u && tl.v == tr.v && bl.v == br.v;
}

}  // namespace

bool Device::LayeredPassFits(const void* data, UINT count, UINT stride) const {
  if (vertexShader_ != kQuadFvf || stride != sizeof(QuadVertex) || !textures_[0]) return false;
  const DWORD* rs = state_.renderStates;
  // Under source-alpha blending a fragment of alpha 0 leaves its pixel as it was, so an alpha
  // test GREATER 0 changes no pixel and the lean program leaves it out.
  const bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != FALSE;
  const bool dropsOnlyAlphaZero = rs[D3DRS_ALPHAFUNC] == D3DCMP_GREATER && (rs[D3DRS_ALPHAREF] & 0xFF) == 0;
  if (rs[D3DRS_ALPHABLENDENABLE] == FALSE || rs[D3DRS_SRCBLEND] != D3DBLEND_SRCALPHA ||
      rs[D3DRS_DESTBLEND] != D3DBLEND_INVSRCALPHA || rs[D3DRS_BLENDOP] != D3DBLENDOP_ADD ||
      (alphaTest && !dropsOnlyAlphaZero) || rs[D3DRS_FOGENABLE] != FALSE || rs[D3DRS_SPECULARENABLE] != FALSE || rs[D3DRS_STENCILENABLE] != FALSE ||
      (rs[D3DRS_ZENABLE] != D3DZB_FALSE && depthStencil_) || rs[D3DRS_FILLMODE] != D3DFILL_SOLID ||
      rs[D3DRS_CULLMODE] != D3DCULL_NONE || rs[D3DRS_WRAP0] != 0)
    return false;
  const DWORD* t0 = state_.stageStates[0];
  if (!IsStageState(t0, D3DTSS_COLOROP, D3DTOP_MODULATE) || !IsStageState(t0, D3DTSS_COLORARG1, D3DTA_TEXTURE) ||
      !IsStageState(t0, D3DTSS_COLORARG2, D3DTA_DIFFUSE) || !IsStageState(t0, D3DTSS_ALPHAOP, D3DTOP_MODULATE) ||
      !IsStageState(t0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE) || !IsStageState(t0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE) ||
      !IsStageState(t0, D3DTSS_TEXCOORDINDEX, 0) ||
      !IsStageState(t0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE) ||
      !IsStageState(state_.stageStates[1], D3DTSS_COLOROP, D3DTOP_DISABLE))
    return false;
  const auto* vertices = static_cast<const QuadVertex*>(data);
  for (UINT i = 0; i < count; ++i)
    if (!IsUprightQuad(vertices + i * kQuadVertices)) return false;
  return true;
}

HRESULT Device::DrawLayeredQuadsUP(UINT count, const void* data, UINT stride) {
  if (count == 0 || os::QuitSignalled()) return D3D_OK;
  if (!data || stride == 0) return D3DERR_INVALIDCALL;
  MakeCurrent();
  if (!LayeredPassFits(data, count, stride)) {
    // Other states: the quads are drawn one by one on the ordinary path.
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (UINT i = 0; i < count; ++i) {
      const HRESULT hr = DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, bytes + size_t{i} * kQuadVertices * stride, stride);
      if (FAILED(hr)) return hr;
    }
    return D3D_OK;
  }
  const bool plain = PlainSamplingFits(data, count);
  if (plain && limits_.rastersOnCpu && ComposeLayered(data, count)) return D3D_OK;
  if (!MakeLayeredObjects()) return D3D_OK;  // a program that failed to build draws nothing
  // The ordinary draw path brings viewport, scissor, write mask, blending, texture and sampler up
  // to date; the quads then take the layered program and the colour-only framebuffer.
  LayoutEntry* entry = nullptr;
  if (!PrepareDraw(&entry)) return D3D_OK;
  const GLuint program = layeredPrograms_[plain ? 1 : 0];
  gl_.UseProgram(program);
  gl_.BindVertexArray(layeredVao_);
  if (plain) {
    glBindTextureUnit(kPlainUnit, textures_[0]->gl());
    glBindSampler(kPlainUnit, layeredSampler_);
  }
  glNamedFramebufferTexture(layeredFbo_, GL_COLOR_ATTACHMENT0, renderTarget_->GlTexture(), renderTarget_->GlLevel());
  glBindFramebuffer(GL_FRAMEBUFFER, layeredFbo_);
  const D3DVIEWPORT8& vp = state_.viewport;
  glProgramUniform4f(program, kLViewport, static_cast<float>(vp.X), static_cast<float>(vp.Y),
                     static_cast<float>(vp.Width), static_cast<float>(vp.Height));
  const auto* vertices = static_cast<const QuadVertex*>(data);
  for (UINT i = 0; i < count; ++i) {
    const QuadVertex &tl = vertices[i * kQuadVertices], &br = vertices[i * kQuadVertices + 5];
    glProgramUniform4f(program, kLCorners, tl.x, tl.y, br.x, br.y);
    glProgramUniform4f(program, kLTexCoords, tl.u, tl.v, br.u, br.v);
    const D3DCOLOR c = tl.color;
    glProgramUniform4f(program, kLColor, static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                       static_cast<float>((c >> 8) & 0xFF) / 255.0f, static_cast<float>(c & 0xFF) / 255.0f,
                       static_cast<float>(c >> 24) / 255.0f);
    glProgramUniform1f(program, kLDepth, tl.z);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(kQuadVertices));
    ++counters_.drawCalls;
    counters_.primitives += 2;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  return D3D_OK;
}

bool Device::PlainSamplingFits(const void* data, UINT count) const {
  // The stage reads the first level with the magnification filter wherever a texel covers at
  // least a pixel (level of detail at most 0); the sampler without mip levels then reads the same.
  const DWORD* t = state_.stageStates[0];
  if (t[D3DTSS_MAGFILTER] != D3DTEXF_LINEAR || t[D3DTSS_MINFILTER] != D3DTEXF_LINEAR ||
      t[D3DTSS_ADDRESSU] != D3DTADDRESS_CLAMP || t[D3DTSS_ADDRESSV] != D3DTADDRESS_CLAMP ||
      t[D3DTSS_MIPMAPLODBIAS] != 0 || t[D3DTSS_MAXMIPLEVEL] != 0)
    return false;
  D3DSURFACE_DESC desc{};
  if (FAILED(textures_[0]->GetLevelDesc(0, &desc))) return false;
  // Texels per drawn pixel: the quad's texture span over its width in drawn pixels.
  const D3DVIEWPORT8& vp = state_.viewport;
  const GlRect view = TargetRect(static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
                                 static_cast<LONG>(vp.Y + vp.Height));
  if (vp.Width == 0 || vp.Height == 0) return false;
  const double drawnX = double(view.width) / vp.Width, drawnY = double(view.height) / vp.Height;
  const auto* vertices = static_cast<const QuadVertex*>(data);
  for (UINT i = 0; i < count; ++i) {
    const QuadVertex &tl = vertices[i * kQuadVertices], &br = vertices[i * kQuadVertices + 5];
    const double width = (double{br.x} - tl.x) * drawnX, height = (double{br.y} - tl.y) * drawnY;
    // A margin keeps a texel-per-pixel quad, whose level of detail rounds either way, on the stage's sampler.
    constexpr double kMargin = 0.999;
    if (std::fabs(double{br.u} - tl.u) * desc.Width > kMargin * width ||
        std::fabs(double{br.v} - tl.v) * desc.Height > kMargin * height)
      return false;
  }
  return true;
}

bool Device::ComposeLayered(const void* data, UINT count) {
  const auto is32Bit = [](const FormatInfo* f) { return f->format == D3DFMT_A8R8G8B8 || f->format == D3DFMT_X8R8G8B8; };
  const Texture* texture = textures_[0].get();
  const GLuint target = renderTarget_->GlTexture(), image = texture->gl();
  if (!is32Bit(renderTarget_->format()) || !is32Bit(texture->format()) || !target || !image ||
      (state_.renderStates[D3DRS_COLORWRITEENABLE] & 0xF) != 0xF)
    return false;
  GLint targetWidth = 0, targetHeight = 0;
  glGetTextureLevelParameteriv(target, renderTarget_->GlLevel(), GL_TEXTURE_WIDTH, &targetWidth);
  glGetTextureLevelParameteriv(target, renderTarget_->GlLevel(), GL_TEXTURE_HEIGHT, &targetHeight);
  D3DSURFACE_DESC desc{};
  if (FAILED(textures_[0]->GetLevelDesc(0, &desc))) return false;

  // Each corner where the layered program and the viewport place it, in window pixels.
  const D3DVIEWPORT8& vp = state_.viewport;
  const GlRect view = TargetRect(static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
                                 static_cast<LONG>(vp.Y + vp.Height));
  const auto windowX = [&](float x) {
    return (x + 0.5f - static_cast<float>(vp.X)) * 2.0f / static_cast<float>(vp.Width) * (view.width * 0.5f) +
           static_cast<float>(view.x);
  };
  const auto windowY = [&](float y) {
    return (y + 0.5f - static_cast<float>(vp.Y)) * 2.0f / static_cast<float>(vp.Height) * (view.height * 0.5f) +
           static_cast<float>(view.y);
  };
  std::vector<ComposedQuad>& quads = composedQuads_;
  quads.resize(count);
  int left = std::max(0, view.x), top = std::max(0, view.y);
  int right = std::min<int>(targetWidth, view.x + view.width), bottom = std::min<int>(targetHeight, view.y + view.height);
  PixelSpan xs{right, left}, ys{bottom, top};  // what the quads cover, grown quad by quad
  const auto* vertices = static_cast<const QuadVertex*>(data);
  for (UINT i = 0; i < count; ++i) {
    const QuadVertex &tl = vertices[i * kQuadVertices], &br = vertices[i * kQuadVertices + 5];
    quads[i] = ComposedQuad{windowX(tl.x), windowY(tl.y), windowX(br.x), windowY(br.y), tl.u, tl.v, br.u, br.v, tl.color};
    const PixelSpan qx = CoveredColumns(quads[i].x0, quads[i].x1), qy = CoveredRows(quads[i].y0, quads[i].y1);
    if (qx.first >= qx.last || qy.first >= qy.last) continue;
    xs = {std::min(xs.first, qx.first), std::max(xs.last, qx.last)};
    ys = {std::min(ys.first, qy.first), std::max(ys.last, qy.last)};
  }
  left = std::max(left, xs.first), right = std::min(right, xs.last);
  top = std::max(top, ys.first), bottom = std::min(bottom, ys.last);
  counters_.drawCalls += count;
  counters_.primitives += 2 * count;
  counters_.composedQuads += count;
  if (left >= right || top >= bottom) return true;

  // The covered rectangle and the texture's first level come from GL, are composed here and the
  // rectangle goes back: on this device each is a copy of memory.
  const int width = right - left, height = bottom - top;
  composedTarget_.resize(size_t(width) * height);
  const int stride = static_cast<int>(desc.Width) + 2;  // a spare texel at either end of a row
  composedTexels_.resize(size_t(stride) * desc.Height);
  glGetTextureSubImage(target, renderTarget_->GlLevel(), left, top, 0, width, height, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                       static_cast<GLsizei>(composedTarget_.size() * sizeof(uint32_t)), composedTarget_.data());
  glPixelStorei(GL_PACK_ROW_LENGTH, stride);
  glGetTextureImage(image, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                    static_cast<GLsizei>((composedTexels_.size() - 1) * sizeof(uint32_t)), composedTexels_.data() + 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  const TexelImage texels{composedTexels_.data(), static_cast<int>(desc.Width), static_cast<int>(desc.Height), stride,
                          texture->format()->format == D3DFMT_X8R8G8B8};
  ComposeQuads(quads.data(), quads.size(), texels, TargetRegion{composedTarget_.data(), left, top, width, height},
               limits_.rasterThreads);
  glTextureSubImage2D(target, renderTarget_->GlLevel(), left, top, width, height, GL_BGRA, GL_UNSIGNED_BYTE,
                      composedTarget_.data());
  return true;
}

bool Device::MakeLayeredObjects() {
  if (layeredFailed_) return false;
  if (layeredPrograms_[0]) return true;
  layeredPrograms_[0] = LinkSources(kLayeredVertex, (std::string(kLayeredFragment0) + kLayeredFragmentBody).c_str());
  layeredPrograms_[1] = LinkSources(kLayeredVertex, (std::string(kLayeredFragment8) + kLayeredFragmentBody).c_str());
  glCreateVertexArrays(1, &layeredVao_);
  glCreateFramebuffers(1, &layeredFbo_);
  glCreateSamplers(1, &layeredSampler_);
  glSamplerParameteri(layeredSampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(layeredSampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(layeredSampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(layeredSampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  layeredFailed_ = !layeredPrograms_[0] || !layeredPrograms_[1];
  return !layeredFailed_;
}

void Device::ReleaseLayered() {
  for (GLuint& program : layeredPrograms_) glDeleteProgram(std::exchange(program, 0));
  glDeleteVertexArrays(1, &layeredVao_);
  glDeleteFramebuffers(1, &layeredFbo_);
  glDeleteSamplers(1, &layeredSampler_);
  layeredVao_ = layeredFbo_ = layeredSampler_ = 0;
}

}  // namespace d3d
