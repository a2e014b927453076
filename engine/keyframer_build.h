// Builds a scene's keyframer tree from the scene file's descriptions: every node gets its three
// prepared tracks (position, Euler or quaternion rotation, scale) and its child and sibling links;
// a callback lets the scene loader connect each node to its objects (target, bone, morph,
// visibility, field-of-view and roll tracks). Also makes prepared envelopes from described keys.
// Depends on keyframer and scene_format.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/keyframer.h"
#include "engine/scene_format.h"

// Called once per node, in file order, after its tracks are set.
using ZQX_AttachNode = std::function<void(const ZQX_KeyframerDesc&, ZQX_CKeyframer&)>;

// The tree rooted at nodes[0]; null when there are no nodes. A link is followed only forward (to a
// later record) and to a record not yet linked, so any description gives a tree; records that no
// link reaches are dropped.
std::unique_ptr<ZQX_CKeyframer> ZQX_BuildKeyframerTree(ZQX_CScene* scene, const std::vector<ZQX_KeyframerDesc>& nodes,
                                                       const ZQX_AttachNode& attach);

// A value envelope with its tangents computed.
std::unique_ptr<ZQX_CValueEnvelope> ZQX_MakeValueEnvelope(const std::vector<ZQX_ValueKey>& keys);
// A data envelope of the described keys (visibility: the datum is the stored integer).
template <class Datum>
std::unique_ptr<ZQX_TDataEnvelope<Datum>> ZQX_MakeDataEnvelope(const std::vector<ZQX_TDataKey<Datum>>& keys) {
  auto envelope = std::make_unique<ZQX_TDataEnvelope<Datum>>();
  envelope->keys = keys;
  return envelope;
}
