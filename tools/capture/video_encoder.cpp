// Video output through the ffmpeg program (see video_encoder.h).
#include "tools/capture/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/capture/soundtrack.h"

extern char** environ;

namespace capture {

namespace {

const VideoContainer kContainers[] = {
    {".mp4", "mp4", "libx264", "aac", 20, 51},
    {".mkv", "matroska", "libx264", "aac", 20, 51},
    {".mov", "mov", "libx264", "aac", 20, 51},
    {".webm", "webm", "libvpx-vp9", "libopus", 32, 63},
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

bool Executable(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).lexically_normal().string(); }

// A path ffmpeg reads as a plain file whatever it looks like ("-x.mp4", "concat:a|b", ...).
std::string FileUrl(const std::string& path) { return "file:" + Absolute(path); }

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

// The file a path names once symbolic links are followed (the path itself when it is none).
// Empty when the links go round in a circle.
std::string FollowLinks(const std::string& path) {
  std::filesystem::path at = std::filesystem::absolute(path);
  std::error_code ec;
  for (int hops = 0; hops < 40; ++hops) {
    if (!std::filesystem::is_symlink(at, ec)) return at.lexically_normal().string();
    const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
    if (ec) return {};
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return {};
}

// Starts a program with the arguments; its standard input from `input` and its standard output
// into `output` when those are not -1. The process id, or -1 with a reason.
pid_t Spawn(const std::vector<std::string>& args, int input, int output, std::string* error) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, 1);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) return pid;
  *error = "cannot run " + args[0] + ": " + std::strerror(spawned);
  return -1;
}

// Waits for a process; true when it exited with status 0.
bool Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Creates an empty file beside `path` named ".NAME.XXXXXX" plus `suffix`, with `mode`. Its
// name, or empty with a reason.
std::string CreateBeside(const std::string& path, const char* suffix, mode_t mode, std::string* error) {
  const std::filesystem::path out(path);
  std::string name = out.parent_path().string() + "/." + out.filename().string() + ".XXXXXX" + suffix;
  const int fd = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
  if (fd < 0) {
    *error = "cannot create a file beside " + path + ": " + std::strerror(errno);
    return {};
  }
  fchmod(fd, mode);
  close(fd);
  return name;
}

}  // namespace

const VideoContainer* FindContainer(const std::string& path) {
  const std::string extension = Lower(std::filesystem::path(path).extension().string());
  for (const VideoContainer& c : kContainers)
    if (extension == c.extension) return &c;
  return nullptr;
}

std::string ContainerList() {
  std::string list;
  for (const VideoContainer& c : kContainers) list += (list.empty() ? "" : ", ") + std::string(c.extension);
  return list;
}

const char* const kPresets[10] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                  "medium",    "slow",      "slower",   "veryslow", "placebo"};

bool IsPreset(const std::string& name) {
  for (const char* preset : kPresets)
    if (name == preset) return true;
  return false;
}

std::string FindEncoderProgram() {
  if (const char* given = std::getenv("DEMO_FFMPEG"); given && *given)
    return Executable(given) ? Absolute(given) : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, colon - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/ffmpeg";
    if (Executable(candidate)) return Absolute(candidate);
    start = colon + 1;
  }
  return {};
}

bool EncoderTakesSize(int width, int height, std::string* error) {
  // x264 and libvpx take sides up to 16384; ffmpeg refuses any image with
  // (width + 128) * (height + 128) of INT_MAX / 8 or more.
  constexpr int64_t kMaxSide = 16384, kMaxPadded = 2147483647 / 8;
  if (width <= kMaxSide && height <= kMaxSide && (int64_t{width} + 128) * (height + 128) < kMaxPadded) return true;
  *error = "the video encoder takes no frames of " + std::to_string(width) + "x" + std::to_string(height) +
           " (each side at most 16384, and about 268 million pixels in all)";
  return false;
}

bool CheckVideoOutput(const std::string& output, std::string* error) {
  const std::string target = FollowLinks(output);
  std::error_code ec;
  if (target.empty()) {
    *error = output + " is a symbolic link that leads round in a circle";
    return false;
  }
  if (std::filesystem::is_directory(target, ec)) {
    *error = output + " is a folder; give a file name for the video";
    return false;
  }
  const std::string folder = std::filesystem::path(target).parent_path().string();
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    *error = "cannot write a video into " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<std::string> EncoderArguments(const std::string& program, const VideoSettings& settings,
                                          const std::string& target, const std::string& pcm, int rate,
                                          int channels, const std::string& list) {
  const VideoContainer* container = FindContainer(settings.output);
  if (!container) return {};
  const int crf = settings.crf >= 0 ? settings.crf : container->defaultCrf;
  const bool sound = !pcm.empty();
  std::vector<std::string> args = {program, "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  if (list.empty()) {
    // The frames: raw B, G, R, A bytes, top row first, at the video's rate.
    for (const std::string& a : {std::string("-f"), std::string("rawvideo"), std::string("-pix_fmt"), std::string("bgra"),
                                 std::string("-s"), std::to_string(settings.width) + "x" + std::to_string(settings.height),
                                 std::string("-framerate"), std::to_string(settings.fps), std::string("-i"),
                                 std::string("pipe:0")})
      args.push_back(a);
  } else {
    // The parts one after the other, read as local files only.
    for (const char* a : {"-f", "concat", "-safe", "0", "-protocol_whitelist", "file", "-i"}) args.push_back(a);
    args.push_back(FileUrl(list));
  }
  if (sound) {
    // The soundtrack, already placed and cut to the video's length sample by sample.
    for (const char* a : {"-f", "f32le", "-ar"}) args.push_back(a);
    args.push_back(std::to_string(rate));
    args.push_back("-ac");
    args.push_back(std::to_string(channels));
    args.push_back("-i");
    args.push_back(FileUrl(pcm));
  }
  for (const char* a : {"-map", "0:v"}) args.push_back(a);
  if (sound)
    for (const char* a : {"-map", "1:a"}) args.push_back(a);
  if (!list.empty()) {
    for (const char* a : {"-c:v", "copy"}) args.push_back(a);
  } else {
    for (const char* a : {"-c:v", container->videoCodec, "-pix_fmt", "yuv420p", "-crf"}) args.push_back(a);
    args.push_back(std::to_string(crf));
    if (std::strcmp(container->videoCodec, "libvpx-vp9") == 0) {
      for (const char* a : {"-b:v", "0", "-row-mt", "1", "-deadline", "good", "-cpu-used", "4"}) args.push_back(a);
    } else {
      args.push_back("-preset");
      args.push_back(settings.preset.empty() ? "medium" : settings.preset);
    }
  }
  if (!settings.comment.empty()) {
    args.push_back("-metadata");
    args.push_back("comment=" + settings.comment);
  }
  if (sound)
    for (const char* a : {"-c:a", container->audioCodec, "-b:a", "192k"}) args.push_back(a);
  // The input holds exactly the video's frames and the soundtrack exactly their length.
  args.push_back("-t");
  args.push_back(Seconds(static_cast<double>(settings.frames) / settings.fps));
  if (std::strcmp(container->muxer, "mp4") == 0 || std::strcmp(container->muxer, "mov") == 0)
    for (const char* a : {"-movflags", "+faststart"}) args.push_back(a);
  args.push_back("-f");
  args.push_back(container->muxer);
  args.push_back(FileUrl(target));
  return args;
}

VideoEncoder::~VideoEncoder() {
  if (pid_ > 0 || !temporary_.empty()) Abort();
}

bool VideoEncoder::Start(const std::string& program, const VideoSettings& settings, std::string* error) {
  if (!CheckVideoOutput(settings.output, error)) return false;
  output_ = FollowLinks(settings.output);
  frameBytes_ = static_cast<size_t>(settings.width) * settings.height * 4;
  // The temporary files sit beside the output (same file system, so the rename is atomic) and
  // start with a dot so that they do not look like finished videos. The video keeps the mode of
  // the file it replaces, else gets the usual permissions rather than a temporary file's.
  struct stat old {};
  const mode_t mask = umask(0);
  umask(mask);
  const mode_t mode = stat(output_.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : 0666 & ~mask;
  temporary_ = CreateBeside(output_, "", mode, error);
  if (temporary_.empty()) return false;

  int rate = 0, channels = 0;
  if ((!settings.audio.empty() && !PrepareSoundtrack(program, settings, &rate, &channels, error)) ||
      (!settings.parts.empty() && !WritePartList(settings, error))) {
    RemoveTemporaries();
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    RemoveTemporaries();
    return false;
  }
  const pid_t pid =
      Spawn(EncoderArguments(program, settings, temporary_, soundtrack_, rate, channels, list_), fds[0], -1, error);
  close(fds[0]);
  if (pid < 0) {
    close(fds[1]);
    RemoveTemporaries();
    return false;
  }
  pid_ = pid;
  pipe_ = fds[1];
  // A write to an encoder that has quit must fail with an error, not end this program.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

bool VideoEncoder::PrepareSoundtrack(const std::string& program, const VideoSettings& settings, int* rate,
                                     int* channels, std::string* error) {
  const std::string decoded = CreateBeside(output_, ".wav", 0600, error);
  if (decoded.empty()) return false;
  bool ok = RunProgram(DecodeArguments(program, FileUrl(settings.audio), FileUrl(decoded)), nullptr);
  if (!ok) *error = "cannot decode the soundtrack " + settings.audio + " as MP3";
  if (ok) soundtrack_ = CreateBeside(output_, ".pcm", 0600, error);
  ok = ok && !soundtrack_.empty();
  const int in = ok ? open(decoded.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  const int out = ok ? open(soundtrack_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC) : -1;
  if (ok && (in < 0 || out < 0)) {
    *error = "cannot prepare the soundtrack beside " + output_ + ": " + std::strerror(errno);
    ok = false;
  }
  PcmTrack track;
  ok = ok && ReadPcmTrack(in, &track, error) &&
       WriteLooped(in, track, SampleAt(settings.audioFrom, track.rate),
                   SamplesOf(settings.frames, settings.fps, track.rate), out, error);
  if (out >= 0 && close(out) != 0 && ok) {
    *error = std::string("cannot write the soundtrack: ") + std::strerror(errno);
    ok = false;
  }
  if (in >= 0) close(in);
  std::remove(decoded.c_str());
  *rate = track.rate;
  *channels = track.channels;
  return ok;
}

bool VideoEncoder::WriteFrame(const uint32_t* frame) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame);
  size_t left = frameBytes_;
  while (left > 0) {
    const ssize_t n = write(pipe_, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool VideoEncoder::Stop() {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  const bool ok = pid_ > 0 && Wait(pid_);
  pid_ = -1;
  return ok;
}

bool VideoEncoder::Finish(std::string* error) {
  const bool encoded = Stop();
  struct stat written {};
  if (!encoded || stat(temporary_.c_str(), &written) != 0 || written.st_size == 0) {
    *error = encoded ? "the encoder wrote nothing; no video was written to " + output_
                     : "the encoder failed; no video was written to " + output_;
    RemoveTemporaries();
    return false;
  }
  if (std::rename(temporary_.c_str(), output_.c_str()) != 0) {
    *error = "cannot move the video to " + output_ + ": " + std::strerror(errno);
    RemoveTemporaries();
    return false;
  }
  temporary_.clear();
  RemoveTemporaries();
  return true;
}

void VideoEncoder::Abort() {
  if (pid_ > 0) kill(pid_, SIGTERM);
  Stop();
  RemoveTemporaries();
}

bool VideoEncoder::WritePartList(const VideoSettings& settings, std::string* error) {
  list_ = CreateBeside(output_, ".ffconcat", 0600, error);
  if (list_.empty()) return false;
  // Names are quoted, a quote inside written as '\'' (the list's own escape).
  std::string text = "ffconcat version 1.0\n";
  for (const std::string& part : settings.parts) {
    std::string quoted;
    for (char c : FileUrl(part)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    text += "file '" + quoted + "'\n";
  }
  std::FILE* file = std::fopen(list_.c_str(), "w");
  const bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if ((file && std::fclose(file) != 0) || !ok) {
    *error = "cannot write the list of parts beside " + output_;
    return false;
  }
  return true;
}

bool RunProgram(const std::vector<std::string>& args, std::string* output) {
  int fds[2] = {-1, -1};
  if (output && pipe2(fds, O_CLOEXEC) != 0) return false;
  std::string error;
  const pid_t pid = Spawn(args, -1, fds[1], &error);
  if (output) {
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    while (pid >= 0 && (n = read(fds[0], buffer, sizeof buffer)) != 0) {
      if (n > 0)
        output->append(buffer, static_cast<size_t>(n));
      else if (errno != EINTR)
        break;
    }
    close(fds[0]);
  }
  return pid >= 0 && Wait(pid);
}

std::string ReadComment(const std::string& program, const std::string& video) {
  std::string text;
  if (!RunProgram({program, "-hide_banner", "-nostdin", "-loglevel", "error", "-protocol_whitelist", "file", "-i",
                   FileUrl(video), "-f", "ffmetadata", "pipe:1"},
                  &text))
    return {};
  // "comment=..." (the key in any case: Matroska keeps tags in capitals), with = ; # \ and
  // line ends escaped by a backslash.
  size_t at = 0;
  while (at < text.size() && Lower(text.substr(at, 8)) != "comment=") {
    at = text.find('\n', at);
    at = at == std::string::npos ? text.size() : at + 1;
  }
  std::string comment;
  for (size_t i = at + 8; i < text.size() && text[i] != '\n'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    comment += text[i];
  }
  return comment;
}

void VideoEncoder::RemoveTemporaries() {
  for (std::string* name : {&temporary_, &soundtrack_, &list_}) {
    if (!name->empty()) std::remove(name->c_str());
    name->clear();
  }
}

}  // namespace capture
