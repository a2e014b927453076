// The one reference count of the device's objects and the helper objects built on them: a new
// object holds one reference and deletes itself when Release drops the count to zero.
// Depends on: platform/d3d/device.h.
#pragma once
#include "platform/d3d/device.h"

namespace d3d {

// Implements AddRef and Release of an interface; the object deletes itself on the last Release.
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

}  // namespace d3d
