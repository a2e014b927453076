// ZQX_CNameList: the scene's lists of named things (objects, materials, keyframers) in insertion
// order, searched from the head without regard to case. Adding a name already present does
// nothing: the first entry of a name wins. Values are borrowed pointers. Depends on nothing.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// True when the two names are equal under ASCII case folding.
inline bool ZQX_SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

template <class T>
class ZQX_CNameList {
 public:
  struct Entry {
    std::string name;
    T* value;
  };

  // Adds the entry unless the name is present; true when it was added.
  bool Add(std::string_view name, T* value) {
    if (Find(name)) return false;
    entries_.push_back({std::string(name), value});
    return true;
  }
  // The value of the first entry with the name; null when there is none.
  T* Find(std::string_view name) const {
    for (const Entry& e : entries_)
      if (ZQX_SameName(e.name, name)) return e.value;
    return nullptr;
  }
  size_t Count() const { return entries_.size(); }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};
