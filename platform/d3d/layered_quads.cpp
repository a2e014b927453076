// Layered quads: many screen-space textured quads blended one over another, as a run of separate
// triangle-list draws would blend them, in one pass when the device's states allow it. The pass
// draws once over the rectangle the quads cover; its fragment program samples the stage-0 texture
// for every quad the pixel lies in and blends quad after quad in 8-bit steps, rounding each step
// as the 8-bit framebuffer blend of a separate draw does, so the pixels stay those of separate
// draws (within one level where a texture coordinate's last bit differs). The target's pixels
// under the pass are first copied aside; the pass reads them there and writes with blending off.
// Depends on: platform/d3d/device_impl.h, platform/os/messages.h (the quit signal).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d/device_impl.h"
#include "platform/os/messages.h"

namespace d3d {

namespace {

// The vertex the pass reads: pre-transformed position, diffuse colour, one texture coordinate.
struct QuadVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
constexpr DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr UINT kQuadVertices = 6;

// Quads per pass; a longer run takes several passes, each over the result of the one before.
constexpr UINT kPassQuads = kLayeredPassQuads;
// Subpixel steps per pixel the rasterizer snaps vertex positions to.
constexpr float kSubpixel = 256.0f;

// Uniform locations of the layered program.
enum : GLint { kLRect = 0, kLTexMap = kLRect + kPassQuads, kLColor = kLTexMap + kPassQuads,
               kLCount = kLColor + kPassQuads, kLAlphaRef, kLOrigin };

// A triangle over the whole viewport; the scissor keeps the pass to the quads' rectangle.
const char kLayeredVertex[] =
    "#version 450 core\n"
    "void main() {\n"
    "  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
    "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// Quad i covers pixel centres x0 <= x < x1, y0 < y <= y1 (window pixels, snapped as the rasterizer
// snaps them; a centre on an edge belongs to the quad on its left and bottom edges, as with the
// rasterizer's fill rule under the device's upper-left origin) and maps them to texture coordinates u = x * du + u0, v = y * dv + v0. Its colour
// is the texel times the diffuse colour, put in 8 bits as the framebuffer stores a fragment; the
// alpha test (reference below 0: off) keeps or drops it; then
//   dst = src * a / 255 + dst * (255 - a) / 255
// with each product rounded to 8 bits on its own and the sum held to 255, as the blend unit does.
const char kLayeredFragment[] =
    "#version 450 core\n"
    "layout(binding = 0) uniform sampler2D image;\n"
    "layout(binding = 1) uniform sampler2D under;\n"
    "layout(location = 0) uniform vec4 rect[64];\n"
    "layout(location = 64) uniform vec4 texMap[64];\n"
    "layout(location = 128) uniform vec4 diffuse[64];\n"
    "layout(location = 192) uniform int count;\n"
    "layout(location = 193) uniform float alphaRef;\n"
    "layout(location = 194) uniform ivec2 origin;\n"
    "layout(location = 0) out vec4 color;\n"
    "vec4 Mul8(vec4 a, vec4 b) {\n"
    "  vec4 t = a * b;\n"
    "  return floor((t + floor(t / 256.0) + 128.0) / 256.0);\n"
    "}\n"
    "void main() {\n"
    "  vec2 p = gl_FragCoord.xy;\n"
    "  vec4 dst = floor(texelFetch(under, ivec2(p) - origin, 0) * 255.0 + 0.5);\n"
    "  for (int i = 0; i < count; ++i) {\n"
    "    vec4 m = texMap[i];\n"
    "    vec4 tex = texture(image, vec2(p.x * m.x + m.z, p.y * m.y + m.w));\n"
    "    vec4 src = floor(clamp(tex * diffuse[i], 0.0, 1.0) * 255.0 + 0.5);\n"
    "    vec4 r = rect[i];\n"
    "    if (p.x >= r.x && p.x < r.z && p.y > r.y && p.y <= r.w && src.a > alphaRef)\n"
    "      dst = min(Mul8(src, vec4(src.a)) + Mul8(dst, vec4(255.0 - src.a)), vec4(255.0));\n"
    "  }\n"
    "  color = dst / 255.0;\n"
    "}\n";

bool IsStageState(const DWORD* t, D3DTEXTURESTAGESTATETYPE type, DWORD value) { return t[type] == value; }

// A quad is drawn by the pass when its six vertices are the two triangles (top-left, top-right,
// bottom-left) and (bottom-left, top-right, bottom-right) of an upright rectangle, with the
// texture coordinate following x and y alone, one colour, on the near plane's side of the depth
// range and without perspective.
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
  if (renderTarget_->format()->internalFormat != GL_RGBA8) return false;
  const DWORD* rs = state_.renderStates;
  const bool alphaTest = rs[D3DRS_ALPHATESTENABLE] != FALSE;
  if (rs[D3DRS_ALPHABLENDENABLE] == FALSE || rs[D3DRS_SRCBLEND] != D3DBLEND_SRCALPHA ||
      rs[D3DRS_DESTBLEND] != D3DBLEND_INVSRCALPHA || rs[D3DRS_BLENDOP] != D3DBLENDOP_ADD ||
      (alphaTest && rs[D3DRS_ALPHAFUNC] != D3DCMP_GREATER) || rs[D3DRS_FOGENABLE] != FALSE ||
      rs[D3DRS_SPECULARENABLE] != FALSE || rs[D3DRS_STENCILENABLE] != FALSE ||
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
    // Other states: the quads are drawn one by one.
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (UINT i = 0; i < count; ++i) {
      const HRESULT hr = DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, bytes + size_t{i} * kQuadVertices * stride, stride);
      if (FAILED(hr)) return hr;
    }
    return D3D_OK;
  }
  const auto* vertices = static_cast<const QuadVertex*>(data);
  for (UINT first = 0; first < count; first += kPassQuads) {
    const HRESULT hr = DrawLayeredPass(vertices + size_t{first} * kQuadVertices, std::min(kPassQuads, count - first));
    if (FAILED(hr)) return hr;
  }
  return D3D_OK;
}

HRESULT Device::DrawLayeredPass(const void* data, UINT count) {
  if (!layeredProgram_) {
    if (layeredFailed_) return D3D_OK;  // a program that failed to build draws nothing
    layeredProgram_ = LinkSources(kLayeredVertex, kLayeredFragment);
    glCreateVertexArrays(1, &layeredVao_);
    layeredFailed_ = layeredProgram_ == 0;
    if (!layeredProgram_) return D3D_OK;
  }
  // The ordinary draw path brings viewport, scissor, write mask, texture and sampler up to date.
  LayeredSetup setup;
  if (!SetUpLayeredPass(data, count, &setup)) return D3D_OK;
  LayoutEntry* entry = nullptr;
  if (!PrepareDraw(&entry)) return D3D_OK;

  // The target's pixels under the pass, read by the pass in place of the framebuffer blend.
  const GlRect& box = setup.box;
  if (box.width > layeredUnderWidth_ || box.height > layeredUnderHeight_) {
    ForgetTexture(layeredUnder_);
    glDeleteTextures(1, &layeredUnder_);
    layeredUnderWidth_ = std::max(box.width, layeredUnderWidth_);
    layeredUnderHeight_ = std::max(box.height, layeredUnderHeight_);
    glCreateTextures(GL_TEXTURE_2D, 1, &layeredUnder_);
    glTextureStorage2D(layeredUnder_, 1, GL_RGBA8, layeredUnderWidth_, layeredUnderHeight_);
  }
  glCopyImageSubData(renderTarget_->GlTexture(), GL_TEXTURE_2D, renderTarget_->GlLevel(), box.x, box.y, 0,
                     layeredUnder_, GL_TEXTURE_2D, 0, 0, 0, 0, box.width, box.height, 1);

  glProgramUniform4fv(layeredProgram_, kLRect, static_cast<GLsizei>(count), setup.rect);
  glProgramUniform4fv(layeredProgram_, kLTexMap, static_cast<GLsizei>(count), setup.texMap);
  glProgramUniform4fv(layeredProgram_, kLColor, static_cast<GLsizei>(count), setup.diffuse);
  glProgramUniform1i(layeredProgram_, kLCount, static_cast<GLint>(count));
  const DWORD* rs = state_.renderStates;
  glProgramUniform1f(layeredProgram_, kLAlphaRef,
                     rs[D3DRS_ALPHATESTENABLE] ? static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) : -1.0f);
  glProgramUniform2i(layeredProgram_, kLOrigin, box.x, box.y);

  gl_.UseProgram(layeredProgram_);
  gl_.BindVertexArray(layeredVao_);
  gl_.BindTexture(1, layeredUnder_);
  gl_.Blend(false, GL_ONE, GL_ZERO, GL_FUNC_ADD);
  gl_.Scissor(true, box.x, box.y, box.width, box.height);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // The next draw applies its own program, blending, scissor and textures again.
  dirty_ |= kDirtyRaster | kDirtyViewport | kDirtyTextures;
  ++counters_.drawCalls;
  counters_.primitives += 1;
  return D3D_OK;
}

bool Device::SetUpLayeredPass(const void* data, UINT count, LayeredSetup* setup) const {
  // Screen pixels to window pixels, as the program of a screen-space draw and the viewport place
  // a vertex: ndc = (x + 0.5 - viewport x) * 2 / viewport width - 1, then the GL viewport.
  const D3DVIEWPORT8& vp = state_.viewport;
  const GlRect view = TargetRect(static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
                                 static_cast<LONG>(vp.Y + vp.Height));
  if (vp.Width == 0 || vp.Height == 0 || view.width <= 0 || view.height <= 0) return false;
  const float halfW = static_cast<float>(view.width) * 0.5f, halfH = static_cast<float>(view.height) * 0.5f;
  auto windowX = [&](float x) {
    const float ndc = (x + 0.5f - static_cast<float>(vp.X)) * 2.0f / static_cast<float>(vp.Width) - 1.0f;
    return ndc * halfW + (static_cast<float>(view.x) + halfW);
  };
  auto windowY = [&](float y) {
    const float ndc = 1.0f - (y + 0.5f - static_cast<float>(vp.Y)) * 2.0f / static_cast<float>(vp.Height);
    return -ndc * halfH + (static_cast<float>(view.y) + halfH);
  };
  auto snap = [](float w) { return std::nearbyint(w * kSubpixel) / kSubpixel; };

  double left = view.x + view.width, top = view.y + view.height, right = view.x, bottom = view.y;
  const auto* vertices = static_cast<const QuadVertex*>(data);
  for (UINT i = 0; i < count; ++i) {
    const QuadVertex &tl = vertices[i * kQuadVertices], &br = vertices[i * kQuadVertices + 5];
    const float x0 = windowX(tl.x), x1 = windowX(br.x), y0 = windowY(tl.y), y1 = windowY(br.y);
    float* rect = setup->rect + 4 * i;
    float* map = setup->texMap + 4 * i;
    rect[0] = snap(x0), rect[1] = snap(y0), rect[2] = snap(x1), rect[3] = snap(y1);
    // The texture coordinate runs linearly from one edge to the other.
    const double du = x1 > x0 ? (double{br.u} - tl.u) / (double{x1} - x0) : 0.0;
    const double dv = y1 > y0 ? (double{br.v} - tl.v) / (double{y1} - y0) : 0.0;
    map[0] = static_cast<float>(du), map[1] = static_cast<float>(dv);
    map[2] = static_cast<float>(tl.u - du * x0), map[3] = static_cast<float>(tl.v - dv * y0);
    const D3DCOLOR c = tl.color;
    float* diffuse = setup->diffuse + 4 * i;
    diffuse[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    diffuse[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    diffuse[2] = static_cast<float>(c & 0xFF) / 255.0f;
    diffuse[3] = static_cast<float>(c >> 24) / 255.0f;
    if (rect[2] > rect[0] && rect[3] > rect[1]) {
      left = std::min<double>(left, rect[0]), top = std::min<double>(top, rect[1]);
      right = std::max<double>(right, rect[2]), bottom = std::max<double>(bottom, rect[3]);
    }
  }
  // Whole pixels around every covered pixel centre, inside the viewport.
  const GLint x1 = std::max<GLint>(view.x, static_cast<GLint>(std::floor(left)));
  const GLint y1 = std::max<GLint>(view.y, static_cast<GLint>(std::floor(top)));
  const GLint x2 = std::min<GLint>(view.x + view.width, static_cast<GLint>(std::ceil(right)));
  const GLint y2 = std::min<GLint>(view.y + view.height, static_cast<GLint>(std::ceil(bottom)));
  if (x2 <= x1 || y2 <= y1) return false;
  setup->box = GlRect{x1, y1, x2 - x1, y2 - y1};
  return true;
}

void Device::ReleaseLayered() {
  ForgetTexture(layeredUnder_);
  glDeleteProgram(layeredProgram_);
  glDeleteVertexArrays(1, &layeredVao_);
  glDeleteTextures(1, &layeredUnder_);
  layeredProgram_ = layeredVao_ = layeredUnder_ = 0;
  layeredUnderWidth_ = layeredUnderHeight_ = 0;
}

}  // namespace d3d
