// Video output through the ffmpeg program (run as a separate process, never linked): raw frames
// go down a pipe to its standard input (from the frame queue's thread, so drawing overlaps with
// encoding), and ffmpeg muxes in the soundtrack, looped and cut by sample count beforehand. The
// video is written under a temporary name beside the output and renamed only when ffmpeg
// succeeds with a non-empty file, so a failed run leaves no half-written file under the output's
// name. An output that is a symbolic link is written through: the video lands at its target.
// Depends on: POSIX (posix_spawn, pipes), soundtrack.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// A container chosen by the output's extension and the codecs it gets.
struct VideoContainer {
  const char* extension;   // ".mp4"
  const char* muxer;       // ffmpeg's format name
  const char* videoCodec;  // ffmpeg encoder names
  const char* audioCodec;
  int defaultCrf;
  int maxCrf;
};

// The container for an output file name by its extension (any case); null for an unknown one.
const VideoContainer* FindContainer(const std::string& path);
// The extensions FindContainer knows, for messages: ".mp4, .mkv, .webm, .mov".
std::string ContainerList();

struct VideoSettings {
  std::string output;        // file name of the finished video
  int width = 0, height = 0; // frame size in pixels
  int fps = 30;
  int crf = -1;              // quality; -1: the container's default
  std::string preset;        // x264 preset; empty: "medium"
  int64_t frames = 0;        // frames the video will have
  std::string audio;         // soundtrack MP3 file, looped; empty: no sound
  int32_t audioFrom = 0;     // DemoTime of the first frame: where the looped soundtrack starts
  std::string comment;       // stored in the video's comment tag; empty: none
  // A join: the video comes from these files (already encoded alike), copied, not from frames.
  std::vector<std::string> parts;
};

// The x264 presets --preset takes, fastest first, for checks and messages.
extern const char* const kPresets[10];
bool IsPreset(const std::string& name);

// The ffmpeg program to run, as an absolute path (so that changing folder afterwards cannot
// make another program of the same name run): $DEMO_FFMPEG when set, else "ffmpeg" found on
// $PATH. Empty when it is not there or not executable.
std::string FindEncoderProgram();

// Whether the encoders take frames of this size (each side at most 16384, and ffmpeg's bound on
// an image's area). False with a reason.
bool EncoderTakesSize(int width, int height, std::string* error);

// Whether a video can be written to `output`: not a folder (through any symbolic links), its
// folder there and writable. False with a reason.
bool CheckVideoOutput(const std::string& output, std::string* error);

// The argument vector (program name first) that encodes raw B, G, R, A frames from standard
// input into `target` with the settings' container, codecs and frame count (or, for a join,
// copies the video of the listed parts from `list`, an ffconcat file); with `pcm` set, that raw
// float file (rate and channels given) is the sound track. File names are
// passed with ffmpeg's "file:" prefix, so no name is read as an option or protocol.
std::vector<std::string> EncoderArguments(const std::string& program, const VideoSettings& settings,
                                          const std::string& target, const std::string& pcm = "",
                                          int rate = 0, int channels = 0, const std::string& list = "");

// Runs a program to its end; true when it exited with status 0. Its standard output is kept in
// `output` when that is given.
bool RunProgram(const std::vector<std::string>& args, std::string* output);

// The comment tag of a video file as ffmpeg reads it; empty when it has none or is no video.
std::string ReadComment(const std::string& program, const std::string& video);

class VideoEncoder {
 public:
  VideoEncoder() = default;
  // An encoder still running is aborted.
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Checks the output (not a folder, its folder writable), creates the temporary file (with the
  // mode of the file it will replace), prepares the soundtrack and starts ffmpeg. False with a
  // reason; nothing is left behind then.
  bool Start(const std::string& program, const VideoSettings& settings, std::string* error);
  // Writes one frame (width * height pixels) down the pipe; waits while ffmpeg is busy. False
  // once ffmpeg has stopped reading.
  bool WriteFrame(const uint32_t* frame);
  // Ends the input, waits for ffmpeg and renames the video into place. False with a reason when
  // ffmpeg failed or wrote nothing; the temporary files are then removed.
  bool Finish(std::string* error);
  // Stops ffmpeg and removes the temporary files.
  void Abort();

 private:
  // Closes the pipe and waits for ffmpeg. True when it exited with status 0.
  bool Stop();
  // Decodes the settings' soundtrack and writes the video's stretch of it into soundtrack_.
  bool PrepareSoundtrack(const std::string& program, const VideoSettings& settings, int* rate, int* channels,
                         std::string* error);
  void RemoveTemporaries();

  // Writes the ffconcat list of the settings' parts into list_.
  bool WritePartList(const VideoSettings& settings, std::string* error);

  std::string output_, temporary_, soundtrack_, list_;
  size_t frameBytes_ = 0;
  int pipe_ = -1;
  int pid_ = -1;
};

}  // namespace capture
