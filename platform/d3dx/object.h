// Reference counting shared by the helper objects (sprite, font, render-to-surface): the device's
// own count, and Share for a caller that receives a borrowed pointer as its own.
// Depends on: platform/d3d/ref_counted.h.
#pragma once
#include "platform/d3d/ref_counted.h"

namespace d3dx {

using d3d::RefCounted;

// Adds a reference for a caller that receives a borrowed pointer as its own.
template <class T>
T* Share(T* object) {
  if (object) object->AddRef();
  return object;
}

}  // namespace d3dx
