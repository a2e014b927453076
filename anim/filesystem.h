// CFileSystem: reader of a packed archive, one file of named entries stored plain, as LZSS or as
// LZARI streams, with its directory of 27-byte records and a 14-byte trailer at the end of the file.
// The object keeps the archive's path: every operation opens the file, does its work and closes it.
// The directory read last is kept with the identity of the file it came from (device, inode, size,
// modification time) and read again only when the file behind the path differs, so loading every
// entry of a large archive reads its directory once, not once per entry.
// The class also holds the LZSS and LZARI decoders and the bit-output steps of the LZARI encoder.
// Depends on: anim/lz_model.h, platform/os/paths.h (every file open).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "anim/lz_model.h"
#include "platform/os/paths.h"

// Storage methods of an archive entry.
enum : int16_t { kMethodStored = 0, kMethodLzss = 1, kMethodLzari = 2 };

// Sizes of the archive's directory pieces.
constexpr int kArchiveTrailerSize = 14;
constexpr int kArchiveRecordSize = 27;
constexpr int kArchiveNameSize = 13;  // zero-terminated name of at most 12 characters

// One directory record as stored: the entry's stored bytes begin `location` bytes before the end
// of the file.
struct ArchiveRecord {
  char name[kArchiveNameSize] = {};
  int32_t location = 0;
  int32_t length = 0;
  int32_t originalLength = 0;
  int16_t method = 0;
};

class CFileSystem {
 public:
  // Keeps a copy of the archive path; no file is opened.
  explicit CFileSystem(const char* path);
  CFileSystem(const CFileSystem&) = delete;
  CFileSystem& operator=(const CFileSystem&) = delete;
  // Frees the loaded entry and the path.
  virtual ~CFileSystem();

  // Writes one byte to the decoder's output (only while it has room); returns 1.
  virtual int putc_buffer(int c);
  // The next stored byte of the entry being decoded, or -1 past its end.
  virtual int getc_lz();
  // The LZSS decoding loop over the stored bytes read by lzss_decompress.
  virtual void lzss_decode();
  // Reads the entry's `length` stored bytes from file (positioned at the entry) in one read and
  // decodes them as LZSS into output, writing at most outputLimit bytes.
  virtual void lzss_decompress(FILE* file, uint8_t* output, int32_t length, int32_t outputLimit);
  // Encoder: appends one bit to the code; completed bytes go to the code output.
  virtual void PutBit(int bit);
  // Encoder: pads the last code byte with seven 0 bits.
  virtual void FlushBitBuffer();
  // Decoder: the next input bit, most significant bit of each byte first.
  virtual int GetBit();
  // LZARI: the initial model.
  virtual void StartModel();
  // LZARI: adapts the model after a symbol.
  virtual void UpdateModel(int sym);
  // Encoder: one bit followed by the pending opposite bits.
  virtual void Output(int bit);
  // Encoder: codes one match position (0-4095) with the fixed position model.
  virtual void EncodePosition(int position);
  // Encoder: finishes the code so that any bits read after it decode the same.
  virtual void EncodeEnd();
  // LZARI: the symbol for a cumulative-frequency value.
  virtual int BinarySearchSym(uint32_t x);
  // LZARI: the match position for a cumulative value.
  virtual int BinarySearchPos(uint32_t x);
  // LZARI: reads the first 17 code bits.
  virtual void StartDecode();
  // LZARI: decodes one character code: 0-255 a literal, 256-313 a match of length code - 253.
  virtual int DecodeChar();
  // LZARI: decodes one match position, counted back from the byte before the current one.
  virtual int DecodePosition();
  // The LZARI decoding loop over the stored bytes read by lzari_decompress.
  virtual void lzari_Decode();
  // Reads the entry's `length` stored bytes from file in one read and decodes them as LZARI into
  // output, writing at most outputLimit bytes.
  virtual void lzari_decompress(FILE* file, uint8_t* output, int32_t length, int32_t outputLimit);

  // Replaces the stored archive path with a copy of path.
  virtual void Select(const char* path);
  // Looks the name up (with regard to case, from the end of the file towards its start); a match
  // becomes the current record. Returns its unpacked length, or 0 when not found.
  virtual int32_t Search(const char* name);
  // Fields of the record matching name, or 0 when none matches; the current record is unchanged.
  virtual int32_t GetOriginalLength(const char* name);
  virtual int32_t GetLokation(const char* name);
  virtual int32_t GetLength(const char* name);
  virtual int16_t GetCompressionMethod(const char* name);
  // Name of directory record n - 1 (n counts from 1); empty when there is none. The text stays
  // valid until the next call.
  virtual const char* pGetFileName(int32_t n);
  // Decodes the current record's entry into buffer, which must hold its unpacked length. A damaged
  // record (pointing outside the file, of an unknown method, or with an unpacked length its
  // stored bytes cannot produce) loads nothing.
  virtual void LoadIn(uint8_t* buffer);
  // Search, then replaces data with the decoded entry. Returns the unpacked length, or 0 (data
  // unchanged) when the entry is missing, empty or its record is damaged (see LoadIn).
  virtual int32_t Load(const char* name);

  // Every directory record, record 0 (the one before the trailer) first; empty when the file is
  // missing or is not an archive.
  std::vector<ArchiveRecord> ReadDirectory();

  // The decoders over stored bytes in memory: decode into out (at most outputLimit bytes) and
  // return the number of bytes written.
  int32_t DecodeLzss(const uint8_t* bytes, int32_t storedLength, uint8_t* out, int32_t outputLimit);
  int32_t DecodeLzari(const uint8_t* bytes, int32_t storedLength, uint8_t* out, int32_t outputLimit);

  // Bytes completed by the encoder steps (PutBit) since the last StartEncode.
  const std::vector<uint8_t>& EncodedBytes() const { return codeOutput; }
  // Resets the encoder steps: empty code, full interval, fresh model.
  void StartEncode();

  // Bytes of the entry loaded last by Load; null before the first successful Load. Valid until the
  // next successful Load or the destruction of the archive object.
  std::unique_ptr<uint8_t[]> data;

 private:
  // The directory of the archive file into records: the trailer and count records (at most as
  // many as the file holds), read from the file unless it is the one read last. False when the
  // file cannot be read; records is then empty.
  bool ReadRecords();
  // Scans the records from the end of the file for name; -1 when absent.
  static int FindRecord(const std::vector<ArchiveRecord>& list, const char* name);
  // The record matching name, or a record of zeros when none matches (or the file cannot be
  // read); the current record is unchanged. The four field accessors read it.
  ArchiveRecord Lookup(const char* name);
  // Opens the archive positioned at the current record's stored bytes; null when the file is
  // missing, the record points outside it, its method is unknown or its unpacked length cannot
  // come from its stored bytes.
  FILE* OpenCurrent();
  // Decodes the current record's entry from the opened file into buffer (its unpacked length).
  // Returns the number of bytes written, fewer than the unpacked length for a damaged entry.
  int32_t DecodeCurrent(FILE* file, uint8_t* buffer);
  // Forgets the stored bytes of a file's entry once decoded: the byte input then reads as ended.
  void DropStored();

  // Inline forms of the per-byte and per-symbol steps, used by the decoding loops.
  int NextByte() {
    if (inputCount < inputLimit) return stored[inputCount++];
    if (readsPastEnd < INT32_MAX) ++readsPastEnd;
    return -1;
  }
  int NextBit() {
    getMask >>= 1;
    if (getMask == 0) {
      getBuffer = static_cast<uint32_t>(NextByte());
      getMask = 128;
    }
    return (getBuffer & getMask) != 0;
  }
  void Renormalise();
  int DecodeCharInline();
  int DecodePositionInline();

  // Decoder state (both decoders) and the bit output of the encoder steps.
  uint32_t low = 0, high = 0, value = 0;
  lz::LzariModel model{};
  int32_t shifts = 0;
  uint8_t textBuffer[lz::kWindowSize] = {};
  uint8_t* output = nullptr;
  int32_t inputCount = 0;
  int32_t inputLimit = 0;
  int32_t outputCount = 0;
  int32_t outputLimit = 0;
  uint32_t textSize = 0;
  uint32_t codeSize = 0;
  uint32_t putBuffer = 0, putMask = 128;
  uint32_t getBuffer = 0, getMask = 0;
  FILE* input = nullptr;
  const uint8_t* stored = nullptr;      // the stored bytes being decoded (inputLimit of them)
  int32_t readsPastEnd = 0;             // byte requests after the stored bytes ran out
  std::vector<uint8_t> codeOutput;      // bytes completed by PutBit

  // Archive state.
  std::string archivePath;
  uint8_t trailer[kArchiveTrailerSize] = {};
  ArchiveRecord currentRecord;
  std::string fileName;                 // text returned by pGetFileName
  std::vector<ArchiveRecord> records;   // the directory as ReadRecords read it last
  os::FileIdentity recordsFrom;         // the file records came from; size -1 when none
  bool recordsRead = false;             // what ReadRecords returned for that file
};
