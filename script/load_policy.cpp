// When timed elements load (see load_policy.h).
#include "script/load_policy.h"

namespace script {
namespace {

LoadPolicy& ThePolicy() {
  static LoadPolicy policy;
  return policy;
}

}  // namespace

void SetLoadPolicy(const LoadPolicy& policy) { ThePolicy() = policy; }

const LoadPolicy& CurrentLoadPolicy() { return ThePolicy(); }

bool LoadsWhileReading(int32_t loadTime, int32_t endTime) {
  const LoadPolicy& p = ThePolicy();
  if (loadTime == 0 || p.everything) return true;
  // The frames between the load time and the start would have loaded it: the start stands for them.
  return p.startTime > 0 && loadTime < p.startTime && p.startTime < endTime;
}

}  // namespace script
