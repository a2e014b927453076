// Reference counting shared by the helper objects (sprite, font, render-to-surface): a new object
// holds one reference and deletes itself when Release drops the count to zero.
// Depends on: platform/d3d/device.h.
#pragma once
#include "platform/d3d/device.h"

namespace d3dx {

template <class Interface>
class RefCounted : public Interface {
 public:
  DWORD AddRef() override { return ++count_; }
  DWORD Release() override {
    const DWORD left = --count_;
    if (left == 0) delete this;
    return left;
  }

 private:
  DWORD count_ = 1;
};

// Adds a reference for a caller that receives a borrowed pointer as its own.
template <class T>
T* Share(T* object) {
  if (object) object->AddRef();
  return object;
}

}  // namespace d3dx
