// Keyframer trees and envelopes from scene descriptions (see keyframer_build.h).
#include "engine/keyframer_build.h"

namespace {

// The node's three tracks, always all three (possibly without keys), prepared.
void SetTracks(ZQX_CKeyframer& node, const ZQX_KeyframerDesc& desc) {
  node.positionTrack = std::make_unique<ZQX_CPositionTrack>();
  node.positionTrack->keys = desc.position;
  node.positionTrack->Prepare();
  if (desc.flags & ZQX_NODE_EULER) {
    auto euler = std::make_unique<ZQX_CEulerRotTrack>();
    euler->keys = desc.eulerRotation;
    node.rotationTrack = std::move(euler);
  } else {
    auto quaternion = std::make_unique<ZQX_CQuaternionTrack>();
    quaternion->keys = desc.quaternionRotation;
    node.rotationTrack = std::move(quaternion);
  }
  node.rotationTrack->Prepare();
  node.scaleTrack = std::make_unique<ZQX_CScaleTrack>();
  node.scaleTrack->keys = desc.scale;
  node.scaleTrack->Prepare();
}

}  // namespace

std::unique_ptr<ZQX_CKeyframer> ZQX_BuildKeyframerTree(ZQX_CScene* scene, const std::vector<ZQX_KeyframerDesc>& nodes,
                                                       const ZQX_AttachNode& attach) {
  if (nodes.empty()) return nullptr;
  std::vector<std::unique_ptr<ZQX_CKeyframer>> owned(nodes.size());
  std::vector<ZQX_CKeyframer*> raw(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    owned[i] = std::make_unique<ZQX_CKeyframer>(scene);
    raw[i] = owned[i].get();
  }
  // A link is taken only forward and only to a record not yet linked.
  std::vector<int32_t> child(nodes.size(), -1), sibling(nodes.size(), -1);
  auto take = [&](size_t from, int32_t link, std::unique_ptr<ZQX_CKeyframer>& slot, int32_t& taken) {
    if (link <= static_cast<int32_t>(from) || static_cast<size_t>(link) >= nodes.size() || !owned[link]) return;
    slot = std::move(owned[link]);
    taken = link;
  };
  for (size_t i = 0; i < nodes.size(); ++i) {
    take(i, nodes[i].child, raw[i]->firstChild, child[i]);
    take(i, nodes[i].sibling, raw[i]->nextSibling, sibling[i]);
  }
  // Only the records the root reaches are set up and handed to the loader, in file order, so no
  // object is ever connected to a node that is dropped.
  std::vector<bool> reached(nodes.size(), false);
  std::vector<int32_t> walk{0};
  while (!walk.empty()) {
    const int32_t i = walk.back();
    walk.pop_back();
    reached[i] = true;
    if (child[i] >= 0) walk.push_back(child[i]);
    if (sibling[i] >= 0) walk.push_back(sibling[i]);
  }
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (!reached[i]) continue;
    SetTracks(*raw[i], nodes[i]);
    if (attach) attach(nodes[i], *raw[i]);
  }
  return std::move(owned[0]);
}

std::unique_ptr<ZQX_CValueEnvelope> ZQX_MakeValueEnvelope(const std::vector<ZQX_ValueKey>& keys) {
  auto envelope = std::make_unique<ZQX_CValueEnvelope>();
  envelope->keys = keys;
  envelope->Prepare();
  return envelope;
}

