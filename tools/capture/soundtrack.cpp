// The soundtrack placed by sample count (see soundtrack.h).
#include "tools/capture/soundtrack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/os/paths.h"

namespace capture {

namespace {

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads exactly `size` bytes at `offset`; false at the end of the file or on an error.
bool ReadAt(int fd, void* data, size_t size, int64_t offset) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = pread(fd, bytes, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ShowSoundtrack(bool quiet) {
  std::error_code ec;
  const char* kName = "data\\demo.mp3";
  // The show folder's rule holds for the encoder too: a soundtrack that leads out of the folder
  // (a link to another of the computer's files) is not muxed into the video.
  if (os::OutsideShowFolder(kName)) {
    if (!quiet) std::fprintf(stderr, "demo-render: data\\demo.mp3 is outside the show folder; the video has no sound\n");
    return {};
  }
  const std::string music = os::ResolvePath(kName);
  if (std::filesystem::is_regular_file(music, ec)) return std::filesystem::absolute(music).string();
  if (!quiet) std::fprintf(stderr, "demo-render: no data\\demo.mp3; the video has no sound\n");
  return {};
}

std::vector<std::string> DecodeArguments(const std::string& program, const std::string& mp3, const std::string& wav) {
  return {program,  "-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-protocol_whitelist", "file",
          "-f",     "mp3",          "-i",       mp3,         "-vn",   "-map_metadata", "-1",  "-c:a",
          "pcm_f32le", "-f",        "wav",      wav};
}

bool ReadPcmTrack(int fd, PcmTrack* track, std::string* error) {
  struct stat info {};
  uint8_t header[12];
  if (fstat(fd, &info) != 0 || !ReadAt(fd, header, sizeof header, 0) || std::memcmp(header, "RIFF", 4) != 0 ||
      std::memcmp(header + 8, "WAVE", 4) != 0) {
    *error = "the decoded soundtrack is not a WAV file";
    return false;
  }
  const int64_t fileSize = info.st_size;
  bool haveFormat = false;
  int64_t at = 12;
  uint8_t chunk[8];
  while (at + 8 <= fileSize && ReadAt(fd, chunk, sizeof chunk, at)) {
    const int64_t size = Le32(chunk + 4);
    const int64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t format[40] = {};
      if (size < 16 || !ReadAt(fd, format, static_cast<size_t>(std::min<int64_t>(size, sizeof format)), body)) break;
      const uint16_t tag = Le16(format);
      // The extensible format names the sample type in the first two bytes of its subformat.
      const uint16_t type = tag == 0xFFFE && size >= 40 ? Le16(format + 24) : tag;
      track->channels = Le16(format + 2);
      track->rate = static_cast<int>(Le32(format + 4));
      haveFormat = type == 3 && Le16(format + 14) == 32 && Le16(format + 12) == track->channels * 4 &&
                   track->channels > 0 && track->rate > 0;
      if (!haveFormat) break;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) break;
      // A size the writer could not fill in (a stream) reads as "to the end of the file".
      const int64_t bytes = std::min(size == 0xFFFFFFFF ? fileSize : size, fileSize - body);
      track->dataOffset = body;
      track->length = bytes / (int64_t{track->channels} * 4);
      if (track->length > 0) return true;
      *error = "the soundtrack holds no samples";
      return false;
    }
    at = body + size + (size & 1);
  }
  *error = "the decoded soundtrack has no float samples";
  return false;
}

int64_t SampleAt(int32_t time, int rate) { return (int64_t{time} * rate * 2 + 100) / 200; }

int64_t SamplesOf(int64_t frames, int fps, int rate) { return (frames * rate * 2 + fps) / (int64_t{2} * fps); }

bool WriteLooped(int wav, const PcmTrack& track, int64_t start, int64_t count, int out, std::string* error) {
  if (track.length <= 0 || track.channels <= 0) {
    *error = "the soundtrack holds no samples";
    return false;
  }
  const int64_t frameBytes = int64_t{track.channels} * 4;
  std::vector<uint8_t> buffer(static_cast<size_t>(frameBytes) * 16384);
  const int64_t bufferFrames = static_cast<int64_t>(buffer.size()) / frameBytes;
  int64_t position = ((start % track.length) + track.length) % track.length;
  while (count > 0) {
    const int64_t n = std::min({count, track.length - position, bufferFrames});
    const size_t bytes = static_cast<size_t>(n * frameBytes);
    if (!ReadAt(wav, buffer.data(), bytes, track.dataOffset + position * frameBytes)) {
      *error = "cannot read the decoded soundtrack";
      return false;
    }
    if (!WriteAll(out, buffer.data(), bytes)) {
      *error = std::string("cannot write the soundtrack: ") + std::strerror(errno);
      return false;
    }
    count -= n;
    position = (position + n) % track.length;
  }
  return true;
}

}  // namespace capture
