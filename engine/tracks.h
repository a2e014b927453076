// Keyframed tracks and envelopes: vector tracks (position, scale, Euler rotation) and value
// envelopes interpolated by Kochanek-Bartels splines, quaternion rotation tracks with whole-turn
// counts (Squad), and data envelopes (a datum per key: a visibility flag or a morph shape). Every segment
// is eased by its first key's ease values. Tangents are computed once by Prepare after loading.
// A track without keys yields a neutral value (no movement); keys with equal times never divide
// by zero. Depends on math_types.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/math_types.h"

// Vector key: time; value; outgoing and incoming tangents; tension, bias, continuity; end ease E2,
// start ease E1 (this order).
struct ZQX_VectorKey {
  float time = 0.0f;
  ZQX_CVector value, outgoing, incoming;
  float T = 0.0f, B = 0.0f, C = 0.0f, E2 = 0.0f, E1 = 0.0f;
};

// Quaternion key. From the file: time, axis, angle (radians, relative to the previous key), T, B,
// C, E2, E1. Prepare computes the absolute rotation q, the control quaternions a (outgoing) and
// b (incoming) and the whole turns N. The two eases stand in the opposite order to a vector key's.
struct ZQX_QuaternionKey {
  float time = 0.0f;
  ZQX_CQuaternion q, a, b;
  ZQX_CVector axis;
  float angle = 0.0f;
  int32_t turns = 0;
  float T = 0.0f, B = 0.0f, C = 0.0f, E1 = 0.0f, E2 = 0.0f;
};

// Value key of a one-dimensional envelope (field of view, roll).
struct ZQX_ValueKey {
  float time = 0.0f, value = 0.0f, outgoing = 0.0f, incoming = 0.0f;
  float T = 0.0f, B = 0.0f, C = 0.0f, E2 = 0.0f, E1 = 0.0f;
};

// Data key: a datum per key, stepped rather than interpolated; time, datum, end ease E2, start ease E1.
template <class Datum>
struct ZQX_TDataKey {
  float time = 0.0f;
  Datum datum{};
  float E2 = 0.0f, E1 = 0.0f;
};
// A visibility key: a non-zero datum hides the mesh.
using ZQX_DataKey = ZQX_TDataKey<uint32_t>;
// A morph key: the mesh whose shape the key holds (null: none).
class ZQX_CMesh;
using ZQX_MorphKey = ZQX_TDataKey<const ZQX_CMesh*>;

// The ease curve applied to the position u (0..1) inside a segment.
float ZQX_Ease(float E1, float E2, float u);

// Where a frame falls among keys sorted by time: before or at a single key (first), after the last
// key (last), inside segment (k, k + 1) at position u in 0..1, or no keys at all.
struct ZQX_Segment {
  enum Place { kNoKeys, kFirst, kInside, kLast };
  Place place = kNoKeys;
  size_t k = 0;
  float u = 0.0f;
};
template <class Key>
ZQX_Segment ZQX_FindSegment(std::span<const Key> keys, float frame);

class ZQX_CBaseTrack {
 public:
  virtual ~ZQX_CBaseTrack() = default;
};

// A track that gives a transform matrix: vector tracks and the quaternion track.
class ZQX_CTrack : public ZQX_CBaseTrack {
 public:
  // The track's transform at the frame; the identity when the track has no keys.
  virtual ZQX_CMatrix GetMatrix(float frame) const = 0;
  // Computes the tangents once after the keys are loaded.
  virtual void Prepare() = 0;
};

class ZQX_CVectorTrack : public ZQX_CTrack {
 public:
  void Prepare() override;
  // Interpolated value at the frame; (0, 0, 0) without keys.
  ZQX_CVector GetValue(float frame) const;
  uint32_t KeyCount() const { return static_cast<uint32_t>(keys.size()); }

  std::vector<ZQX_VectorKey> keys;
};

class ZQX_CPositionTrack : public ZQX_CVectorTrack {
 public:
  ZQX_CMatrix GetMatrix(float frame) const override;  // translation by the value
};

class ZQX_CScaleTrack : public ZQX_CVectorTrack {
 public:
  ZQX_CMatrix GetMatrix(float frame) const override;  // per-axis scale by the value
};

class ZQX_CEulerRotTrack : public ZQX_CVectorTrack {
 public:
  // Rotation about Z by z, then about X by x, then about Y by y (radians).
  ZQX_CMatrix GetMatrix(float frame) const override;
};

class ZQX_CQuaternionTrack : public ZQX_CTrack {
 public:
  ZQX_CMatrix GetMatrix(float frame) const override;
  void Prepare() override;
  // Interpolated absolute rotation at the frame; the identity without keys.
  ZQX_CQuaternion GetRotation(float frame) const;
  uint32_t KeyCount() const { return static_cast<uint32_t>(keys.size()); }

  std::vector<ZQX_QuaternionKey> keys;
};

class ZQX_CValueEnvelope : public ZQX_CBaseTrack {
 public:
  // Computes the tangents; the loader calls it as soon as the keys are read.
  void Prepare();
  // Interpolated value at the frame; 0 without keys.
  float GetValue(float frame) const;
  uint32_t KeyCount() const { return static_cast<uint32_t>(keys.size()); }

  std::vector<ZQX_ValueKey> keys;
};

// An envelope of data keys: the data of the segment around a frame and the eased position in it.
template <class Datum>
class ZQX_TDataEnvelope : public ZQX_CBaseTrack {
 public:
  // Datum of the segment's first key (the first key's before the first key, the last key's after
  // the last); the empty datum without keys.
  Datum GetStart(float frame) const { return DatumAt(frame, 0); }
  // Datum of the segment's second key (same rules at the ends); the empty datum without keys.
  Datum GetNext(float frame) const { return DatumAt(frame, 1); }
  // Eased position inside the segment: 0 before the first key or with at most one key, 1 after
  // the last key.
  float GetFactor(float frame) const;
  uint32_t KeyCount() const { return static_cast<uint32_t>(keys.size()); }

  std::vector<ZQX_TDataKey<Datum>> keys;

 private:
  Datum DatumAt(float frame, size_t step) const;
};
// Visibility of a mesh over time.
using ZQX_CDataEnvelope = ZQX_TDataEnvelope<uint32_t>;
// The morph shapes of a mesh over time.
using ZQX_CMorphTrack = ZQX_TDataEnvelope<const ZQX_CMesh*>;

// The segment search: linear, four keys per step while at least four remain. A segment of zero
// length (equal key times) gives u = 1, so the value steps to the later key.
template <class Key>
ZQX_Segment ZQX_FindSegment(std::span<const Key> keys, float frame) {
  ZQX_Segment s;
  const size_t n = keys.size();
  if (n == 0) return s;
  if (n == 1 || frame < keys[0].time) {
    s.place = ZQX_Segment::kFirst;
    return s;
  }
  if (frame > keys[n - 1].time) {
    s.place = ZQX_Segment::kLast;
    s.k = n - 1;
    return s;
  }
  size_t k = 0;
  while (k + 4 < n && frame > keys[k + 1].time && frame > keys[k + 2].time && frame > keys[k + 3].time &&
         frame > keys[k + 4].time)
    k += 4;
  while (k + 1 < n && !(frame <= keys[k + 1].time)) ++k;
  if (k + 1 >= n) {  // not ordered against any key (a frame that is not a number)
    s.place = ZQX_Segment::kLast;
    s.k = n - 1;
    return s;
  }
  const float span = keys[k + 1].time - keys[k].time;
  float u = span > 0.0f ? (frame - keys[k].time) / span : 1.0f;
  if (!(u >= 0.0f)) u = 0.0f;
  if (u > 1.0f) u = 1.0f;
  s.place = ZQX_Segment::kInside;
  s.k = k;
  s.u = u;
  return s;
}

template <class Datum>
Datum ZQX_TDataEnvelope<Datum>::DatumAt(float frame, size_t step) const {
  const ZQX_Segment s = ZQX_FindSegment(std::span<const ZQX_TDataKey<Datum>>(keys), frame);
  switch (s.place) {
    case ZQX_Segment::kNoKeys: return Datum{};
    case ZQX_Segment::kFirst: return keys.front().datum;
    case ZQX_Segment::kLast: return keys.back().datum;
    case ZQX_Segment::kInside: break;
  }
  return keys[s.k + step].datum;
}

template <class Datum>
float ZQX_TDataEnvelope<Datum>::GetFactor(float frame) const {
  const ZQX_Segment s = ZQX_FindSegment(std::span<const ZQX_TDataKey<Datum>>(keys), frame);
  switch (s.place) {
    case ZQX_Segment::kNoKeys:
    case ZQX_Segment::kFirst: return 0.0f;
    case ZQX_Segment::kLast: return 1.0f;
    case ZQX_Segment::kInside: break;
  }
  return ZQX_Ease(keys[s.k].E1, keys[s.k].E2, s.u);
}
