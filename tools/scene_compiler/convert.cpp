// Model -> scene description: the mapping of Assimp's scene onto the engine's materials,
// objects and keyframer tree (see scene_compiler.h).
//
// Coordinates: Assimp's scenes are right-handed with column vectors; the engine is left-handed
// with row vectors. Every position, direction and matrix is mirrored in z (p -> (x, y, -z),
// M -> S M S with S = diag(1, 1, -1)), faces are wound the other way, and matrices are written
// transposed. A rotation quaternion (w, x, y, z) mirrors to (w, -x, -y, z); the engine's
// quaternion matrix applied to row vectors turns by the conjugate, so the engine key holds
// (w, x, y, -z).
//
// Scale: the engine's lights use the normals as the records' matrices leave them, so every
// record handed to the engine is rigid (rotation and translation only). A node's static scale
// and shear, and the whole model's scale, are baked into its meshes' vertices and normals, its
// children's translations and its cameras' and lights' places; cameras and lights therefore see
// true distances. Only an animated scale stays on its record.
#include "tools/scene_compiler/convert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <map>
#include <set>
#include <sstream>

#include <assimp/scene.h>

#include "platform/os/paths.h"
#include "tools/scene_compiler/camera_chunks.h"
#include "tools/scene_compiler/io_system.h"
#include "tools/scene_compiler/texture_export.h"

namespace scenec {
namespace {

constexpr float kPi = 3.14159265f;
// Field of view of the camera added to models without one (vertical, degrees).
constexpr float kDefaultFov = 60.0f;
// What the show's scene slots set: the near plane, and the range of the engine's lights.
constexpr float kShowNearPlane = 5.0f;
constexpr float kLightRange = 500.0f;
constexpr int kDeviceLights = 8;
// The whole model's scale is chosen so that the camera sees the model at least this deep (twice
// the near plane) and no farther than this (inside the lights' reach, with a margin).
constexpr float kNearMargin = 2.0f * kShowNearPlane;
constexpr float kReachMargin = 0.9f * kLightRange;
// The engine's projection: height / width of the picture.
constexpr float kEngineAspect = 0.75f;
// The added camera leaves this much room around the model; a model whose thinnest side is
// less than kFlat of its middle one is flat, and is seen along its thinnest side.
constexpr float kFrameRoom = 1.15f;
constexpr float kFlat = 0.25f;
// Animations longer than this (in scene frames) keep only the model's own key times.
constexpr float kMaxResampledFrames = 100000.0f;

ZQX_CVector Mirror(const aiVector3D& v, float scale = 1.0f) { return {scale * v.x, scale * v.y, -scale * v.z}; }

// The engine's key quaternion for an Assimp rotation.
ZQX_CQuaternion EngineRotation(const aiQuaternion& q) { return {q.w, q.x, q.y, -q.z}; }

// Axis and angle (0..2π) of a unit quaternion; the identity gives angle 0 about z.
void ToAxisAngle(ZQX_CQuaternion q, ZQX_CVector& axis, float& angle) {
  const float length = std::sqrt(q.Dot(q));
  if (length > 0.0f) q = (1.0f / length) * q;
  const float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
  angle = 2.0f * std::acos(std::clamp(q.w, -1.0f, 1.0f));
  axis = s > 1e-6f ? ZQX_CVector(q.x / s, q.y / s, q.z / s) : ZQX_CVector(0, 0, 1);
}

ZQX_CQuaternion Conjugate(const ZQX_CQuaternion& q) { return {q.w, -q.x, -q.y, -q.z}; }

// The engine quaternion whose matrix is the rotation with rows r, u, f (the engine's matrix of q
// holds the standard rotation matrix of q).
ZQX_CQuaternion FromRows(const ZQX_CVector& r, const ZQX_CVector& u, const ZQX_CVector& f) {
  const float m[3][3] = {{r.x, r.y, r.z}, {u.x, u.y, u.z}, {f.x, f.y, f.z}};
  const float trace = m[0][0] + m[1][1] + m[2][2];
  ZQX_CQuaternion q;
  if (trace > 0.0f) {
    const float s = 0.5f / std::sqrt(trace + 1.0f);
    q = {0.25f / s, (m[2][1] - m[1][2]) * s, (m[0][2] - m[2][0]) * s, (m[1][0] - m[0][1]) * s};
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
    q = {(m[2][1] - m[1][2]) / s, 0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s};
  } else if (m[1][1] > m[2][2]) {
    const float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
    q = {(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s};
  } else {
    const float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
    q = {(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s};
  }
  return q;
}

ZQX_CVector Cross(const ZQX_CVector& a, const ZQX_CVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// An Assimp matrix as an engine matrix: mirrored, transposed.
ZQX_CMatrix EngineMatrix(const aiMatrix4x4& a) {
  aiMatrix4x4 m = a;
  m.a3 = -m.a3, m.b3 = -m.b3, m.c1 = -m.c1, m.c2 = -m.c2, m.d3 = -m.d3, m.c4 = -m.c4;
  ZQX_CMatrix e;
  const float* rows[4] = {&m.a1, &m.b1, &m.c1, &m.d1};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e.m[c][r] = rows[r][c];
  return e;
}

ZQX_VectorKey VKey(float time, const ZQX_CVector& v) {
  ZQX_VectorKey k;
  k.time = time;
  k.value = v;
  return k;
}

// Absolute engine rotations as the file's relative keys. Each step is taken from the rotation
// the engine itself rebuilds from the keys before it, so long tracks do not drift, and along the
// shorter way.
std::vector<ZQX_QuaternionKey> RotationKeys(const std::vector<std::pair<float, ZQX_CQuaternion>>& absolute) {
  std::vector<ZQX_QuaternionKey> keys;
  ZQX_CQuaternion built;
  for (size_t i = 0; i < absolute.size(); ++i) {
    ZQX_QuaternionKey k;
    k.time = absolute[i].first;
    ZQX_CQuaternion step = i == 0 ? absolute[i].second : Conjugate(built) * absolute[i].second;
    if (step.w < 0.0f) step = -step;
    ToAxisAngle(step, k.axis, k.angle);
    built = i == 0 ? ZQX_CQuaternion::FromAxisAngle(k.axis, k.angle)
                   : built * ZQX_CQuaternion::FromAxisAngle(k.axis, k.angle);
    keys.push_back(k);
  }
  return keys;
}

// Key frames of one animated property: the model's key times in scene frames, and every whole
// frame between the first and the last, so the engine's splines follow the model's linear
// interpolation.
template <class Key>
std::vector<float> KeyFrames(const Key* keys, unsigned count, double toFrames) {
  std::vector<float> frames;
  if (count == 0) return frames;
  for (unsigned i = 0; i < count; ++i) frames.push_back(float(keys[i].mTime * toFrames));
  const float first = *std::min_element(frames.begin(), frames.end());
  const float last = *std::max_element(frames.begin(), frames.end());
  if (last - first <= kMaxResampledFrames)
    for (float f = std::ceil(first); f < last; f += 1.0f) frames.push_back(f);
  std::sort(frames.begin(), frames.end());
  std::vector<float> unique;
  for (float f : frames)
    if (unique.empty() || f - unique.back() > 1e-3f) unique.push_back(f);
  return unique;
}

// The value of a key list at a time in ticks: held before the first and after the last key,
// linear (spherical for rotations) in between.
template <class Key, class Value, class Blend>
Value Sample(const Key* keys, unsigned count, double ticks, Blend blend) {
  if (ticks <= keys[0].mTime) return keys[0].mValue;
  for (unsigned i = 0; i + 1 < count; ++i) {
    if (ticks <= keys[i + 1].mTime) {
      const double span = keys[i + 1].mTime - keys[i].mTime;
      const float t = span > 0 ? float((ticks - keys[i].mTime) / span) : 1.0f;
      return blend(keys[i].mValue, keys[i + 1].mValue, t);
    }
  }
  return keys[count - 1].mValue;
}

aiVector3D Lerp(const aiVector3D& a, const aiVector3D& b, float t) { return a + t * (b - a); }
aiQuaternion Slerp(const aiQuaternion& a, const aiQuaternion& b, float t) {
  aiQuaternion out;
  aiQuaternion::Interpolate(out, a, b, t);
  return out;
}

// T × R × S: a node's transform applies its scale first, then its rotation, then its translation.
aiMatrix4x4 Compose(const aiVector3D& t, const aiQuaternion& r, const aiVector3D& s) {
  aiMatrix4x4 m(r.GetMatrix());
  m.a1 *= s.x, m.b1 *= s.x, m.c1 *= s.x;
  m.a2 *= s.y, m.b2 *= s.y, m.c2 *= s.y;
  m.a3 *= s.z, m.b3 *= s.z, m.c3 *= s.z;
  m.a4 = t.x, m.b4 = t.y, m.c4 = t.z;
  return m;
}

aiMatrix3x3 Diagonal(const aiVector3D& d) { return {d.x, 0, 0, 0, d.y, 0, 0, 0, d.z}; }

// Whether a linear map is one uniform scale (it then commutes with every rotation).
bool Uniform(const aiMatrix3x3& m) {
  const float s = std::cbrt(m.Determinant());
  const float e[9] = {m.a1 - s, m.a2, m.a3, m.b1, m.b2 - s, m.b3, m.c1, m.c2, m.c3 - s};
  for (float v : e)
    if (!(std::fabs(v) <= 1e-4f * std::fabs(s))) return false;
  return true;
}

// What a node's meshes are multiplied by before they go to the engine: the scale (and shear)
// that the engine's rigid records leave out. Normals take the inverse transpose and are made
// unit length again; a map that mirrors turns the faces' winding.
struct Bake {
  aiMatrix3x3 points, normals;
  bool mirrors = false;
  explicit Bake(const aiMatrix3x3& m) : points(m), normals(m) {
    normals.Inverse().Transpose();
    mirrors = m.Determinant() < 0.0f;
  }
};

// A box in model space.
struct Box {
  aiVector3D lo, hi;
  bool any = false;
  void Add(const aiVector3D& p) {
    if (!any) lo = hi = p;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    any = true;
  }
  aiVector3D Corner(int i) const { return {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z}; }
  // The box moved by a transform: the box around its eight corners.
  void Add(const Box& b, const aiMatrix4x4& m) {
    if (b.any)
      for (int i = 0; i < 8; ++i) Add(m * b.Corner(i));
  }
};

// A view in model space: forward and up are unit length and square to each other; the vertical
// field of view is in degrees.
struct View {
  aiVector3D eye, forward{0, 0, -1}, up{0, 1, 0};
  float fov = kDefaultFov;
  aiVector3D light;  // where the light stands that lights what the view sees
};

// Up made square to forward; when they are parallel, another up is taken.
aiVector3D SquareUp(const aiVector3D& forward, aiVector3D up) {
  for (const aiVector3D& fallback : {aiVector3D(0, 1, 0), aiVector3D(0, 0, 1), aiVector3D(1, 0, 0)}) {
    up = up - (up * forward) * forward;
    if (up.Length() > 1e-4f) return up.Normalize();
    up = fallback;
  }
  return {0, 1, 0};
}

// How a view sees a box: the smallest depth of its corners along the view (what the near plane
// cuts), the largest distance of a corner from the view's light (what the light must reach), and
// whether every corner lies outside one side of the view (nothing of it is seen).
struct Sight {
  float nearest = 0.0f, farthest = 0.0f;
  bool outside = false;
};

Sight Measure(const View& v, const Box& b) {
  const aiVector3D right = v.up ^ v.forward;
  const float ty = std::tan(v.fov * 0.5f * kPi / 180.0f), tx = ty / kEngineAspect;
  Sight s;
  s.nearest = 3.4e38f;
  int outside = ~0;
  for (int i = 0; i < 8; ++i) {
    const aiVector3D d = b.Corner(i) - v.eye;
    const float z = d * v.forward, x = d * right, y = d * v.up;
    s.nearest = std::min(s.nearest, z);
    s.farthest = std::max(s.farthest, (b.Corner(i) - v.light).Length());
    outside &= (z <= 0.0f) | (x > z * tx) << 1 | (x < -z * tx) << 2 | (y > z * ty) << 3 | (y < -z * ty) << 4;
  }
  s.outside = outside != 0;
  return s;
}

// A number rounded to one significant digit, up or down or to the nearest: 0.02, 40, 5000.
float RoundTo1(float x, int way) {
  const float p = std::pow(10.0f, std::floor(std::log10(x)));
  const float m = x / p;
  return p * (way > 0 ? std::ceil(m - 1e-4f) : way < 0 ? std::max(1.0f, std::floor(m + 1e-4f)) : std::round(m));
}

std::string Number(float x) {
  std::ostringstream s;
  s << x;
  return s.str();
}

class Converter {
 public:
  Converter(const aiScene& in, const Options& options, const ModelFacts& facts, Compiled& out)
      : in_(in), options_(options), facts_(facts), out_(out), scene_(out.scene) {}

  void Run() {
    PickAnimation();
    Materials();
    Frame();
    Node(in_.mRootNode, -1, Diagonal(aiVector3D(scale_)));
    if (!options_.frameCamera) Cameras();
    Lights();
    Meshes();
    if (!hasCamera_) FramingCamera();
    if (lightCount_ == 0) DefaultLight();
    if (lightCount_ > kDeviceLights)
      Note(std::to_string(lightCount_) + " lights: the device lights only the first " + std::to_string(kDeviceLights));
    // The active camera is the first camera object: cameras go first.
    for (auto* list : {&cameraObjects_, &lightObjects_, &meshObjects_})
      for (ZQX_ObjectDesc& o : *list) scene_.objects.push_back(std::move(o));
  }

 private:
  void Note(const std::string& line) {
    if (notes_.insert(line).second) out_.notes.push_back(line);
  }

  // A name not yet used among the objects (or the materials), made from the given one.
  std::string Unique(std::set<std::string>& used, std::string name, const char* fallback) {
    if (name.empty()) name = fallback;
    name = name.substr(0, 200);
    std::string lower = name;
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    std::string candidate = name, key = lower;
    for (int n = 2; used.count(key); ++n) {
      candidate = name + "#" + std::to_string(n);
      key = lower + "#" + std::to_string(n);
    }
    used.insert(key);
    return candidate;
  }

  // ---- Animation -----------------------------------------------------------------------------

  void PickAnimation() {
    if (in_.mNumAnimations == 0) return;
    anim_ = in_.mAnimations[0];
    if (in_.mNumAnimations > 1)
      Note(std::to_string(in_.mNumAnimations) + " animations: only the first (\"" +
           std::string(anim_->mName.C_Str()) + "\") is carried over");
    const double tps = anim_->mTicksPerSecond > 0 ? anim_->mTicksPerSecond : 25.0;
    toFrames_ = options_.fps / tps;
    double last = anim_->mDuration;
    for (unsigned c = 0; c < anim_->mNumChannels; ++c) {
      const aiNodeAnim* ch = anim_->mChannels[c];
      channels_[ch->mNodeName.C_Str()] = ch;
      if (ch->mNumPositionKeys) last = std::max(last, ch->mPositionKeys[ch->mNumPositionKeys - 1].mTime);
      if (ch->mNumRotationKeys) last = std::max(last, ch->mRotationKeys[ch->mNumRotationKeys - 1].mTime);
      if (ch->mNumScalingKeys) last = std::max(last, ch->mScalingKeys[ch->mNumScalingKeys - 1].mTime);
    }
    for (unsigned c = 0; c < anim_->mNumMorphMeshChannels; ++c) {
      const aiMeshMorphAnim* ch = anim_->mMorphMeshChannels[c];
      morphChannels_[ch->mName.C_Str()] = ch;
      if (ch->mNumKeys) last = std::max(last, ch->mKeys[ch->mNumKeys - 1].mTime);
    }
    if (anim_->mNumMeshChannels > 0) Note("mesh-swap animation channels are not carried over");
    lastTicks_ = std::max(0.0, last);
    const double frames = std::ceil(last * toFrames_ - 1e-6);
    scene_.frameCount = uint32_t(std::clamp(frames, 0.0, 4e9));
    if (frames > kMaxResampledFrames)
      Note("the animation is longer than 100000 frames: its keys are kept at the model's times only");
  }

  const aiNodeAnim* Channel(const aiNode* node) const {
    auto found = channels_.find(node->mName.C_Str());
    return found == channels_.end() ? nullptr : found->second;
  }

  // The node's transform at a time (ticks): its animation's keys where it has them, else the
  // parts of its own transform.
  aiMatrix4x4 LocalAt(const aiNode* node, double ticks) const {
    const aiNodeAnim* ch = Channel(node);
    if (!ch) return node->mTransformation;
    aiVector3D s, t;
    aiQuaternion r;
    node->mTransformation.Decompose(s, r, t);
    if (ch->mNumPositionKeys) t = Sample<aiVectorKey, aiVector3D>(ch->mPositionKeys, ch->mNumPositionKeys, ticks, Lerp);
    if (ch->mNumRotationKeys) r = Sample<aiQuatKey, aiQuaternion>(ch->mRotationKeys, ch->mNumRotationKeys, ticks, Slerp);
    if (ch->mNumScalingKeys) s = Sample<aiVectorKey, aiVector3D>(ch->mScalingKeys, ch->mNumScalingKeys, ticks, Lerp);
    return Compose(t, r, s);
  }

  void WorldsAt(const aiNode* node, const aiMatrix4x4& parent, double ticks,
                std::map<const aiNode*, aiMatrix4x4>& worlds) const {
    const aiMatrix4x4 world = parent * LocalAt(node, ticks);
    worlds[node] = world;
    for (unsigned c = 0; c < node->mNumChildren; ++c) WorldsAt(node->mChildren[c], world, ticks, worlds);
  }

  // ---- Framing and the model's scale -------------------------------------------------------

  // The box the model fills over its whole animation, skins as their bones move them: each
  // mesh's box (for a skin, the box of each bone's vertices) carried by its node's (bone's)
  // transform at times spread over the animation.
  Box AnimatedBounds() {
    struct Part {
      const aiNode* node;
      aiMatrix4x4 offset;
      Box box;
    };
    std::vector<Part> parts;
    std::vector<const aiNode*> stack = {in_.mRootNode};
    while (!stack.empty()) {
      const aiNode* node = stack.back();
      stack.pop_back();
      for (unsigned c = 0; c < node->mNumChildren; ++c) stack.push_back(node->mChildren[c]);
      for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh* mesh = in_.mMeshes[node->mMeshes[i]];
        if (!mesh->HasBones() || mesh->mNumBones > ZQX_MAX_BONES) {
          Part part{node, aiMatrix4x4(), {}};
          for (unsigned v = 0; v < mesh->mNumVertices; ++v) part.box.Add(mesh->mVertices[v]);
          parts.push_back(part);
          if (mesh->mNormals) {
            aiVector3D sum;
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) sum += mesh->mNormals[v];
            aiMatrix4x4 world;
            for (const aiNode* n = node; n; n = n->mParent) world = n->mTransformation * world;
            facing_ += aiMatrix3x3(world) * sum;
          }
          continue;
        }
        std::vector<bool> held(mesh->mNumVertices, false);
        for (unsigned b = 0; b < mesh->mNumBones; ++b) {
          const aiBone* bone = mesh->mBones[b];
          Part part{in_.mRootNode->FindNode(bone->mName), bone->mOffsetMatrix, {}};
          for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const unsigned v = bone->mWeights[w].mVertexId;
            if (v < mesh->mNumVertices && bone->mWeights[w].mWeight > 0.0f) part.box.Add(mesh->mVertices[v]), held[v] = true;
          }
          if (part.node) parts.push_back(part);
        }
        Part loose{node, aiMatrix4x4(), {}};  // vertices no bone holds stay with the skin
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
          if (!held[v]) loose.box.Add(mesh->mVertices[v]);
        parts.push_back(loose);
      }
    }
    const int samples = anim_ && lastTicks_ > 0.0 ? int(std::clamp(scene_.frameCount + 1u, 2u, 65u)) : 1;
    Box box;
    std::map<const aiNode*, aiMatrix4x4> worlds;
    for (int i = 0; i < samples; ++i) {
      WorldsAt(in_.mRootNode, aiMatrix4x4(), samples > 1 ? lastTicks_ * i / (samples - 1) : 0.0, worlds);
      for (const Part& part : parts) box.Add(part.box, worlds[part.node] * part.offset);
    }
    if (!box.any) box.Add({-1, -1, -1}), box.Add({1, 1, 1});
    return box;
  }

  // A view of the whole box from outside, looking at one of its faces: at the model's front
  // (along its -z), or, when the model is flat, along its thinnest side, from the side its faces
  // face (down onto a model lying flat). Far enough back that the face fills the view with a
  // little room. Its light stands as far again behind the eye, so that it falls on the model
  // nearly along the view, as a light over the viewer's shoulder.
  View FramingView(const Box& box) {
    const aiVector3D size = box.hi - box.lo, centre = 0.5f * (box.lo + box.hi);
    View v;
    float width = size.x, height = size.y, depth = size.z;
    const float thinnest = std::min({size.x, size.y, size.z});
    const float middle = size.x + size.y + size.z - thinnest - std::max({size.x, size.y, size.z});
    const bool flat = thinnest < kFlat * middle;
    if (flat && thinnest == size.y && thinnest < size.z) {
      v.forward = {0, facing_.y < 0.0f ? 1.0f : -1.0f, 0}, v.up = {0, 0, -1};
      width = size.x, height = size.z, depth = size.y;
    } else if (flat && thinnest == size.x && thinnest < size.z) {
      v.forward = {facing_.x > 0.0f ? -1.0f : 1.0f, 0, 0}, v.up = {0, 1, 0};
      width = size.z, height = size.y, depth = size.x;
    } else if (flat && facing_.z < 0.0f) {
      v.forward = {0, 0, 1};
    }
    const ZQX_CVector along = Mirror(v.forward);
    framingAxis_ = std::string("looking along ") + (along.x + along.y + along.z > 0 ? "+" : "-") +
                   (along.x != 0 ? "x" : along.y != 0 ? "y" : "z") + (flat ? ", the model being flat" : "");
    const float ty = std::tan(kDefaultFov * 0.5f * kPi / 180.0f), tx = ty / kEngineAspect;
    const float front = std::max({kFrameRoom * 0.5f * height / ty, kFrameRoom * 0.5f * width / tx, 1e-6f});
    v.eye = centre - (front + 0.5f * depth) * v.forward;
    v.light = v.eye - front * v.forward;
    return v;
  }

  // The model's camera as a view at the start of the animation; false for a camera that is
  // left out (see Cameras).
  bool CameraView(const aiCamera& cam, View& v) {
    const aiNode* node = in_.mRootNode->FindNode(cam.mName);
    if (!node) return false;
    if (IsThreeDs()) {
      const FileCamera* file = FileCameraNamed(cam.mName.C_Str());
      if (!file) return false;
      // The file's points are in its own axes, which the model's root turns into the scene's.
      const aiMatrix4x4& axes = in_.mRootNode->mTransformation;
      const aiVector3D position(file->position[0], file->position[1], file->position[2]);
      const aiVector3D target(file->target[0], file->target[1], file->target[2]);
      v.eye = axes * position;
      v.forward = axes * target - v.eye;
      if (v.forward.Length() < 1e-6f) return false;
      v.forward.Normalize();
      v.up = SquareUp(v.forward, aiMatrix3x3(axes) * aiVector3D(0, 0, 1));
      const float lens = file->lens > 1.0f && file->lens < 1e5f ? file->lens : 43.456f;  // 45 degrees wide
      v.fov = VerticalFov(2.0f * std::atan(18.0f / lens), 4.0f / 3.0f);
      v.light = v.eye;
      return true;
    }
    aiMatrix4x4 world;
    for (const aiNode* n = node; n; n = n->mParent) world = LocalAt(n, 0.0) * world;
    const aiMatrix3x3 turn(world);
    v.eye = world * (facts_.cameraAtNodeOrigin ? aiVector3D() : cam.mPosition);
    v.forward = turn * cam.mLookAt;
    if (v.forward.Length() < 1e-6f) return false;
    v.forward.Normalize();
    v.up = SquareUp(v.forward, turn * cam.mUp);
    v.fov = VerticalFov(cam);
    v.light = v.eye;
    return true;
  }

  // Chooses the whole model's scale: --scale when given, else one that puts the model beyond
  // the near plane and inside the lights' reach as the active camera sees it (the model's own
  // camera when it sees the whole model in front of it, else the framing view). Says what it
  // chose, and warns about a camera that still cannot show the model.
  void Frame() {
    box_ = AnimatedBounds();
    framing_ = FramingView(box_);
    const aiCamera* modelCamera = nullptr;
    View cameraView;
    if (options_.frameCamera && in_.mNumCameras > 0)
      Note("--camera frame: the model's cameras are left out; an added camera frames the model");
    for (unsigned i = 0; !options_.frameCamera && !modelCamera && i < in_.mNumCameras; ++i)
      if (CameraView(*in_.mCameras[i], cameraView)) modelCamera = in_.mCameras[i];
    const Sight framed = Measure(framing_, box_);
    const Sight seen = modelCamera ? Measure(cameraView, box_) : framed;
    const bool cameraFits = modelCamera && !seen.outside && seen.nearest > 0.0f;
    const Sight& fit = cameraFits ? seen : framed;
    if (options_.scale > 0.0f) {
      scale_ = options_.scale;
    } else {
      const float lo = kNearMargin / fit.nearest, hi = kReachMargin / fit.farthest;
      // (A model whose coordinates are not finite numbers keeps its units.)
      if (std::isfinite(lo) && std::isfinite(hi) && hi > 0.0f && !(lo <= 1.0f && 1.0f <= hi)) {
        if (lo > hi)
          scale_ = RoundTo1(lo, 1);
        else if (RoundTo1(std::sqrt(lo * hi), 0) >= lo && RoundTo1(std::sqrt(lo * hi), 0) <= hi)
          scale_ = RoundTo1(std::sqrt(lo * hi), 0);
        else
          scale_ = lo > 1.0f ? RoundTo1(lo, 1) : RoundTo1(hi, -1);
        Note("scaled by " + Number(scale_) +
             (scale_ > 1.0f ? " so the model lies beyond the near plane (5 units)"
                            : " so the model lies inside the lights' reach (500 units)") +
             "; --scale 1 keeps the model's units");
      }
    }
    const std::string who = modelCamera ? "camera \"" + std::string(modelCamera->mName.C_Str()) + "\": " : "";
    const std::string remedy = modelCamera ? "; --camera frame frames the model instead"
                                           : "; without --scale the model is scaled to fit";
    if (modelCamera && seen.outside) {
      Note(who + "it looks away from the model, so the picture shows nothing of it" + remedy);
    } else if (modelCamera || options_.scale > 0.0f) {
      if (seen.nearest * scale_ < kShowNearPlane)
        Note(who + "parts of the model lie nearer than the near plane (5 units) and are cut away" + remedy);
      if (seen.farthest * scale_ > kLightRange)
        Note(who + "parts of the model lie beyond the lights' reach (500 units) and stay dark" + remedy);
    }
  }

  // ---- Materials and textures ----------------------------------------------------------------

  void Materials() {
    std::set<std::string> used = {"$emptymaterial"};
    for (unsigned i = 0; i < in_.mNumMaterials; ++i) {
      const aiMaterial* m = in_.mMaterials[i];
      aiString aiName;
      m->Get(AI_MATKEY_NAME, aiName);
      ZQX_MaterialDesc d;
      d.name = Unique(used, aiName.C_Str(), "material");
      aiColor4D diffuse(1, 1, 1, 1);
      m->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
      float opacity = 1.0f;
      if (m->Get(AI_MATKEY_OPACITY, opacity) != AI_SUCCESS) opacity = diffuse.a;
      d.red = diffuse.r, d.green = diffuse.g, d.blue = diffuse.b;
      d.alpha = std::clamp(opacity, 0.0f, 1.0f);
      if (d.alpha < 1.0f) d.flags |= 0x004;  // blended, as the engine blends: additively

      aiString path;
      const bool wantsTexture = m->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ||
                                m->GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS;
      std::string texture;
      if (wantsTexture) texture = Texture(path.C_Str(), d.name);
      if (texture.empty()) {
        d.flags |= ZQX_MATERIAL_UNTEXTURED;
      } else {
        d.texture = texture;
        if (diffuse.r < 0.99f || diffuse.g < 0.99f || diffuse.b < 0.99f)
          Note("material \"" + d.name + "\": its colour is not applied over its texture");
      }
      materialNames_.push_back(d.name);
      scene_.materials.push_back(d);
    }
  }

  // Converts the texture once per source and returns its name in the data folder ("" when it
  // cannot be read).
  std::string Texture(const std::string& source, const std::string& material) {
    auto found = textureNames_.find(source);
    if (found != textureNames_.end()) return found->second;
    TextureFile file;
    std::string problem;
    if (!LoadTexture(in_, facts_.folder, source, file, problem)) {
      Note("material \"" + material + "\": texture \"" + source + "\" " + problem + "; drawn in its colour");
      return textureNames_[source] = "";
    }
    if (problem.size()) Note("texture \"" + source + "\": " + problem);
    file.name = facts_.name + "_" + std::to_string(out_.textures.size()) + ".bmp";
    out_.textures.push_back(std::move(file));
    return textureNames_[source] = out_.textures.back().name;
  }

  std::string MaterialOf(unsigned index) {
    return index < materialNames_.size() ? materialNames_[index] : std::string("$EMPTYMATERIAL");
  }

  // ---- Keyframer tree ------------------------------------------------------------------------

  // Appends a record as the last child of parent (or as the last sibling of the root records
  // with parent -1) and returns its index.
  int AddRecord(ZQX_KeyframerDesc record, int parent) {
    const int index = int(scene_.keyframers.size());
    scene_.keyframers.push_back(std::move(record));
    lastChild_.push_back(-1);
    if (parent < 0) {
      if (lastRoot_ >= 0) scene_.keyframers[size_t(lastRoot_)].sibling = index;
      lastRoot_ = index;
    } else {
      int& last = lastChild_[size_t(parent)];
      if (last < 0)
        scene_.keyframers[size_t(parent)].child = index;
      else
        scene_.keyframers[size_t(last)].sibling = index;
      last = index;
    }
    return index;
  }

  // A record with one key per track: the given position and rotation, unit scale.
  ZQX_KeyframerDesc FixedRecord(uint32_t kind, const std::string& name, const std::string& object,
                                const ZQX_CVector& position = {}, const ZQX_CQuaternion& rotation = {}) {
    ZQX_KeyframerDesc r;
    r.kind = kind;
    r.name = name;
    r.object = object;
    r.position = {VKey(0, position)};
    r.quaternionRotation = RotationKeys({{0.0f, rotation}});
    r.scale = {VKey(0, ZQX_CVector(1, 1, 1))};
    return r;
  }

  // The node's record (a free node: it carries the rigid part of the transform and the
  // animation and drives nothing; the node's objects hang below it), then its children's.
  // parentBake is what the parent's rigid record leaves out (the whole model's scale at the root).
  void Node(const aiNode* node, int parent, const aiMatrix3x3& parentBake) {
    const std::string name = node->mName.C_Str();
    ZQX_KeyframerDesc r;
    r.kind = ZQX_NODE_FREE;
    r.name = name.empty() ? "node" : name;
    const aiMatrix3x3 bake = NodeTracks(node, parentBake, r);
    const int index = AddRecord(std::move(r), parent);
    records_[node] = index;
    bakes_[node] = bake;
    for (unsigned c = 0; c < node->mNumChildren; ++c) Node(node->mChildren[c], index, bake);
  }

  // With the parent's world W_P = E_P B_P (E_P rigid, the engine's; B_P linear, baked) and the
  // node's transform T R K (K its scale and shear), the node's world is
  // E_P T(B_P t) R (Rᵀ B_P R K): the record carries the translation B_P t and the rotation R,
  // and the node bakes Rᵀ B_P R K. Animated scale stays on the record, relative to its first key.
  aiMatrix3x3 NodeTracks(const aiNode* node, const aiMatrix3x3& parentBake, ZQX_KeyframerDesc& r) {
    aiVector3D scaling, position;
    aiQuaternion rotation;
    node->mTransformation.Decompose(scaling, rotation, position);
    const aiNodeAnim* ch = Channel(node);
    if (ch && ch->mNumRotationKeys) rotation = ch->mRotationKeys[0].mValue;
    aiMatrix3x3 turn = rotation.GetMatrix(), back = turn;
    back.Transpose();
    aiMatrix3x3 rest = back * aiMatrix3x3(node->mTransformation);
    aiVector3D restScale = scaling;
    if (ch && ch->mNumScalingKeys) rest = Diagonal(restScale = ch->mScalingKeys[0].mValue);

    if (ch && ch->mNumPositionKeys) {
      for (float f : KeyFrames(ch->mPositionKeys, ch->mNumPositionKeys, toFrames_))
        r.position.push_back(VKey(
            f, Mirror(parentBake * Sample<aiVectorKey, aiVector3D>(ch->mPositionKeys, ch->mNumPositionKeys,
                                                                     f / toFrames_, Lerp))));
    } else {
      r.position = {VKey(0, Mirror(parentBake * position))};
    }
    std::vector<std::pair<float, ZQX_CQuaternion>> rotations;
    if (ch && ch->mNumRotationKeys) {
      bool turns = false;
      for (float f : KeyFrames(ch->mRotationKeys, ch->mNumRotationKeys, toFrames_)) {
        const aiQuaternion q =
            Sample<aiQuatKey, aiQuaternion>(ch->mRotationKeys, ch->mNumRotationKeys, f / toFrames_, Slerp);
        turns |= std::fabs(q.w * rotation.w + q.x * rotation.x + q.y * rotation.y + q.z * rotation.z) < 1.0f - 1e-6f;
        rotations.push_back({f, EngineRotation(q)});
      }
      if (turns && !Uniform(parentBake))
        Note("node \"" + std::string(node->mName.C_Str()) +
             "\": it turns inside a non-uniform scale, which the engine's rigid nodes cannot follow; its "
             "meshes keep the shape they have at the start");
    } else {
      rotations.push_back({0.0f, EngineRotation(rotation)});
    }
    r.quaternionRotation = RotationKeys(rotations);
    r.scale = {VKey(0, ZQX_CVector(1, 1, 1))};
    if (ch && ch->mNumScalingKeys) {
      std::vector<ZQX_VectorKey> keys;
      bool grows = false;
      for (float f : KeyFrames(ch->mScalingKeys, ch->mNumScalingKeys, toFrames_)) {
        const aiVector3D s = Sample<aiVectorKey, aiVector3D>(ch->mScalingKeys, ch->mNumScalingKeys, f / toFrames_, Lerp);
        const ZQX_CVector relative(s.x / restScale.x, s.y / restScale.y, s.z / restScale.z);
        grows |= std::fabs(relative.x - 1) > 1e-4f || std::fabs(relative.y - 1) > 1e-4f || std::fabs(relative.z - 1) > 1e-4f;
        keys.push_back(VKey(f, relative));
      }
      if (grows) {
        r.scale = std::move(keys);
        Note("node \"" + std::string(node->mName.C_Str()) +
             "\": its scale is animated, and a scene slot never renormalises normals, so its meshes light "
             "darker as they grow and brighter as they shrink");
      }
    }
    return back * parentBake * turn * rest;
  }

  int RecordOf(const std::string& nodeName) {
    const aiNode* node = in_.mRootNode->FindNode(nodeName.c_str());
    auto found = records_.find(node);
    return found == records_.end() ? -1 : found->second;
  }

  aiMatrix3x3 BakeOf(const std::string& nodeName) {
    auto found = bakes_.find(in_.mRootNode->FindNode(nodeName.c_str()));
    return found == bakes_.end() ? Diagonal(aiVector3D(scale_)) : found->second;
  }

  // ---- Cameras and lights --------------------------------------------------------------------

  bool IsThreeDs() {
    if (!threeDsChecked_) {
      threeDsChecked_ = true;
      std::string extension = options_.model.substr(std::min(options_.model.size(), options_.model.rfind('.')));
      for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
      threeDs_ = extension == ".3ds";
      if (threeDs_ && in_.mNumCameras > 0) {
        std::vector<uint8_t> bytes;
        std::string error;
        ReadModelFile(options_.model, &bytes, &error);
        fileCameras_ = ReadFileCameras(bytes);
      }
    }
    return threeDs_;
  }

  const FileCamera* FileCameraNamed(const std::string& name) const {
    for (const FileCamera& c : fileCameras_)
      if (c.name == name) return &c;
    return nullptr;
  }

  // The camera record for a view in model space, at the root of the tree.
  void WorldCamera(const View& v, const std::string& name) {
    ZQX_ObjectDesc o;
    o.name = Unique(objectNames_, name, "camera");
    o.type = ZQX_OBJECT_CAMERA;
    o.fov = v.fov;
    const ZQX_CVector f = Mirror(v.forward), u = Mirror(v.up);
    const ZQX_CVector position = Mirror(v.eye, scale_);
    AddRecord(FixedRecord(ZQX_NODE_CAMERA, o.name, o.name, position, FromRows(Cross(u, f), u, f)), -1);
    CameraAdded(std::move(o), -1, position);
  }

  void CameraAdded(ZQX_ObjectDesc o, int parent, const ZQX_CVector& position) {
    if (hasCamera_) {
      Note("camera \"" + o.name + "\": only the first camera is used");
    } else {
      hasCamera_ = true;
      activeParent_ = parent;
      activePosition_ = position;
    }
    cameraObjects_.push_back(std::move(o));
  }

  // The model's cameras, each below its node's record, placed and turned in the node's rigid
  // frame. A 3DS file's cameras are taken from the file itself, fixed where it places them.
  void Cameras() {
    for (unsigned i = 0; i < in_.mNumCameras; ++i) {
      const aiCamera* cam = in_.mCameras[i];
      const std::string name = cam->mName.C_Str();
      const int parent = RecordOf(name);
      if (parent < 0) {
        Note("camera \"" + name + "\" has no node and is left out");
        continue;
      }
      if (IsThreeDs()) {
        View v;
        if (!CameraView(*cam, v)) {
          Note("camera \"" + name + "\": its place cannot be read from the file; it is left out");
          continue;
        }
        const FileCamera* file = FileCameraNamed(name);
        if (std::fabs(file->bank) > 0.01f)
          Note("camera \"" + name + "\": its roll of " + Number(file->bank) + " degrees is not carried over");
        if (channels_.count(name) || channels_.count(name + ".Target"))
          Note("camera \"" + name + "\": its animation is not carried over; it stays where the file places it");
        WorldCamera(v, name);
        continue;
      }
      ZQX_ObjectDesc o;
      o.name = Unique(objectNames_, name, "camera");
      o.type = ZQX_OBJECT_CAMERA;
      o.fov = VerticalFov(*cam);
      // The camera's frame in its node: looking along its look-at direction, its up vector
      // made square to it.
      const aiMatrix3x3 bake = BakeOf(name);
      aiVector3D forward = bake * cam->mLookAt;
      if (forward.Length() < 1e-6f) forward = {0, 0, -1};
      forward.Normalize();
      const ZQX_CVector f = Mirror(forward), u = Mirror(SquareUp(forward, bake * cam->mUp));
      const ZQX_CVector position = facts_.cameraAtNodeOrigin ? ZQX_CVector() : Mirror(bake * cam->mPosition);
      AddRecord(FixedRecord(ZQX_NODE_CAMERA, o.name, o.name, position, FromRows(Cross(u, f), u, f)), parent);
      CameraAdded(std::move(o), parent, position);
    }
  }

  // The vertical field of view in degrees, from the horizontal angle the format's importer
  // gives (see ModelFacts) and the camera's aspect (width / height).
  float VerticalFov(const aiCamera& cam) const {
    const float aspect = cam.mAspect > 0.0f ? cam.mAspect : 4.0f / 3.0f;
    if (facts_.fovIsVerticalTimesAspect) return cam.mHorizontalFOV / aspect * 180.0f / kPi;
    return VerticalFov(cam.mHorizontalFOV, aspect);
  }
  static float VerticalFov(float horizontal, float aspect) {
    return 2.0f * std::atan(std::tan(horizontal * 0.5f) / aspect) * 180.0f / kPi;
  }

  void Lights() {
    for (unsigned i = 0; i < in_.mNumLights; ++i) {
      const aiLight* light = in_.mLights[i];
      const std::string name = light->mName.C_Str();
      if (light->mType != aiLightSource_POINT && light->mType != aiLightSource_SPOT) {
        Note("light \"" + name + "\": only point lights are carried over; this one is left out");
        continue;
      }
      const int parent = RecordOf(name);
      if (parent < 0) {
        Note("light \"" + name + "\" has no node and is left out");
        continue;
      }
      if (light->mType == aiLightSource_SPOT) Note("light \"" + name + "\": a spot light, taken as a point light");
      const aiColor3D& c = light->mColorDiffuse;
      if (std::fabs(c.r - c.g) > 0.02f || std::fabs(c.g - c.b) > 0.02f)
        Note("light \"" + name + "\": its colour is not carried over; the engine's lights are grey-white");
      ZQX_ObjectDesc o;
      o.name = Unique(objectNames_, name, "light");
      o.type = ZQX_OBJECT_LIGHT;
      AddRecord(FixedRecord(ZQX_NODE_PLAIN, o.name, o.name, Mirror(BakeOf(name) * light->mPosition)), parent);
      lightObjects_.push_back(std::move(o));
      ++lightCount_;
    }
  }

  // The added camera: the framing view.
  void FramingCamera() {
    WorldCamera(framing_, "camera");
    activePosition_ = Mirror(framing_.light, scale_);
    framed_ = true;
    Note("no camera: added one framing the model, " + framingAxis_);
  }

  // The added light: behind the added camera, or where the model's camera stands.
  void DefaultLight() {
    ZQX_ObjectDesc o;
    o.name = Unique(objectNames_, "light", "light");
    o.type = ZQX_OBJECT_LIGHT;
    AddRecord(FixedRecord(ZQX_NODE_PLAIN, o.name, o.name, activePosition_), activeParent_);
    lightObjects_.push_back(std::move(o));
    ++lightCount_;
    Note(framed_ ? "no lights: added a white point light behind the camera"
                 : "no lights: added a white point light at the camera");
  }

  // ---- Meshes --------------------------------------------------------------------------------

  void Meshes() { MeshesOf(in_.mRootNode); }

  void MeshesOf(const aiNode* node) {
    const int record = records_[node];
    const Bake bake(bakes_[node]);
    // Plain meshes of the node share engine meshes, grouped by material so that each material
    // is one segment; skinned and morphing meshes get objects of their own.
    std::vector<const aiMesh*> plain;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      const aiMesh* mesh = in_.mMeshes[node->mMeshes[i]];
      if (!(mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)) {
        Note("mesh \"" + std::string(mesh->mName.C_Str()) + "\": points and lines are not carried over");
        continue;
      }
      if (mesh->mNumBones > ZQX_MAX_BONES)
        Note("mesh \"" + std::string(mesh->mName.C_Str()) + "\": more than 255 bones; drawn unskinned");
      if (mesh->HasBones() && mesh->mNumBones <= ZQX_MAX_BONES)
        Skin(*mesh, record);
      else if (mesh->mNumAnimMeshes > 0 && morphChannels_.count(node->mName.C_Str()))
        Morph(*mesh, record, bake, morphChannels_[node->mName.C_Str()]);
      else
        plain.push_back(mesh);
    }
    std::stable_sort(plain.begin(), plain.end(),
                     [](const aiMesh* a, const aiMesh* b) { return a->mMaterialIndex < b->mMaterialIndex; });
    if (!plain.empty()) {
      MeshBuild build(*this, node->mName.C_Str(), record, bake, ZQX_OBJECT_SEGMENTED_MESH);
      for (const aiMesh* mesh : plain) build.Add(*mesh, nullptr);
      build.Finish();
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) MeshesOf(node->mChildren[c]);
  }

  // Engine meshes filled face by face; a new one starts when the next face would take the
  // vertex count past 16-bit indices. Each is driven by a record below the node's. Positions
  // and normals are baked with the node's scale.
  class MeshBuild {
   public:
    MeshBuild(Converter& c, std::string name, int parent, const Bake& bake, uint32_t type, uint32_t boneCount = 0)
        : c_(c), name_(std::move(name)), parent_(parent), bake_(bake), type_(type), boneCount_(boneCount) {}

    // Adds the mesh's triangles; weights (skins) holds the up to four (bone, weight) pairs of
    // each vertex. Positions may come from a morph shape instead of the mesh itself.
    void Add(const aiMesh& mesh, const std::vector<std::vector<std::pair<int, float>>>* weights,
             const std::vector<aiVector3D>* positions = nullptr) {
      if (!current_) Start();
      remap_.assign(mesh.mNumVertices, -1);
      if (mesh.GetNumUVChannels() > 1)
        c_.Note("mesh \"" + std::string(mesh.mName.C_Str()) + "\": only its first texture coordinates are used");
      if (mesh.GetNumColorChannels() > 0)
        c_.Note("mesh \"" + std::string(mesh.mName.C_Str()) + "\": vertex colours are not carried over");
      const std::string material = c_.MaterialOf(mesh.mMaterialIndex);
      for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices != 3) continue;
        size_t fresh = 0;
        for (int k = 0; k < 3; ++k) fresh += remap_[face.mIndices[k]] < 0;
        if (VertexCount() + fresh > kMaxMeshVertices) {
          Finish();
          Start();
          remap_.assign(mesh.mNumVertices, -1);
        }
        ZQX_MeshDesc& m = current_->mesh;
        if (m.segments.empty() || m.segments.back().material != material ||
            m.segments.back().startIndex + 3 * m.segments.back().primitiveCount != m.indices.size())
          m.segments.push_back({material, uint32_t(m.indices.size()), 0});
        // Mirroring in z turns the winding (corners 0, 2, 1); a bake that mirrors turns it back.
        const int second = bake_.mirrors ? 1 : 2;
        for (int k : {0, second, 3 - second})
          m.indices.push_back(uint16_t(Vertex(mesh, face.mIndices[k], weights, positions)));
        ++m.segments.back().primitiveCount;
        ++m.primitiveCount;
      }
    }

    // Hands the mesh being built to the converter, with a record below the node's.
    void Finish() {
      if (current_ && !current_->mesh.indices.empty()) {
        ZQX_ObjectDesc& o = *current_;
        c_.AddRecord(c_.FixedRecord(ZQX_NODE_MESH, o.name, o.name), parent_);
        built_.push_back(o.name);
        c_.meshObjects_.push_back(std::move(o));
      }
      current_.reset();
    }
    ZQX_ObjectDesc* Current() { return current_.get(); }
    const std::vector<std::string>& Built() const { return built_; }

   private:
    void Start() {
      current_ = std::make_unique<ZQX_ObjectDesc>();
      current_->name = c_.Unique(c_.objectNames_, name_, "mesh");
      current_->type = type_;
      current_->mesh.boneCount = boneCount_;
    }
    size_t VertexCount() const {
      return type_ == ZQX_OBJECT_SKIN ? current_->mesh.skinVertices.size() : current_->mesh.vertices.size();
    }
    int Vertex(const aiMesh& mesh, unsigned v, const std::vector<std::vector<std::pair<int, float>>>* weights,
               const std::vector<aiVector3D>* positions) {
      if (remap_[v] >= 0) return remap_[v];
      const ZQX_CVector p = Mirror(bake_.points * (positions ? (*positions)[v] : mesh.mVertices[v]));
      aiVector3D normal = mesh.mNormals ? bake_.normals * mesh.mNormals[v] : aiVector3D();
      if (normal.Length() > 0.0f) normal.Normalize();
      const ZQX_CVector n = Mirror(normal);
      const float u = mesh.mTextureCoords[0] ? mesh.mTextureCoords[0][v].x : 0.0f;
      const float t = mesh.mTextureCoords[0] ? mesh.mTextureCoords[0][v].y : 0.0f;
      ZQX_MeshDesc& m = current_->mesh;
      if (type_ == ZQX_OBJECT_SKIN) {
        ZQX_SkinVertexDesc s;
        s.position[0] = p.x, s.position[1] = p.y, s.position[2] = p.z;
        s.normal[0] = n.x, s.normal[1] = n.y, s.normal[2] = n.z;
        s.u = u, s.v = t;
        const auto& w = (*weights)[v];
        if (w.empty()) s.weight[0] = 1.0f;  // no bone: the skin's own matrix
        for (size_t i = 0; i < w.size(); ++i) {
          if (i < 3) s.weight[i] = w[i].second;
          s.matrixIndices |= uint32_t(w[i].first) << (8 * i);
        }
        m.skinVertices.push_back(s);
        remap_[v] = int(m.skinVertices.size() - 1);
      } else {
        ZQX_MeshVertex s;
        s.position[0] = p.x, s.position[1] = p.y, s.position[2] = p.z;
        s.normal[0] = n.x, s.normal[1] = n.y, s.normal[2] = n.z;
        s.u = u, s.v = t;
        m.vertices.push_back(s);
        remap_[v] = int(m.vertices.size() - 1);
      }
      return remap_[v];
    }

    Converter& c_;
    std::string name_;
    int parent_;
    Bake bake_;
    uint32_t type_;
    uint32_t boneCount_;
    std::unique_ptr<ZQX_ObjectDesc> current_;
    std::vector<int> remap_;
    std::vector<std::string> built_;
  };

  // A skinned mesh: a skin object per 65535 vertices, its bones as records below the bones' nodes.
  void Skin(const aiMesh& mesh, int record) {
    const std::string name = mesh.mName.C_Str();
    std::vector<std::vector<std::pair<int, float>>> weights(mesh.mNumVertices);
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
      const aiBone* bone = mesh.mBones[b];
      for (unsigned w = 0; w < bone->mNumWeights; ++w)
        if (bone->mWeights[w].mVertexId < mesh.mNumVertices && bone->mWeights[w].mWeight > 0.0f)
          weights[bone->mWeights[w].mVertexId].push_back({int(b) + 1, bone->mWeights[w].mWeight});
    }
    size_t dropped = 0;
    for (auto& w : weights) {
      std::stable_sort(w.begin(), w.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
      if (w.size() > size_t(kMaxWeights)) {
        ++dropped;
        w.resize(kMaxWeights);
      }
      float sum = 0.0f;
      for (const auto& p : w) sum += p.second;
      for (auto& p : w) p.second /= sum;
    }
    if (dropped)
      Note("mesh \"" + name + "\": " + std::to_string(dropped) + " vertices had more than " +
           std::to_string(kMaxWeights) + " bone weights; the smallest were dropped and the rest renormalised");

    // The bones' matrices take the bones' baked scale; the part of it all bones share (g, a
    // uniform scale) goes into the vertices instead, so the blended matrices stay rigid and
    // the normals unit length.
    float g = 0.0f;
    int counted = 0;
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
      const float det = (BakeOf(mesh.mBones[b]->mName.C_Str()) * aiMatrix3x3(mesh.mBones[b]->mOffsetMatrix)).Determinant();
      if (std::isfinite(det) && det != 0.0f) g += std::cbrt(std::fabs(det)), ++counted;
    }
    g = counted && g > 0.0f && std::isfinite(g) ? g / float(counted) : 1.0f;
    MeshBuild build(*this, name, record, Bake(Diagonal(aiVector3D(g))), ZQX_OBJECT_SKIN, mesh.mNumBones);
    build.Add(mesh, &weights);
    build.Finish();
    for (const std::string& skin : build.Built()) {
      for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone* bone = mesh.mBones[b];
        const int boneRecord = RecordOf(bone->mName.C_Str());
        if (boneRecord < 0) {
          Note("bone \"" + std::string(bone->mName.C_Str()) + "\" has no node; its vertices stay in place");
          continue;
        }
        ZQX_KeyframerDesc r = FixedRecord(ZQX_NODE_BONE, bone->mName.C_Str(), skin);
        r.boneIndex = b + 1;
        aiMatrix4x4 unbake;
        aiMatrix4x4::Scaling(aiVector3D(1.0f / g), unbake);
        r.boneMatrix = EngineMatrix(aiMatrix4x4(BakeOf(bone->mName.C_Str())) * bone->mOffsetMatrix * unbake);
        AddRecord(std::move(r), boneRecord);
      }
    }
  }

  // A mesh with an animated morph: one morphing mesh and a hidden shape mesh per distinct set
  // of target weights in the animation, each the base plus the weighted target offsets, so the
  // engine's tween between two shapes is the model's blend of weights.
  void Morph(const aiMesh& mesh, int record, const Bake& bake, const aiMeshMorphAnim* channel) {
    const std::string name = mesh.mName.C_Str();
    if (mesh.mNumVertices > kMaxMeshVertices || channel->mNumKeys == 0) {
      Note("mesh \"" + name + "\": its morph is not carried over (too many vertices or no keys)");
      MeshBuild build(*this, name, record, bake, ZQX_OBJECT_SEGMENTED_MESH);
      build.Add(mesh, nullptr);
      build.Finish();
      return;
    }
    MeshBuild base(*this, name, record, bake, ZQX_OBJECT_SEGMENTED_MESH);
    base.Add(mesh, nullptr);
    ZQX_ObjectDesc* morphing = base.Current();
    morphing->mesh.morphable = 1;
    const std::string morphName = morphing->name;

    std::map<std::vector<float>, std::string> shapes;
    std::vector<ZQX_MorphKeyDesc> keys;
    for (unsigned k = 0; k < channel->mNumKeys; ++k) {
      const aiMeshMorphKey& key = channel->mKeys[k];
      std::vector<float> w(mesh.mNumAnimMeshes, 0.0f);
      for (unsigned i = 0; i < key.mNumValuesAndWeights; ++i)
        if (key.mValues[i] < mesh.mNumAnimMeshes) w[key.mValues[i]] = float(key.mWeights[i]);
      auto found = shapes.find(w);
      if (found == shapes.end()) {
        std::vector<aiVector3D> positions(mesh.mVertices, mesh.mVertices + mesh.mNumVertices);
        for (unsigned t = 0; t < mesh.mNumAnimMeshes; ++t) {
          const aiAnimMesh* target = mesh.mAnimMeshes[t];
          if (w[t] == 0.0f || !target->mVertices || target->mNumVertices != mesh.mNumVertices) continue;
          for (unsigned v = 0; v < mesh.mNumVertices; ++v) positions[v] += w[t] * (target->mVertices[v] - mesh.mVertices[v]);
        }
        MeshBuild shape(*this, name + "_shape", -1, bake, ZQX_OBJECT_SEGMENTED_MESH);
        shape.Add(mesh, nullptr, &positions);
        shape.Current()->mesh.hidden = 1;
        const std::string shapeName = shape.Current()->name;
        shapeObjects_.push_back(std::move(*shape.Current()));
        found = shapes.emplace(w, shapeName).first;
      }
      ZQX_MorphKeyDesc mk;
      mk.mesh = found->second;
      mk.time = float(key.mTime * toFrames_);
      keys.push_back(mk);
    }
    ZQX_KeyframerDesc r = FixedRecord(ZQX_NODE_MESH, morphName, morphName);
    r.flags |= ZQX_NODE_MORPH;
    r.morph = std::move(keys);
    AddRecord(std::move(r), record);
    meshObjects_.push_back(std::move(*morphing));
    for (ZQX_ObjectDesc& s : shapeObjects_) meshObjects_.push_back(std::move(s));
    shapeObjects_.clear();
    Note("mesh \"" + name +
         "\": its morph does not play in a scene slot, which never enables morphing; the mesh shows its rest "
         "shape (the morph track is kept in the scene file)");
  }

  const aiScene& in_;
  const Options& options_;
  const ModelFacts& facts_;
  Compiled& out_;
  ZQX_SceneDesc& scene_;
  std::set<std::string> notes_, objectNames_;
  std::vector<std::string> materialNames_;
  std::map<std::string, std::string> textureNames_;
  std::map<const aiNode*, int> records_;
  std::vector<int> lastChild_;
  int lastRoot_ = -1;
  const aiAnimation* anim_ = nullptr;
  double toFrames_ = 1.0;
  std::map<std::string, const aiNodeAnim*> channels_;
  std::map<std::string, const aiMeshMorphAnim*> morphChannels_;
  std::vector<ZQX_ObjectDesc> cameraObjects_, lightObjects_, meshObjects_, shapeObjects_;
  std::map<const aiNode*, aiMatrix3x3> bakes_;
  double lastTicks_ = 0.0;
  float scale_ = 1.0f;        // the whole model's scale
  Box box_;                   // the model over its animation, in model units
  View framing_;              // the added camera's view, in model units
  std::string framingAxis_;
  aiVector3D facing_;         // the sum of the model's normals at rest: where its faces face
  bool threeDsChecked_ = false, threeDs_ = false;
  std::vector<FileCamera> fileCameras_;
  bool hasCamera_ = false, framed_ = false;
  int activeParent_ = -1;     // the active camera's parent record and its position there
  ZQX_CVector activePosition_;
  int lightCount_ = 0;
};

}  // namespace

std::string ImportFailure(const aiScene* scene, const std::string& importerError) {
  // The importer marks such a scene incomplete (and may hand it a placeholder mesh).
  if (scene && (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
    return "the model holds no meshes, only " + std::to_string(scene->mNumCameras) + " cameras, " +
           std::to_string(scene->mNumLights) + " lights and empty nodes: there is nothing to draw";
  return "cannot read the model: " + (importerError.empty() ? std::string("the importer gives no reason") : importerError);
}

void ConvertScene(const aiScene& in, const Options& options, const ModelFacts& facts, Compiled& out) {
  Converter(in, options, facts, out).Run();
}

}  // namespace scenec
