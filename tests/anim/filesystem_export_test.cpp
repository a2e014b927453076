// The archive class as exported by the shared library demo_filesystem: its virtual operations sit
// in their published slot order (destructor, the decoders 1-19, the directory operations 20-28),
// and an archive loads through the library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/filesystem.h"
#include "tests/support/vtable_slot.h"
#include "tests/support/test_support.h"

namespace {

TEST(ExportedArchive, VirtualSlotOrder) {
  // Each entry is the slot index of one virtual method of the archive class, in the order its
  // slots must follow, from the decoders through the directory operations.
  const long slots[] = {
      VirtualSlot(&CFileSystem::putc_buffer),      VirtualSlot(&CFileSystem::getc_lz),
      VirtualSlot(&CFileSystem::lzss_decode),      VirtualSlot(&CFileSystem::lzss_decompress),
      VirtualSlot(&CFileSystem::PutBit),           VirtualSlot(&CFileSystem::FlushBitBuffer),
      VirtualSlot(&CFileSystem::GetBit),           VirtualSlot(&CFileSystem::StartModel),
      VirtualSlot(&CFileSystem::UpdateModel),      VirtualSlot(&CFileSystem::Output),
      VirtualSlot(&CFileSystem::EncodePosition),   VirtualSlot(&CFileSystem::EncodeEnd),
      VirtualSlot(&CFileSystem::BinarySearchSym),  VirtualSlot(&CFileSystem::BinarySearchPos),
      VirtualSlot(&CFileSystem::StartDecode),      VirtualSlot(&CFileSystem::DecodeChar),
      VirtualSlot(&CFileSystem::DecodePosition),   VirtualSlot(&CFileSystem::lzari_Decode),
      VirtualSlot(&CFileSystem::lzari_decompress), VirtualSlot(&CFileSystem::Select),
      VirtualSlot(&CFileSystem::Search),           VirtualSlot(&CFileSystem::GetOriginalLength),
      VirtualSlot(&CFileSystem::GetLokation),      VirtualSlot(&CFileSystem::GetLength),
      VirtualSlot(&CFileSystem::GetCompressionMethod), VirtualSlot(&CFileSystem::pGetFileName),
      VirtualSlot(&CFileSystem::LoadIn),           VirtualSlot(&CFileSystem::Load),
  };
  ExpectSlotOrder(slots, "CFileSystem");
}

TEST(ExportedArchive, LoadsThroughTheSharedLibrary) {
  // The archive is opened on a plain text file with no directory in it, so a lookup of any name
  // loads nothing.
  CFileSystem fs(testsupport::DataPath("lz/hello.in").c_str());
  EXPECT_EQ(fs.Load("anything"), 0);  // not an archive: nothing found
  const std::vector<uint8_t> lzss = testsupport::ReadFile(testsupport::DataPath("lz/hello.lzss"));
  std::vector<uint8_t> out(26);
  // DecodeLzss is called directly on a raw LZSS stream with room for 26 bytes, exactly the length
  // of the decoded text, and must return that count.
  EXPECT_EQ(fs.DecodeLzss(lzss.data(), static_cast<int32_t>(lzss.size()), out.data(), 26), 26);
  EXPECT_EQ(std::string(out.begin(), out.end()), "hello, hello, hello world\n");
}

}  // namespace
