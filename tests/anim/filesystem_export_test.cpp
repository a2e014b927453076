// The archive class as exported by the shared library demo_filesystem: its virtual operations sit
// in their published slot order (destructor, the decoders 1-19, the directory operations 20-28),
// and an archive loads through the library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/filesystem.h"
#include "tests/support/test_support.h"

namespace {

// The published slot of a virtual member function. Under the Itanium C++ ABI the pointer holds
// 1 + the byte offset into the vtable, and the virtual destructor (slot 0) takes two entries.
template <class F>
long Slot(F f) {
  static_assert(sizeof(F) == 2 * sizeof(void*));
  uintptr_t word;
  std::memcpy(&word, &f, sizeof word);
  EXPECT_EQ(word & 1, 1u) << "not a virtual function";
  return static_cast<long>((word - 1) / sizeof(void*)) - 1;
}

TEST(ExportedArchive, VirtualSlotOrder) {
  const long slots[] = {
      Slot(&CFileSystem::putc_buffer),      Slot(&CFileSystem::getc_lz),
      Slot(&CFileSystem::lzss_decode),      Slot(&CFileSystem::lzss_decompress),
      Slot(&CFileSystem::PutBit),           Slot(&CFileSystem::FlushBitBuffer),
      Slot(&CFileSystem::GetBit),           Slot(&CFileSystem::StartModel),
      Slot(&CFileSystem::UpdateModel),      Slot(&CFileSystem::Output),
      Slot(&CFileSystem::EncodePosition),   Slot(&CFileSystem::EncodeEnd),
      Slot(&CFileSystem::BinarySearchSym),  Slot(&CFileSystem::BinarySearchPos),
      Slot(&CFileSystem::StartDecode),      Slot(&CFileSystem::DecodeChar),
      Slot(&CFileSystem::DecodePosition),   Slot(&CFileSystem::lzari_Decode),
      Slot(&CFileSystem::lzari_decompress), Slot(&CFileSystem::Select),
      Slot(&CFileSystem::Search),           Slot(&CFileSystem::GetOriginalLength),
      Slot(&CFileSystem::GetLokation),      Slot(&CFileSystem::GetLength),
      Slot(&CFileSystem::GetCompressionMethod), Slot(&CFileSystem::pGetFileName),
      Slot(&CFileSystem::LoadIn),           Slot(&CFileSystem::Load),
  };
  for (long i = 0; i < static_cast<long>(std::size(slots)); ++i) EXPECT_EQ(slots[i], i + 1) << "operation of slot " << i + 1;
}

TEST(ExportedArchive, LoadsThroughTheSharedLibrary) {
  CFileSystem fs(testsupport::DataPath("lz/hello.in").c_str());
  EXPECT_EQ(fs.Load("anything"), 0);  // not an archive: nothing found
  const std::vector<uint8_t> lzss = testsupport::ReadFile(testsupport::DataPath("lz/hello.lzss"));
  std::vector<uint8_t> out(26);
  EXPECT_EQ(fs.DecodeLzss(lzss.data(), static_cast<int32_t>(lzss.size()), out.data(), 26), 26);
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello, hello, hello world\n");
}

}  // namespace
