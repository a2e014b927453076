// The soundtrack player on SDL's disk audio driver: a playing MP3 reaches the output file as
// non-silent samples, a seek and a pause act on what is written next; a missing file or a player
// without output plays nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/music_player.h"
#include "tests/support/test_support.h"

namespace {

// Makes a one-second 440 Hz MP3 with the ffmpeg program; false when that is not possible.
bool MakeTone(const std::string& path) {
  const std::string command =
      "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=1 -ac 2 -q:a 6 '" + path + "'";
  return std::system(command.c_str()) == 0;
}

bool HasNonSilentSample(const std::vector<uint8_t>& raw) {
  for (size_t i = 0; i + 1 < raw.size(); i += 2) {
    const int16_t sample = static_cast<int16_t>(raw[i] | (raw[i + 1] << 8));
    if (sample > 1000 || sample < -1000) return true;
  }
  return false;
}

// The disk output as the mixer writes it: 16-bit stereo at the player's rate. Waits are on what
// the output holds, never on time, so a busy machine makes them longer, not wrong.
constexpr size_t kBytesPerSecond = CBassPlayer::kFrequency * 2 * 2;

size_t OutputSize(const std::string& raw) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(raw, ec);
  return ec ? 0 : static_cast<size_t>(size);
}

bool WaitForOutput(const std::string& raw, size_t bytes) {
  return testsupport::WaitUntil([&] { return OutputSize(raw) >= bytes; });
}

// Bytes [from, to) of the output (to clipped to what was written), read without the rest of the
// file: the output keeps growing while the test looks.
std::vector<uint8_t> OutputBetween(const std::string& raw, size_t from, size_t to) {
  std::ifstream in(raw, std::ios::binary);
  to = std::min(to, OutputSize(raw));
  if (!in || from >= to) return {};
  std::vector<uint8_t> bytes(to - from);
  in.seekg(static_cast<std::streamoff>(from));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

TEST(CBassPlayer, PlaysTheSoundtrackIntoTheOutput) {
  const std::string dir = testsupport::FreshDir();
  const std::string mp3 = dir + "/demo.mp3";
  ASSERT_TRUE(MakeTone(mp3)) << "ffmpeg could not make the test tone";
  const std::string raw = dir + "/out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  // The output runs in real time, so it stays small however long the machine holds the test; each
  // look reads only what was written since the last.
  unsetenv("SDL_DISKAUDIODELAY");
  {
    CBassPlayer player(nullptr);
    ASSERT_TRUE(player.Load(mp3));
    EXPECT_TRUE(player.Play());
    size_t scanned = 0;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      const size_t written = OutputSize(raw) & ~size_t{3};  // whole stereo frames
      const bool tone = HasNonSilentSample(OutputBetween(raw, scanned, written));
      scanned = std::max(scanned, written);
      return tone;
    }));
    player.Free();
  }
}

// Makes a thirteen-second MP3: three seconds of silence, then ten seconds of 440 Hz (long enough
// that no wait of the test outlasts it on a busy machine).
bool MakeSilenceThenTone(const std::string& path) {
  const std::string command =
      "ffmpeg -loglevel error -y -f lavfi -i 'aevalsrc=if(lt(t\\,3)\\,0\\,sin(2*PI*440*t)):d=13:s=44100' -ac 2 "
      "-q:a 6 '" + path + "'";
  return std::system(command.c_str()) == 0;
}

TEST(CBassPlayer, PositionFollowsTheClockAndPauseHoldsIt) {
  const std::string dir = testsupport::FreshDir();
  const std::string mp3 = dir + "/demo.mp3";
  ASSERT_TRUE(MakeSilenceThenTone(mp3)) << "ffmpeg could not make the test sound";
  const std::string raw = dir + "/out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  unsetenv("SDL_DISKAUDIODELAY");  // the output runs in real time
  const size_t quarter = kBytesPerSecond / 4;
  const size_t drain = 4 * 2048 * 4;  // more than the mixer can hold: four of its 2048-frame chunks
  {
    CBassPlayer player(nullptr);
    ASSERT_TRUE(player.Load(mp3));
    ASSERT_TRUE(player.Play());
    ASSERT_TRUE(WaitForOutput(raw, quarter));
    // Played from the start, the first seconds are silent.
    EXPECT_FALSE(HasNonSilentSample(OutputBetween(raw, 0, 2 * kBytesPerSecond)));
    // A seek into the tone: the tone follows within a second of output, long before the three
    // seconds of silence would have run out without the seek (unless the machine held the test
    // that long, when the check proves less but cannot fail).
    const size_t started = OutputSize(raw);
    player.SetPosition(3.2);
    const size_t seeked = OutputSize(raw);
    ASSERT_TRUE(WaitForOutput(raw, seeked + kBytesPerSecond));
    EXPECT_TRUE(HasNonSilentSample(OutputBetween(raw, started, seeked + kBytesPerSecond)));
    // Paused: once what was mixed before the pause has drained, the output is silent.
    player.Pause(true);
    ASSERT_TRUE(WaitForOutput(raw, OutputSize(raw) + drain));
    const size_t paused = OutputSize(raw);
    ASSERT_TRUE(WaitForOutput(raw, paused + quarter));
    EXPECT_FALSE(HasNonSilentSample(OutputBetween(raw, paused, paused + quarter)));
    // Going on plays the tone again.
    const size_t resumed = OutputSize(raw);
    player.Pause(false);
    ASSERT_TRUE(WaitForOutput(raw, resumed + drain + quarter));
    EXPECT_TRUE(HasNonSilentSample(OutputBetween(raw, resumed, resumed + drain + quarter)));
    player.Free();
  }
}

TEST(CBassPlayer, MissingFilePlaysNothing) {
  const std::string dir = testsupport::FreshDir();
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  CBassPlayer player(nullptr);
  EXPECT_FALSE(player.Load(dir + "/data\\demo.mp3"));
  EXPECT_FALSE(player.Play());
  player.Free();
  player.Free();  // freeing twice finds nothing
}

}  // namespace
