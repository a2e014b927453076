// The text form of an animation's event table ("anim.ev2", read by the packer's anim command):
// read from memory, and what it reads written as the binary entry and read back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "anim/event.h"
#include "anim/event_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EventTableRecord table;
  std::string error;
  if (!ReadEventText(std::string_view(reinterpret_cast<const char*>(data), size), table, error)) return 0;
  const std::vector<uint8_t> entry = WriteEventTable(table);
  CEventEVT read("", "", nullptr);
  read.ParseTable(std::span<const uint8_t>(entry.data(), entry.size()));
  (void)read.FormatText();
  return 0;
}
