// The script's word reader: words, whole numbers and decimal numbers taken in an order the input
// itself chooses (its first byte), over the rest of the input as script text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/script_words.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t order = data[0];
  os::ScriptWordReader script(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  std::string word;
  char buffer[os::ScriptWordReader::kWordBuffer];
  int32_t number = 0;
  float value = 0.0f;
  for (int step = 0; !script.AtEnd() && step < 100000; ++step) {
    switch ((order >> (2 * (step % 4))) & 3) {
      case 0: script.ReadWord(word); break;
      case 1: if (!script.ReadNumber(number)) script.ReadWord(word); break;
      case 2: if (!script.ReadFloat(value)) script.ReadWord(buffer); break;
      default: script.ReadNumbers({&number, &number, &number}); script.ReadWord(word); break;
    }
  }
  return 0;
}
