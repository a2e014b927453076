// The soundtrack player on SDL's disk audio driver: a playing MP3 reaches the output file as
// non-silent samples; a missing file or a player without output plays nothing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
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

TEST(CBassPlayer, PlaysTheSoundtrackIntoTheOutput) {
  const std::string dir = testsupport::FreshDir();
  const std::string mp3 = dir + "/demo.mp3";
  ASSERT_TRUE(MakeTone(mp3)) << "ffmpeg could not make the test tone";
  const std::string raw = dir + "/out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "0", 1);
  {
    CBassPlayer player(nullptr);
    ASSERT_TRUE(player.Load(mp3));
    EXPECT_TRUE(player.Play());
    SDL_Delay(300);
    player.Free();
  }
  EXPECT_TRUE(HasNonSilentSample(testsupport::ReadFile(raw)));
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
