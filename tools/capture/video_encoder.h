// Video output through the ffmpeg program (run as a separate process, never linked): raw frames
// go down a pipe to its standard input (from the frame queue's thread, so drawing overlaps with
// encoding), and ffmpeg muxes in the soundtrack. The video is written under a temporary name
// beside the output and renamed only when ffmpeg succeeds, so a failed run leaves no
// half-written file under the output's name.
// Depends on: POSIX (posix_spawn, pipes).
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
  int64_t frames = 0;        // frames the video will have
  std::string audio;         // soundtrack file, looped; empty: no sound
  double audioStart = 0.0;   // seconds into the looped soundtrack where the video starts
};

// The ffmpeg program to run: $DEMO_FFMPEG when set, else "ffmpeg" found on $PATH. Empty when it
// is not there or not executable.
std::string FindEncoderProgram();

// The argument vector (program name first) that encodes raw B, G, R, A frames from standard
// input into `target` with the settings' container, codecs, frame count and soundtrack. File
// names are passed with ffmpeg's "file:" prefix, so no name is read as an option or protocol.
std::vector<std::string> EncoderArguments(const std::string& program, const VideoSettings& settings,
                                          const std::string& target);

class VideoEncoder {
 public:
  VideoEncoder() = default;
  // An encoder still running is aborted.
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Creates the temporary file and starts ffmpeg. False with a reason.
  bool Start(const std::string& program, const VideoSettings& settings, std::string* error);
  // Writes one frame (width * height pixels) down the pipe; waits while ffmpeg is busy. False
  // once ffmpeg has stopped reading.
  bool WriteFrame(const uint32_t* frame);
  // Ends the input, waits for ffmpeg and renames the video into place. False with a reason when
  // ffmpeg failed; the temporary file is then removed.
  bool Finish(std::string* error);
  // Stops ffmpeg and removes the temporary file.
  void Abort();

 private:
  // Closes the pipe and waits for ffmpeg. True when it exited with status 0.
  bool Stop();

  std::string output_, temporary_;
  size_t frameBytes_ = 0;
  int pipe_ = -1;
  int pid_ = -1;
};

}  // namespace capture
