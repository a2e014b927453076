// Model -> scene description: the mapping of Assimp's scene onto the engine's materials,
// objects and keyframer tree (see scene_compiler.h).
//
// Coordinates: Assimp's scenes are right-handed with column vectors; the engine is left-handed
// with row vectors. Every position, direction and matrix is mirrored in z (p -> (x, y, -z),
// M -> S M S with S = diag(1, 1, -1)), faces are wound the other way, and matrices are written
// transposed. A rotation quaternion (w, x, y, z) mirrors to (w, -x, -y, z); the engine's
// quaternion matrix applied to row vectors turns by the conjugate, so the engine key holds
// (w, x, y, -z). The --scale factor multiplies every translation and vertex position.
#include "tools/scene_compiler/convert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <map>
#include <set>
#include <sstream>

#include <assimp/scene.h>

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

float Dot(const ZQX_CVector& a, const ZQX_CVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

ZQX_CVector Cross(const ZQX_CVector& a, const ZQX_CVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
ZQX_CVector Normalised(const ZQX_CVector& v) {
  const float l = v.Length();
  return l > 0.0f ? (1.0f / l) * v : v;
}

// An Assimp matrix as an engine matrix: mirrored, translation scaled, transposed.
ZQX_CMatrix EngineMatrix(const aiMatrix4x4& a, float scale) {
  aiMatrix4x4 m = a;
  m.a3 = -m.a3, m.b3 = -m.b3, m.c1 = -m.c1, m.c2 = -m.c2, m.d3 = -m.d3, m.c4 = -m.c4;
  m.a4 *= scale, m.b4 *= scale, m.c4 *= scale;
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

class Converter {
 public:
  Converter(const aiScene& in, const Options& options, const ModelFacts& facts, Compiled& out)
      : in_(in), options_(options), facts_(facts), out_(out), scene_(out.scene) {}

  void Run() {
    PickAnimation();
    Materials();
    Node(in_.mRootNode, -1);
    Cameras();
    Lights();
    Meshes();
    if (!hasCamera_) DefaultCamera();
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
    const double frames = std::ceil(last * toFrames_ - 1e-6);
    scene_.frameCount = uint32_t(std::clamp(frames, 0.0, 4e9));
    if (frames > kMaxResampledFrames)
      Note("the animation is longer than 100000 frames: its keys are kept at the model's times only");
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

  // The node's record (a free node: it carries the transform and animation and drives nothing;
  // the node's objects hang below it), then its children's.
  void Node(const aiNode* node, int parent) {
    const std::string name = node->mName.C_Str();
    ZQX_KeyframerDesc r;
    r.kind = ZQX_NODE_FREE;
    r.name = name.empty() ? "node" : name;
    NodeTracks(node, r);
    const int index = AddRecord(std::move(r), parent);
    records_[node] = index;
    for (unsigned c = 0; c < node->mNumChildren; ++c) Node(node->mChildren[c], index);
  }

  void NodeTracks(const aiNode* node, ZQX_KeyframerDesc& r) {
    aiVector3D scaling, position;
    aiQuaternion rotation;
    node->mTransformation.Decompose(scaling, rotation, position);
    // A transform that is not translation, rotation and scale (a shear) cannot be rebuilt.
    const aiMatrix4x4 rebuilt(scaling, rotation, position);
    float error = 0.0f;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) error = std::max(error, std::fabs(rebuilt[i][j] - node->mTransformation[i][j]));
    if (error > 1e-3f * std::max(1.0f, position.Length()))
      Note("node \"" + std::string(node->mName.C_Str()) + "\": its sheared transform is not carried over exactly");

    auto channel = channels_.find(node->mName.C_Str());
    const aiNodeAnim* ch = channel == channels_.end() ? nullptr : channel->second;
    const float scale = options_.scale;
    if (ch && ch->mNumPositionKeys) {
      for (float f : KeyFrames(ch->mPositionKeys, ch->mNumPositionKeys, toFrames_))
        r.position.push_back(VKey(f, Mirror(Sample<aiVectorKey, aiVector3D>(ch->mPositionKeys, ch->mNumPositionKeys,
                                                                             f / toFrames_, Lerp),
                                            scale)));
    } else {
      r.position = {VKey(0, Mirror(position, scale))};
    }
    std::vector<std::pair<float, ZQX_CQuaternion>> rotations;
    if (ch && ch->mNumRotationKeys) {
      for (float f : KeyFrames(ch->mRotationKeys, ch->mNumRotationKeys, toFrames_))
        rotations.push_back({f, EngineRotation(Sample<aiQuatKey, aiQuaternion>(ch->mRotationKeys, ch->mNumRotationKeys,
                                                                              f / toFrames_, Slerp))});
    } else {
      rotations.push_back({0.0f, EngineRotation(rotation)});
    }
    r.quaternionRotation = RotationKeys(rotations);
    if (ch && ch->mNumScalingKeys) {
      for (float f : KeyFrames(ch->mScalingKeys, ch->mNumScalingKeys, toFrames_)) {
        const aiVector3D s = Sample<aiVectorKey, aiVector3D>(ch->mScalingKeys, ch->mNumScalingKeys, f / toFrames_, Lerp);
        r.scale.push_back(VKey(f, ZQX_CVector(s.x, s.y, s.z)));
      }
    } else {
      r.scale = {VKey(0, ZQX_CVector(scaling.x, scaling.y, scaling.z))};
    }
  }

  int RecordOf(const std::string& nodeName) {
    const aiNode* node = in_.mRootNode->FindNode(nodeName.c_str());
    auto found = records_.find(node);
    return found == records_.end() ? -1 : found->second;
  }

  // World matrix of a node at rest (engine coordinates), for framing the model.
  ZQX_CMatrix RestWorld(const aiNode* node) {
    aiMatrix4x4 world = node->mTransformation;
    for (const aiNode* p = node->mParent; p; p = p->mParent) world = p->mTransformation * world;
    return EngineMatrix(world, options_.scale);
  }

  // ---- Cameras and lights --------------------------------------------------------------------

  void Cameras() {
    for (unsigned i = 0; i < in_.mNumCameras; ++i) {
      const aiCamera* cam = in_.mCameras[i];
      const int parent = RecordOf(cam->mName.C_Str());
      if (parent < 0) {
        Note("camera \"" + std::string(cam->mName.C_Str()) + "\" has no node and is left out");
        continue;
      }
      ZQX_ObjectDesc o;
      o.name = Unique(objectNames_, cam->mName.C_Str(), "camera");
      o.type = ZQX_OBJECT_CAMERA;
      o.fov = VerticalFov(*cam);
      // The camera's frame in its node: looking along its look-at direction, its up vector
      // made square to it.
      const ZQX_CVector f = Normalised(Mirror(cam->mLookAt));
      ZQX_CVector u = Mirror(cam->mUp);
      u = Normalised(u - Dot(u, f) * f);
      const ZQX_CVector r = Cross(u, f);
      const ZQX_CVector position = facts_.cameraAtNodeOrigin ? ZQX_CVector() : Mirror(cam->mPosition, options_.scale);
      AddRecord(FixedRecord(ZQX_NODE_CAMERA, o.name, o.name, position, FromRows(r, u, f)), parent);
      if (hasCamera_) Note("camera \"" + o.name + "\": only the first camera is used");
      hasCamera_ = true;
      cameraObjects_.push_back(std::move(o));
    }
  }

  // The vertical field of view in degrees, from the horizontal angle the format's importer
  // gives (see ModelFacts) and the camera's aspect (width / height).
  float VerticalFov(const aiCamera& cam) const {
    const float aspect = cam.mAspect > 0.0f ? cam.mAspect : 4.0f / 3.0f;
    const float vertical = facts_.fovIsVerticalTimesAspect
                               ? cam.mHorizontalFOV / aspect
                               : 2.0f * std::atan(std::tan(cam.mHorizontalFOV * 0.5f) / aspect);
    return vertical * 180.0f / kPi;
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
      AddRecord(FixedRecord(ZQX_NODE_PLAIN, o.name, o.name, Mirror(light->mPosition, options_.scale)), parent);
      lightObjects_.push_back(std::move(o));
      ++lightCount_;
    }
  }

  // Bounding box of every mesh vertex at rest, in engine coordinates.
  void Bounds(const aiNode* node, ZQX_CVector& lo, ZQX_CVector& hi, bool& any) {
    if (node->mNumMeshes > 0) {
      const ZQX_CMatrix world = RestWorld(node);
      for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh* mesh = in_.mMeshes[node->mMeshes[i]];
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
          const ZQX_CVector w = Mirror(mesh->mVertices[v], options_.scale).Transform(world);
          if (!any) lo = hi = w;
          lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
          hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
          any = true;
        }
      }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) Bounds(node->mChildren[c], lo, hi, any);
  }

  // A camera in front of the model, looking along +z, far enough back that the sphere around its
  // bounding box fills the height of the view.
  void DefaultCamera() {
    ZQX_CVector lo, hi;
    bool any = false;
    Bounds(in_.mRootNode, lo, hi, any);
    const ZQX_CVector centre = 0.5f * (lo + hi);
    const float radius = std::max(0.5f * (hi - lo).Length(), 1e-3f);
    const float distance = radius / std::sin(kDefaultFov * 0.5f * kPi / 180.0f);
    defaultEye_ = ZQX_CVector(centre.x, centre.y, centre.z - distance);
    ZQX_ObjectDesc o;
    o.name = Unique(objectNames_, "camera", "camera");
    o.type = ZQX_OBJECT_CAMERA;
    o.fov = kDefaultFov;
    AddRecord(FixedRecord(ZQX_NODE_CAMERA, o.name, o.name, defaultEye_), -1);
    cameraObjects_.push_back(std::move(o));
    hasCamera_ = true;
    Note("no camera: added one in front of the model, looking along +z");
    if (distance - radius < kShowNearPlane) {
      std::ostringstream s;
      s << "the model is small for the show's near plane (" << kShowNearPlane << " units); try --scale "
        << std::ceil(2.0f * kShowNearPlane / radius);
      Note(s.str());
    }
    if (distance + radius > kLightRange) Note("the model is larger than the lights' range (500 units); try a smaller --scale");
  }

  void DefaultLight() {
    ZQX_ObjectDesc o;
    o.name = Unique(objectNames_, "light", "light");
    o.type = ZQX_OBJECT_LIGHT;
    // At the added camera, or at the first camera's node.
    ZQX_CVector eye = defaultEye_;
    int parent = -1;
    if (in_.mNumCameras > 0 && RecordOf(in_.mCameras[0]->mName.C_Str()) >= 0) {
      parent = RecordOf(in_.mCameras[0]->mName.C_Str());
      eye = facts_.cameraAtNodeOrigin ? ZQX_CVector() : Mirror(in_.mCameras[0]->mPosition, options_.scale);
    }
    AddRecord(FixedRecord(ZQX_NODE_PLAIN, o.name, o.name, eye), parent);
    lightObjects_.push_back(std::move(o));
    ++lightCount_;
    Note("no lights: added a white point light at the camera");
  }

  // ---- Meshes --------------------------------------------------------------------------------

  void Meshes() { MeshesOf(in_.mRootNode); }

  void MeshesOf(const aiNode* node) {
    const int record = records_[node];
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
        Morph(*mesh, record, morphChannels_[node->mName.C_Str()]);
      else
        plain.push_back(mesh);
    }
    std::stable_sort(plain.begin(), plain.end(),
                     [](const aiMesh* a, const aiMesh* b) { return a->mMaterialIndex < b->mMaterialIndex; });
    if (!plain.empty()) {
      MeshBuild build(*this, node->mName.C_Str(), record, ZQX_OBJECT_SEGMENTED_MESH);
      for (const aiMesh* mesh : plain) build.Add(*mesh, nullptr);
      build.Finish();
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) MeshesOf(node->mChildren[c]);
  }

  // Engine meshes filled face by face; a new one starts when the next face would take the
  // vertex count past 16-bit indices. Each is driven by a record below the node's.
  class MeshBuild {
   public:
    MeshBuild(Converter& c, std::string name, int parent, uint32_t type, uint32_t boneCount = 0)
        : c_(c), name_(std::move(name)), parent_(parent), type_(type), boneCount_(boneCount) {}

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
        // Mirroring turns the winding: corners 0, 2, 1.
        for (int k : {0, 2, 1}) m.indices.push_back(uint16_t(Vertex(mesh, face.mIndices[k], weights, positions)));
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
      const float scale = c_.options_.scale;
      const ZQX_CVector p = Mirror(positions ? (*positions)[v] : mesh.mVertices[v], scale);
      const ZQX_CVector n = mesh.mNormals ? Mirror(mesh.mNormals[v]) : ZQX_CVector();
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

    MeshBuild build(*this, name, record, ZQX_OBJECT_SKIN, mesh.mNumBones);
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
        r.boneMatrix = EngineMatrix(bone->mOffsetMatrix, options_.scale);
        AddRecord(std::move(r), boneRecord);
      }
    }
  }

  // A mesh with an animated morph: one morphing mesh and a hidden shape mesh per distinct set
  // of target weights in the animation, each the base plus the weighted target offsets, so the
  // engine's tween between two shapes is the model's blend of weights.
  void Morph(const aiMesh& mesh, int record, const aiMeshMorphAnim* channel) {
    const std::string name = mesh.mName.C_Str();
    if (mesh.mNumVertices > kMaxMeshVertices || channel->mNumKeys == 0) {
      Note("mesh \"" + name + "\": its morph is not carried over (too many vertices or no keys)");
      MeshBuild build(*this, name, record, ZQX_OBJECT_SEGMENTED_MESH);
      build.Add(mesh, nullptr);
      build.Finish();
      return;
    }
    MeshBuild base(*this, name, record, ZQX_OBJECT_SEGMENTED_MESH);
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
        MeshBuild shape(*this, name + "_shape", -1, ZQX_OBJECT_SEGMENTED_MESH);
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
    Note("mesh \"" + name + "\": morph targets become a morph track, which plays where the scene allows morphing");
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
  bool hasCamera_ = false;
  int lightCount_ = 0;
  ZQX_CVector defaultEye_;
};

}  // namespace

void ConvertScene(const aiScene& in, const Options& options, const ModelFacts& facts, Compiled& out) {
  Converter(in, options, facts, out).Run();
}

}  // namespace scenec
