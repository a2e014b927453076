// The keyframer tree: each node evaluates its scale, rotation and position tracks at a frame,
// combines them with its parent's matrix into its world matrix, hands that to the object it
// drives, then evaluates its children (with its matrix pushed) and its following siblings.
// Also the matrix stack the evaluation passes parent matrices on. Depends on tracks and object.
#pragma once
#include <memory>
#include <vector>

#include "engine/math_types.h"
#include "engine/object.h"
#include "engine/tracks.h"

// A stack of matrices; the newest is on top.
class ZQX_CMatrixStack {
 public:
  void Push(const ZQX_CMatrix& m) { stack_.push_back(m); }
  // A copy of the newest matrix; a matrix of zeros when the stack is empty.
  ZQX_CMatrix Top() const { return stack_.empty() ? ZQX_CMatrix() : stack_.back(); }
  // Removes and returns the newest matrix; a matrix of zeros when the stack is empty.
  ZQX_CMatrix Pop();
  void Clear() { stack_.clear(); }
  size_t Size() const { return stack_.size(); }

 private:
  std::vector<ZQX_CMatrix> stack_;
};

class ZQX_CKeyframer {
 public:
  explicit ZQX_CKeyframer(ZQX_CScene* scene) : scene(scene) {}
  // Frees the following siblings one after another (not by recursion) and the children.
  virtual ~ZQX_CKeyframer();
  // Evaluates this node, its children and its following siblings at the frame. The parent matrix
  // is the top of the stack; the stack is as it was on entry when Evaluate returns.
  virtual void Evaluate(float frame, ZQX_CMatrixStack& stack);

  ZQX_CScene* scene;  // not owned
  float currentFrame = 0.0f;
  std::unique_ptr<ZQX_CKeyframer> nextSibling;
  std::unique_ptr<ZQX_CKeyframer> firstChild;
  ZQX_CObject* target = nullptr;  // not owned; the object this node drives
  ZQX_CMatrix worldMatrix;
  std::unique_ptr<ZQX_CPositionTrack> positionTrack;
  std::unique_ptr<ZQX_CTrack> rotationTrack;  // ZQX_CEulerRotTrack or ZQX_CQuaternionTrack
  std::unique_ptr<ZQX_CScaleTrack> scaleTrack;

 private:
  // This node alone: its world matrix from the tracks and the parent, then its object's Update.
  void EvaluateNode(float frame, const ZQX_CMatrix& parent);
};
