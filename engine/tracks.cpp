// Kochanek-Bartels vector and value tracks, quaternion tracks with whole turns, data envelopes
// and the ease curve (see tracks.h).
#include "engine/tracks.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kMaxTurns = 1 << 24;  // far beyond any animation; keeps the turn count an int

// Time weights of key i's outgoing and incoming tangents: the share of the neighbouring spans,
// 0.5 at both ends (and wherever the neighbours do not span a positive time).
template <class Key>
void TangentWeights(const std::vector<Key>& keys, size_t i, float& adj_out, float& adj_in) {
  adj_out = adj_in = 0.5f;
  if (i == 0 || i + 1 >= keys.size()) return;
  const float span = keys[i + 1].time - keys[i - 1].time;
  if (!(span > 0.0f)) return;
  adj_out = (keys[i + 1].time - keys[i].time) / span;
  adj_in = (keys[i].time - keys[i - 1].time) / span;
}

// Kochanek-Bartels tangents of vector and value keys (V is ZQX_CVector or float).
template <class Key, class V>
void PrepareSpline(std::vector<Key>& keys) {
  const size_t n = keys.size();
  if (n < 2) return;
  for (size_t i = 0; i < n; ++i) {
    Key& key = keys[i];
    V next = i + 1 < n ? keys[i + 1].value - key.value : key.value - keys[i - 1].value;
    V prev = i > 0 ? key.value - keys[i - 1].value : next;
    float adj_out, adj_in;
    TangentWeights(keys, i, adj_out, adj_in);
    const float t = 1.0f - key.T;
    key.outgoing = adj_out * ((t * (1.0f + key.C) * (1.0f + key.B)) * prev + (t * (1.0f - key.C) * (1.0f - key.B)) * next);
    key.incoming = adj_in * ((t * (1.0f - key.C) * (1.0f + key.B)) * prev + (t * (1.0f + key.C) * (1.0f - key.B)) * next);
  }
}

// Hermite interpolation of segment (k, k + 1) at eased position.
template <class Key, class V>
V InterpolateSpline(const std::vector<Key>& keys, const ZQX_Segment& s, V none) {
  switch (s.place) {
    case ZQX_Segment::kNoKeys: return none;
    case ZQX_Segment::kFirst: return keys.front().value;
    case ZQX_Segment::kLast: return keys.back().value;
    case ZQX_Segment::kInside: break;
  }
  const Key& a = keys[s.k];
  const Key& b = keys[s.k + 1];
  const float u = ZQX_Ease(a.E1, a.E2, s.u);
  const float u2 = u * u, u3 = u2 * u;
  const float h1 = 2.0f * u3 - 3.0f * u2 + 1.0f;
  const float h2 = 3.0f * u2 - 2.0f * u3;
  const float h3 = u3 - 2.0f * u2 + u;
  const float h4 = u3 - u2;
  return h1 * a.value + h2 * b.value + h3 * a.outgoing + h4 * b.incoming;
}

// Half-angle of a quaternion key's step, as its tangent uses it.
float HalfStep(const ZQX_QuaternionKey& key) {
  if (key.turns != 0) return kPi * 0.5f;
  float h = key.angle * 0.5f;
  if (h > kPi * 0.5f) h -= kPi * 0.5f;
  return h;
}

// Whole turns in a non-negative angle (0 for an angle that is not a finite number).
int32_t WholeTurns(float angle) {
  const float turns = std::floor(angle / kTwoPi);
  if (!(turns >= 0.0f)) return 0;
  if (turns >= static_cast<float>(kMaxTurns)) return kMaxTurns;
  return static_cast<int32_t>(turns);
}

}  // namespace

float ZQX_Ease(float E1, float E2, float u) {
  const float sum = E1 + E2;
  if (std::fabs(sum) <= 0.001f) return u;
  if (sum > 1.0f) {
    E1 /= sum;
    E2 /= sum;
  }
  const float k = 1.0f / (2.0f - E1 - E2);
  if (u < E1) return k / E1 * u * u;
  if (u < 1.0f - E2) return k * (2.0f * u - E1);
  // Without an end ease this branch is reached only at u = 1, where the curve ends at 1.
  if (E2 == 0.0f) return 1.0f;
  return 1.0f - k / E2 * (1.0f - u) * (1.0f - u);
}

// --- vector tracks -----------------------------------------------------------------------------

void ZQX_CVectorTrack::Prepare() { PrepareSpline<ZQX_VectorKey, ZQX_CVector>(keys); }

ZQX_CVector ZQX_CVectorTrack::GetValue(float frame) const {
  return InterpolateSpline(keys, ZQX_FindSegment(std::span<const ZQX_VectorKey>(keys), frame), ZQX_CVector());
}

ZQX_CMatrix ZQX_CPositionTrack::GetMatrix(float frame) const {
  if (keys.empty()) return ZQX_CMatrix::Identity();
  const ZQX_CVector v = GetValue(frame);
  return ZQX_CMatrix::Translation(v.x, v.y, v.z);
}

ZQX_CMatrix ZQX_CScaleTrack::GetMatrix(float frame) const {
  if (keys.empty()) return ZQX_CMatrix::Identity();
  const ZQX_CVector v = GetValue(frame);
  return ZQX_CMatrix::Scaling(v.x, v.y, v.z);
}

ZQX_CMatrix ZQX_CEulerRotTrack::GetMatrix(float frame) const {
  if (keys.empty()) return ZQX_CMatrix::Identity();
  const ZQX_CVector v = GetValue(frame);
  return ZQX_CMatrix::RotationZ(v.z) * ZQX_CMatrix::RotationX(v.x) * ZQX_CMatrix::RotationY(v.y);
}

// --- quaternion track --------------------------------------------------------------------------

void ZQX_CQuaternionTrack::Prepare() {
  const size_t n = keys.size();
  if (n == 0) return;
  keys[0].q = ZQX_CQuaternion::FromAxisAngle(keys[0].axis, keys[0].angle);
  keys[0].turns = 0;
  // A negative angle about an axis is the positive angle about the opposite axis.
  for (ZQX_QuaternionKey& key : keys) {
    if (key.angle < 0.0f) {
      key.angle = -key.angle;
      key.axis = -key.axis;
    }
  }
  if (n < 2) return;
  // Each later key turns relative to the previous one; whole turns are counted apart.
  for (size_t i = 1; i < n; ++i) {
    ZQX_QuaternionKey& key = keys[i];
    key.turns = WholeTurns(key.angle);
    key.angle = std::fmod(key.angle, kTwoPi);
    key.q = keys[i - 1].q * ZQX_CQuaternion::FromAxisAngle(key.axis, key.angle);
  }
  for (size_t k = 0; k < n; ++k) {
    ZQX_QuaternionKey& key = keys[k];
    // Logarithms of the step out of this key (L+) and of the step into it (L-).
    ZQX_CVector log_next, log_prev;
    if (k + 1 < n) log_next = HalfStep(keys[k + 1]) * keys[k + 1].axis;
    if (k > 0) log_prev = HalfStep(key) * key.axis;
    if (k + 1 >= n) log_next = log_prev;
    if (k == 0) log_prev = log_next;
    float adj_out, adj_in;
    TangentWeights(keys, k, adj_out, adj_in);
    const float t = 1.0f - key.T;
    const ZQX_CVector dd = adj_out * ((t * (1.0f + key.C) * (1.0f + key.B)) * log_prev +
                                      (t * (1.0f - key.C) * (1.0f - key.B)) * log_next);
    const ZQX_CVector ds = adj_in * ((t * (1.0f - key.C) * (1.0f + key.B)) * log_prev +
                                     (t * (1.0f + key.C) * (1.0f - key.B)) * log_next);
    key.a = key.q * ZQX_CQuaternion::Exp(0.5f * (dd - log_next));
    key.b = key.q * ZQX_CQuaternion::Exp(0.5f * (log_prev - ds));
  }
}

ZQX_CQuaternion ZQX_CQuaternionTrack::GetRotation(float frame) const {
  const ZQX_Segment s = ZQX_FindSegment(std::span<const ZQX_QuaternionKey>(keys), frame);
  switch (s.place) {
    case ZQX_Segment::kNoKeys: return ZQX_CQuaternion();
    case ZQX_Segment::kFirst: return keys.front().q;
    case ZQX_Segment::kLast: return keys.back().q;
    case ZQX_Segment::kInside: break;
  }
  const ZQX_QuaternionKey& from = keys[s.k];
  const ZQX_QuaternionKey& to = keys[s.k + 1];
  const float u = ZQX_Ease(from.E1, from.E2, s.u);
  if (to.turns == 0) return ZQX_CQuaternion::Squad(u, from.q, from.a, to.b, to.q);

  // A step of more than a turn: half a turn eased in, the whole turns at constant speed, half a
  // turn eased out into the key.
  const float total = static_cast<float>(to.turns) * kTwoPi + to.angle;
  const float d = kPi / total;
  const float e = 1.0f - d;
  if (u < d) {
    const float l = u / d;
    const ZQX_CQuaternion half = from.q * ZQX_CQuaternion::FromAxisAngle(to.axis, kPi);
    return ZQX_CQuaternion::Slerp(2.0f * l * (1.0f - l), ZQX_CQuaternion::Slerp(l, from.q, half),
                                  ZQX_CQuaternion::Slerp(l, from.a, half));
  }
  if (u <= e) {
    const float v = e > d ? (u - d) / (e - d) : 0.0f;
    const float angle = std::fmod(kPi + v * (total - kTwoPi), kTwoPi);
    return from.q * ZQX_CQuaternion::FromAxisAngle(to.axis, angle);
  }
  const float l = (u - e) / d;
  ZQX_CQuaternion half = from.q * ZQX_CQuaternion::FromAxisAngle(to.axis, total - kPi);
  if (to.turns % 2 != 0) half = -half;
  return ZQX_CQuaternion::Slerp(2.0f * l * (1.0f - l), ZQX_CQuaternion::Slerp(l, half, to.q),
                                ZQX_CQuaternion::Slerp(l, half, to.b));
}

ZQX_CMatrix ZQX_CQuaternionTrack::GetMatrix(float frame) const {
  if (keys.empty()) return ZQX_CMatrix::Identity();
  return GetRotation(frame).ToMatrix();
}

// --- envelopes ---------------------------------------------------------------------------------

void ZQX_CValueEnvelope::Prepare() { PrepareSpline<ZQX_ValueKey, float>(keys); }

float ZQX_CValueEnvelope::GetValue(float frame) const {
  return InterpolateSpline(keys, ZQX_FindSegment(std::span<const ZQX_ValueKey>(keys), frame), 0.0f);
}
