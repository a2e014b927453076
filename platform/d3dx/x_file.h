// The .x file reader: the header, then the text, binary or compressed (MSZIP blocks) body read
// into a tree of data objects whose data is one flat list of numbers and strings, as the file's
// own separators and lists are only layout. Template declarations are skipped; references
// `{ name }` stay in the tree for the caller to resolve. Reads only inside the given bytes, bounds
// nesting and every count by the bytes left, and fails with a one-line reason.
// Depends on: zlib (the compressed forms), the standard library.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xfile {

// Deepest nesting of data objects a file may have.
constexpr int kMaxDepth = 256;

// One number or string of an object's data, in 8 bytes. A number written as an integer (a text
// token without point or exponent that fits 32 bits, or a binary integer) has kind Integer; a
// FLOAT field takes either kind.
struct Value {
  enum Kind : uint8_t { Integer, Float, String };
  uint32_t bits = 0;  // the integer, the float's bits, or a String's index in Object::strings
  Kind kind = Float;

  static Value OfInteger(uint32_t i) { return {i, Integer}; }
  static Value OfFloat(float f) { return {std::bit_cast<uint32_t>(f), Float}; }
  // The number as a float (an integer rounded to the nearest float, as its digits would be).
  float Number() const { return kind == Integer ? static_cast<float>(bits) : std::bit_cast<float>(bits); }
};

// A data object: its template name, optional instance name, its data in file order, and the
// objects and references inside it in file order.
struct Object {
  std::string type;  // empty for a reference
  std::string name;  // the instance name, or the name a reference points to
  bool reference = false;
  std::vector<Value> values;
  std::vector<std::string> strings;
  std::vector<Object> children;
};

// Reads a whole .x file. maxUnpackedBytes bounds what a compressed file may unpack to. False
// with the reason in error when the file is not a well-formed .x file.
bool Parse(const uint8_t* data, size_t size, uint64_t maxUnpackedBytes, std::vector<Object>* objects,
           std::string* error);

// Case-insensitive comparison of template names.
bool SameName(const std::string& a, const char* b);

}  // namespace xfile
