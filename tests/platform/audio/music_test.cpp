// The soundtrack player on SDL's disk audio driver: a playing MP3 reaches the output file as
// non-silent samples; a missing file or a player without output plays nothing.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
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

// Makes a four-second MP3: three seconds of silence, then a second of 440 Hz.
bool MakeSilenceThenTone(const std::string& path) {
  const std::string command =
      "ffmpeg -loglevel error -y -f lavfi -i 'aevalsrc=if(lt(t\\,3)\\,0\\,sin(2*PI*440*t)):d=4:s=44100' -ac 2 "
      "-q:a 6 '" + path + "'";
  return std::system(command.c_str()) == 0;
}

// Everything written to the disk output from byte from on.
std::vector<uint8_t> OutputFrom(const std::string& raw, size_t from) {
  std::vector<uint8_t> bytes = testsupport::ReadFile(raw);
  return std::vector<uint8_t>(bytes.begin() + static_cast<long>(std::min(from, bytes.size())), bytes.end());
}

TEST(CBassPlayer, PositionFollowsTheClockAndPauseHoldsIt) {
  const std::string dir = testsupport::FreshDir();
  const std::string mp3 = dir + "/demo.mp3";
  ASSERT_TRUE(MakeSilenceThenTone(mp3)) << "ffmpeg could not make the test sound";
  const std::string raw = dir + "/out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  unsetenv("SDL_DISKAUDIODELAY");  // the output runs in real time
  {
    CBassPlayer player(nullptr);
    ASSERT_TRUE(player.Load(mp3));
    ASSERT_TRUE(player.Play());
    SDL_Delay(250);  // in the silent first seconds
    const size_t started = testsupport::ReadFile(raw).size();
    EXPECT_FALSE(HasNonSilentSample(OutputFrom(raw, 0)));
    player.SetPosition(3.2);  // a seek into the tone
    SDL_Delay(250);
    EXPECT_TRUE(HasNonSilentSample(OutputFrom(raw, started)));
    player.Pause(true);
    SDL_Delay(150);  // what was mixed before the pause drains
    const size_t paused = testsupport::ReadFile(raw).size();
    SDL_Delay(250);
    EXPECT_FALSE(HasNonSilentSample(OutputFrom(raw, paused)));
    player.Pause(false);
    SDL_Delay(250);
    EXPECT_TRUE(HasNonSilentSample(OutputFrom(raw, paused)));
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
