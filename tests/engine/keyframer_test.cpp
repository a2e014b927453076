// Keyframer tracks and tree: spline values, ease, quaternion turns, data envelopes and tree
// evaluation, against values worked out by hand; plus the mended cases (no keys, equal times).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/keyframer.h"
#include "engine/keyframer_build.h"
#include "engine/tracks.h"

namespace {

constexpr float kPi = 3.14159265f;

ZQX_VectorKey VKey(float time, float x, float y = 0, float z = 0) {
  ZQX_VectorKey k;
  k.time = time;
  k.value = ZQX_CVector(x, y, z);
  return k;
}

ZQX_QuaternionKey QKey(float time, ZQX_CVector axis, float angle) {
  ZQX_QuaternionKey k;
  k.time = time;
  k.axis = axis;
  k.angle = angle;
  return k;
}

// Angle about +z of a rotation quaternion built about the z axis.
float ZAngle(const ZQX_CQuaternion& q) { return 2.0f * std::atan2(q.z, q.w); }

TEST(EngineTracks, EaseCurve) {
  struct Case {
    float e1, e2, u, expected;
  } cases[] = {
      {0, 0, 0.3f, 0.3f},         // no ease: identity
      {0.0004f, 0, 0.3f, 0.3f},   // sum within 0.001: identity
      {0.5f, 0.5f, 0.25f, 0.125f},  // S = 1: 2u² below one half
      {0.5f, 0.5f, 0.5f, 0.5f},
      {0.5f, 0.5f, 0.75f, 0.875f},  // 1 - 2(1 - u)²
      {1, 1, 0.25f, 0.125f},      // a sum of 2 is normalised to 0.5 each
      {1, 1, 0.75f, 0.875f},
      {0.5f, 0, 0.25f, 1.0f / 12},  // K = 2/3: K / E1 × u²
      {0.5f, 0, 0.75f, 2.0f / 3},   // K (2u - E1)
      {0.5f, 0, 1.0f, 1.0f},      // no end ease: the curve ends at 1 (no division by E2 = 0)
      {0, 0.5f, 1.0f, 1.0f},
      {0, 0.5f, 0.0f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ZQX_Ease(c.e1, c.e2, c.u), c.expected, 1e-6f) << c.e1 << " " << c.e2 << " " << c.u;
}

TEST(EngineTracks, EvenKeysWithoutTensionGiveCatmullRomTangents) {
  ZQX_CPositionTrack track;
  track.keys = {VKey(0, 0), VKey(10, 10), VKey(20, 40), VKey(30, 90)};
  track.Prepare();
  // Half the difference of the neighbours.
  EXPECT_FLOAT_EQ(track.keys[1].outgoing.x, 20.0f);
  EXPECT_FLOAT_EQ(track.keys[1].incoming.x, 20.0f);
  EXPECT_FLOAT_EQ(track.keys[2].incoming.x, 40.0f);
  // Ends: the missing neighbour difference equals the present one.
  EXPECT_FLOAT_EQ(track.keys[0].outgoing.x, 10.0f);
  EXPECT_FLOAT_EQ(track.keys[3].incoming.x, 50.0f);
  // Mid-segment of 10..40: 0.5·10 + 0.5·40 + 0.125·20 - 0.125·40 = 22.5 (the Catmull-Rom value).
  EXPECT_FLOAT_EQ(track.GetValue(15).x, 22.5f);
  EXPECT_FLOAT_EQ(track.GetValue(10).x, 10.0f);
  // No extrapolation past the ends.
  EXPECT_FLOAT_EQ(track.GetValue(-5).x, 0.0f);
  EXPECT_FLOAT_EQ(track.GetValue(99).x, 90.0f);
  const ZQX_CMatrix m = track.GetMatrix(15);
  EXPECT_FLOAT_EQ(m(4, 1), 22.5f);
}

TEST(EngineTracks, TangentsWeighUnevenSpansAndTensionContinuityBias) {
  ZQX_CScaleTrack track;
  track.keys = {VKey(0, 0), VKey(10, 10), VKey(40, 40)};
  track.keys[2].T = 1.0f;  // full tension: no tangent
  track.Prepare();
  // Interior key: adjOut = 30/40, adjIn = 10/40; prev = 10, next = 30, so (prev + next) = 40.
  EXPECT_FLOAT_EQ(track.keys[1].outgoing.x, 30.0f);
  EXPECT_FLOAT_EQ(track.keys[1].incoming.x, 10.0f);
  EXPECT_FLOAT_EQ(track.keys[2].incoming.x, 0.0f);

  ZQX_CPositionTrack tcb;
  tcb.keys = {VKey(0, 0), VKey(10, 10), VKey(20, 40)};
  tcb.keys[1].C = 0.5f;
  tcb.keys[1].B = -0.5f;
  tcb.Prepare();
  // outgoing = 0.5 (1.5·0.5·10 + 0.5·1.5·30) = 15; incoming = 0.5 (0.5·0.5·10 + 1.5·1.5·30) = 35.
  EXPECT_FLOAT_EQ(tcb.keys[1].outgoing.x, 15.0f);
  EXPECT_FLOAT_EQ(tcb.keys[1].incoming.x, 35.0f);
}

TEST(EngineTracks, OneKeyHoldsAndNoKeysAreNeutral) {
  ZQX_CPositionTrack one;
  one.keys = {VKey(5, 1, 2, 3)};
  one.Prepare();
  for (float f : {-10.0f, 5.0f, 100.0f}) EXPECT_FLOAT_EQ(one.GetValue(f).y, 2.0f);

  ZQX_CPositionTrack position;
  ZQX_CScaleTrack scale;
  ZQX_CEulerRotTrack euler;
  ZQX_CQuaternionTrack quat;
  ZQX_CValueEnvelope value;
  ZQX_CDataEnvelope data;
  position.Prepare();
  scale.Prepare();
  quat.Prepare();
  value.Prepare();
  const ZQX_CMatrix id = ZQX_CMatrix::Identity();
  for (const ZQX_CTrack* t : std::initializer_list<const ZQX_CTrack*>{&position, &scale, &euler, &quat}) {
    const ZQX_CMatrix m = t->GetMatrix(3.0f);
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c) EXPECT_EQ(m(r, c), id(r, c));
  }
  EXPECT_EQ(position.GetValue(1).x, 0.0f);
  EXPECT_EQ(quat.GetRotation(1).w, 1.0f);
  EXPECT_EQ(value.GetValue(1), 0.0f);
  EXPECT_EQ(data.GetStart(1), 0u);
  EXPECT_EQ(data.GetNext(1), 0u);
  EXPECT_EQ(data.GetFactor(1), 0.0f);
}

TEST(EngineTracks, EqualKeyTimesStepWithoutDividingByZero) {
  ZQX_CPositionTrack track;
  track.keys = {VKey(0, 1), VKey(0, 2), VKey(10, 3), VKey(10, 4), VKey(20, 5)};
  track.Prepare();
  for (const ZQX_VectorKey& k : track.keys) {
    EXPECT_TRUE(std::isfinite(k.outgoing.x));
    EXPECT_TRUE(std::isfinite(k.incoming.x));
  }
  EXPECT_FLOAT_EQ(track.GetValue(0).x, 2.0f);   // the zero-length segment ends at its later key
  EXPECT_FLOAT_EQ(track.GetValue(10).x, 3.0f);  // the end of segment 0..10
  EXPECT_NEAR(track.GetValue(10.001f).x, 4.0f, 1e-3f);  // just after: the segment from the later key
  EXPECT_TRUE(std::isfinite(track.GetValue(std::nanf("")).x));

  ZQX_CQuaternionTrack quat;
  quat.keys = {QKey(3, ZQX_CVector(0, 0, 1), 0), QKey(3, ZQX_CVector(0, 0, 1), 1), QKey(3, ZQX_CVector(0, 0, 1), 1)};
  quat.Prepare();
  const ZQX_CQuaternion q = quat.GetRotation(3);
  EXPECT_TRUE(std::isfinite(q.w) && std::isfinite(q.z));
}

TEST(EngineTracks, QuaternionStepsAreRelativeAndNegativeAnglesFlipTheAxis) {
  ZQX_CQuaternionTrack track;
  track.keys = {QKey(0, ZQX_CVector(0, 0, 1), 0), QKey(10, ZQX_CVector(0, 0, 1), -kPi / 2),
                QKey(20, ZQX_CVector(0, 0, 1), kPi / 2)};
  track.Prepare();
  // -90° about +z is kept as +90° about -z.
  EXPECT_FLOAT_EQ(track.keys[1].angle, kPi / 2);
  EXPECT_FLOAT_EQ(track.keys[1].axis.z, -1.0f);
  EXPECT_EQ(track.keys[1].turns, 0);
  EXPECT_NEAR(ZAngle(track.keys[1].q), -kPi / 2, 1e-5f);
  // The third key turns back by +90° relative to the second: the identity again.
  EXPECT_NEAR(ZAngle(track.keys[2].q), 0.0f, 1e-5f);

  // Two keys, 0 and 90° about z, no tension: the controls equal the ends, Squad is Slerp, the
  // middle frame is 45°.
  ZQX_CQuaternionTrack simple;
  simple.keys = {QKey(0, ZQX_CVector(0, 0, 1), 0), QKey(10, ZQX_CVector(0, 0, 1), kPi / 2)};
  simple.Prepare();
  EXPECT_NEAR(ZAngle(simple.GetRotation(5)), kPi / 4, 1e-5f);
  EXPECT_NEAR(ZAngle(simple.GetRotation(10)), kPi / 2, 1e-5f);
  EXPECT_NEAR(ZAngle(simple.GetRotation(-3)), 0.0f, 1e-6f);
  const ZQX_CMatrix m = simple.GetMatrix(10);
  EXPECT_NEAR(m(1, 2), -1.0f, 1e-5f);
}

TEST(EngineTracks, QuaternionKeyOverAWholeTurnSpinsAtConstantSpeed) {
  ZQX_CQuaternionTrack track;
  track.keys = {QKey(0, ZQX_CVector(0, 0, 1), 0), QKey(10, ZQX_CVector(0, 0, 1), 7.0f)};
  track.Prepare();
  EXPECT_EQ(track.keys[1].turns, 1);
  EXPECT_NEAR(track.keys[1].angle, 7.0f - 2 * kPi, 1e-5f);  // ≈ 0.717
  // total = 7, d = π/7: frame 5 is u = 0.5, v = 0.5 in the constant part, angle π + 0.5 (7 - 2π) = 3.5.
  const ZQX_CQuaternion mid = track.GetRotation(5);
  EXPECT_NEAR(mid.w, std::cos(1.75f), 1e-5f);
  EXPECT_NEAR(mid.z, std::sin(1.75f), 1e-5f);
  // The first part ends on the half turn, where the constant part starts.
  const float d = kPi / 7.0f;
  const ZQX_CQuaternion before = track.GetRotation(10 * d - 1e-4f), after = track.GetRotation(10 * d + 1e-4f);
  EXPECT_NEAR(std::fabs(before.Dot(after)), 1.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(before.w), 0.0f, 1e-3f);  // a half turn: w = cos(π/2)
  // The key itself: the remainder 0.717 about z (up to the sign a quaternion may carry).
  const ZQX_CQuaternion end = track.GetRotation(10);
  EXPECT_NEAR(std::fabs(end.Dot(ZQX_CQuaternion::FromAxisAngle(ZQX_CVector(0, 0, 1), 7.0f))), 1.0f, 1e-5f);
  const ZQX_CQuaternion near_end = track.GetRotation(9.999f);
  EXPECT_NEAR(std::fabs(near_end.Dot(end)), 1.0f, 1e-3f);
}

TEST(EngineTracks, DataEnvelopeEndsAndFactor) {
  ZQX_CDataEnvelope env;
  env.keys = {{0, 0, 0, 0}, {10, 1, 0, 0}, {20, 0, 0, 0}};
  struct Case {
    float frame;
    uint32_t start, next;
    float factor;
  } cases[] = {
      {-5, 0, 0, 0.0f},  // before the first key: the first key decides, factor 0
      {0, 0, 1, 0.0f},   {5, 0, 1, 0.5f},
      {10, 0, 1, 1.0f},  // a key's own frame ends the segment into it
      {10.5f, 1, 0, 0.05f}, {20, 1, 0, 1.0f},
      {25, 0, 0, 1.0f},  // after the last key: the last key decides, factor 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env.GetStart(c.frame), c.start) << c.frame;
    EXPECT_EQ(env.GetNext(c.frame), c.next) << c.frame;
    EXPECT_NEAR(env.GetFactor(c.frame), c.factor, 1e-6f) << c.frame;
  }
  env.keys[1].E1 = 0.5f;
  env.keys[1].E2 = 0.5f;
  EXPECT_NEAR(env.GetFactor(12.5f), 0.125f, 1e-6f);  // eased by the segment's first key
  ZQX_CDataEnvelope one;
  one.keys = {{4, 7, 0, 0}};
  EXPECT_EQ(one.GetStart(9), 7u);
  EXPECT_EQ(one.GetNext(9), 7u);
  EXPECT_EQ(one.GetFactor(9), 0.0f);
}

TEST(EngineTracks, ValueEnvelopeInterpolates) {
  ZQX_CValueEnvelope fov;
  fov.keys.resize(3);
  const float times[] = {0, 10, 20}, values[] = {30, 60, 60};
  for (int i = 0; i < 3; ++i) fov.keys[i].time = times[i], fov.keys[i].value = values[i];
  fov.Prepare();
  // Tangents 30, 15, 0: mid first segment 0.5·30 + 0.5·60 + 0.125·30 - 0.125·15 = 46.875.
  EXPECT_FLOAT_EQ(fov.keys[1].outgoing, 15.0f);
  EXPECT_FLOAT_EQ(fov.GetValue(5), 46.875f);
  EXPECT_FLOAT_EQ(fov.GetValue(30), 60.0f);
}

// A scene object that records the updates the keyframer gives it.
class RecordingObject : public ZQX_CObject {
 public:
  RecordingObject() : ZQX_CObject(nullptr) {}
  int GetKind() const override { return 6; }
  void Draw() override {}
  void Update(ZQX_CKeyframer* keyframer) override {
    ++updates;
    frame = keyframer->currentFrame;
    world = keyframer->worldMatrix;
  }
  int updates = 0;
  float frame = 0;
  ZQX_CMatrix world;
};

std::unique_ptr<ZQX_CKeyframer> Node(ZQX_CObject* target, ZQX_CVector position) {
  auto node = std::make_unique<ZQX_CKeyframer>(nullptr);
  node->target = target;
  node->positionTrack = std::make_unique<ZQX_CPositionTrack>();
  node->positionTrack->keys = {VKey(0, position.x, position.y, position.z)};
  node->rotationTrack = std::make_unique<ZQX_CQuaternionTrack>();
  node->scaleTrack = std::make_unique<ZQX_CScaleTrack>();
  return node;
}

TEST(EngineKeyframer, TreeCombinesScaleRotationPositionAndParent) {
  RecordingObject root_obj, child_obj, sibling_obj;
  auto root = Node(&root_obj, ZQX_CVector(10, 0, 0));
  auto euler = std::make_unique<ZQX_CEulerRotTrack>();
  euler->keys = {VKey(0, 0, 0, kPi / 2)};  // 90° about z
  root->rotationTrack = std::move(euler);
  auto child = Node(&child_obj, ZQX_CVector(1, 0, 0));
  child->scaleTrack->keys = {VKey(0, 2, 2, 2)};
  root->firstChild = std::move(child);
  root->nextSibling = Node(&sibling_obj, ZQX_CVector(0, 0, 5));

  ZQX_CMatrixStack stack;
  stack.Push(ZQX_CMatrix::Identity());
  root->Evaluate(7.5f, stack);
  EXPECT_EQ(stack.Size(), 1u);
  EXPECT_EQ(root_obj.updates, 1);
  EXPECT_EQ(child_obj.frame, 7.5f);
  // The child's origin: (1, 0, 0) turned by 90° about z to (0, 1, 0), then moved by (10, 0, 0).
  const ZQX_CVector c = ZQX_CVector(0, 0, 0).Transform(child_obj.world);
  EXPECT_NEAR(c.x, 10.0f, 1e-5f);
  EXPECT_NEAR(c.y, 1.0f, 1e-5f);
  // Its scale of 2 applies before its parent's rotation: (1, 0, 0) -> (2, 0, 0) -> ... -> (10, 3).
  const ZQX_CVector p = ZQX_CVector(1, 0, 0).Transform(child_obj.world);
  EXPECT_NEAR(p.x, 10.0f, 1e-5f);
  EXPECT_NEAR(p.y, 3.0f, 1e-5f);
  // The sibling has the root's parent (identity), not the root.
  const ZQX_CVector s = ZQX_CVector(0, 0, 0).Transform(sibling_obj.world);
  EXPECT_NEAR(s.x, 0.0f, 1e-6f);
  EXPECT_NEAR(s.z, 5.0f, 1e-6f);
}

TEST(EngineKeyframer, MatrixStackAndLongSiblingRows) {
  ZQX_CMatrixStack stack;
  EXPECT_EQ(stack.Top()(1, 1), 0.0f);  // empty: zeros
  EXPECT_EQ(stack.Pop()(4, 4), 0.0f);
  stack.Push(ZQX_CMatrix::Translation(1, 2, 3));
  stack.Push(ZQX_CMatrix::Identity());
  EXPECT_EQ(stack.Pop()(4, 1), 0.0f);
  EXPECT_EQ(stack.Top()(4, 1), 1.0f);
  stack.Clear();
  EXPECT_EQ(stack.Size(), 0u);

  // A row of many siblings is evaluated and freed without deep recursion.
  RecordingObject obj;
  auto root = std::make_unique<ZQX_CKeyframer>(nullptr);
  ZQX_CKeyframer* last = root.get();
  for (int i = 0; i < 200000; ++i) {
    last->nextSibling = std::make_unique<ZQX_CKeyframer>(nullptr);
    last = last->nextSibling.get();
    last->target = &obj;
  }
  stack.Push(ZQX_CMatrix::Identity());
  root->Evaluate(1.0f, stack);
  EXPECT_EQ(obj.updates, 200000);
  root.reset();
}

TEST(EngineKeyframer, EulerAnglesTurnAboutZThenXThenY) {
  ZQX_CEulerRotTrack euler;
  euler.keys = {VKey(0, kPi / 2, kPi / 2, 0)};
  // (0, 1, 0) about X by 90° -> (0, 0, 1), then about Y by 90° -> (1, 0, 0).
  const ZQX_CVector p = ZQX_CVector(0, 1, 0).Transform(euler.GetMatrix(0));
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.y, 0.0f, 1e-6f);
  EXPECT_NEAR(p.z, 0.0f, 1e-6f);
  euler.keys = {VKey(0, kPi / 2, 0, kPi / 2)};
  // (1, 0, 0) about Z by 90° -> (0, 1, 0), then about X by 90° -> (0, 0, 1).
  const ZQX_CVector q = ZQX_CVector(1, 0, 0).Transform(euler.GetMatrix(0));
  EXPECT_NEAR(q.z, 1.0f, 1e-6f);
}

TEST(EngineKeyframer, TreeBuiltFromDescriptions) {
  std::vector<ZQX_KeyframerDesc> nodes(6);
  const char* names[] = {"root", "child", "child-sibling", "root-sibling", "stray", "stray-child"};
  for (int i = 0; i < 6; ++i) nodes[i].name = names[i];
  nodes[0].position = {VKey(0, 0, 0, 0), VKey(10, 10, 0, 0)};
  nodes[0].child = 1;
  nodes[0].sibling = 3;
  nodes[1].flags = ZQX_NODE_EULER;
  nodes[1].eulerRotation = {VKey(0, 0, 0, kPi / 2)};
  nodes[1].position = {VKey(0, 1, 0, 0)};
  nodes[1].sibling = 2;
  nodes[2].child = 0;  // backward: ignored
  nodes[3].quaternionRotation = {QKey(0, ZQX_CVector(0, 0, 1), -kPi / 2)};
  nodes[4].child = 5;  // nothing reaches 4 and 5

  std::vector<std::string> attached;
  RecordingObject objects[6];
  auto root = ZQX_BuildKeyframerTree(nullptr, nodes, [&](const ZQX_KeyframerDesc& d, ZQX_CKeyframer& node) {
    node.target = &objects[attached.size()];
    attached.push_back(d.name);
  });
  ASSERT_TRUE(root);
  EXPECT_EQ(attached, (std::vector<std::string>{"root", "child", "child-sibling", "root-sibling"}));
  // Every node has all three tracks.
  ASSERT_TRUE(root->firstChild && root->firstChild->nextSibling && root->nextSibling);
  EXPECT_TRUE(root->scaleTrack && root->rotationTrack && root->positionTrack);
  EXPECT_FALSE(root->firstChild->nextSibling->firstChild);

  ZQX_CMatrixStack stack;
  stack.Push(ZQX_CMatrix::Identity());
  root->Evaluate(5, stack);  // root at (5, 0, 0): the two keys, tangents 10, halfway
  const ZQX_CVector child = ZQX_CVector(1, 0, 0).Transform(objects[1].world);
  // The child's (1, 0, 0) turns to (0, 1, 0), moves by (1, 0, 0), then by the root's (5, 0, 0).
  EXPECT_NEAR(child.x, 6.0f, 1e-5f);
  EXPECT_NEAR(child.y, 1.0f, 1e-5f);
  // The root's sibling: the quaternion track's -90° about z (prepared as +90° about -z).
  const ZQX_CVector sib = ZQX_CVector(1, 0, 0).Transform(objects[3].world);
  EXPECT_NEAR(sib.x, 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(sib.y), 1.0f, 1e-5f);
  EXPECT_EQ(objects[2].updates, 1);
  EXPECT_FALSE(ZQX_BuildKeyframerTree(nullptr, {}, nullptr));

  const auto fov = ZQX_MakeValueEnvelope({ZQX_ValueKey{0, 30}, ZQX_ValueKey{10, 60}, ZQX_ValueKey{20, 60}});
  EXPECT_FLOAT_EQ(fov->keys[1].outgoing, 15.0f);  // prepared
  const auto visible = ZQX_MakeDataEnvelope(std::vector<ZQX_DataKey>{{0, 0}, {10, 1}});
  EXPECT_EQ(visible->GetNext(5), 1u);
}

}  // namespace
