// The traditional PKWARE stream cipher of ZIP entries: three keys stirred by every plain byte.
// The archive reader decrypts entries with it and the sample tools' writer encrypts them, so
// neither depends on how the ZIP library was built.
// Depends on: zlib (its CRC table).
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>

class ZipCipher {
 public:
  explicit ZipCipher(const std::string& password) : table_(get_crc_table()) {
    for (unsigned char c : password) Update(c);
  }
  // Takes one encrypted byte and returns it plain.
  uint8_t Decrypt(uint8_t in) {
    const uint8_t plain = in ^ KeyByte();
    Update(plain);
    return plain;
  }
  // Takes one plain byte and returns it encrypted.
  uint8_t Encrypt(uint8_t plain) {
    const uint8_t out = plain ^ KeyByte();
    Update(plain);
    return out;
  }

 private:
  uint32_t Crc(uint32_t crc, uint8_t b) const { return table_[(crc ^ b) & 0xff] ^ (crc >> 8); }
  uint8_t KeyByte() const {
    const uint32_t t = (keys_[2] | 2) & 0xffff;
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
  }
  void Update(uint8_t c) {
    keys_[0] = Crc(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
    keys_[2] = Crc(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }

  const z_crc_t* table_;
  uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};
