// Evaluation of the keyframer tree and the matrix stack (see keyframer.h).
#include "engine/keyframer.h"

ZQX_CMatrix ZQX_CMatrixStack::Pop() {
  if (stack_.empty()) return ZQX_CMatrix();
  ZQX_CMatrix top = stack_.back();
  stack_.pop_back();
  return top;
}

ZQX_CKeyframer::~ZQX_CKeyframer() {
  std::unique_ptr<ZQX_CKeyframer> next = std::move(nextSibling);
  while (next) {
    std::unique_ptr<ZQX_CKeyframer> after = std::move(next->nextSibling);
    next = std::move(after);
  }
}

void ZQX_CKeyframer::EvaluateNode(float frame, const ZQX_CMatrix& parent) {
  currentFrame = frame;
  // Scale first, then rotation, then translation, then the parent.
  ZQX_CMatrix m = ZQX_CMatrix::Identity();
  if (scaleTrack) m *= scaleTrack->GetMatrix(frame);
  if (rotationTrack) m *= rotationTrack->GetMatrix(frame);
  if (positionTrack) m *= positionTrack->GetMatrix(frame);
  m *= parent;
  worldMatrix = m;
  if (target) target->Update(this);
}

void ZQX_CKeyframer::Evaluate(float frame, ZQX_CMatrixStack& stack) {
  // Siblings share the parent matrix of this node; they are walked in a loop so a long row of
  // siblings needs no deep recursion.
  const ZQX_CMatrix parent = stack.Top();
  for (ZQX_CKeyframer* node = this; node; node = node->nextSibling.get()) {
    node->EvaluateNode(frame, parent);
    if (node->firstChild) {
      stack.Push(node->worldMatrix);
      node->firstChild->Evaluate(frame, stack);
      stack.Pop();
    }
  }
}
