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

// A path ffmpeg reads as a plain file whatever it looks like ("-x.mp4", "concat:a|b", ...).
std::string FileUrl(const std::string& path) {
  return "file:" + std::filesystem::absolute(path).lexically_normal().string();
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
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

std::string FindEncoderProgram() {
  if (const char* given = std::getenv("DEMO_FFMPEG"); given && *given)
    return Executable(given) ? std::string(given) : std::string();
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, colon - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/ffmpeg";
    if (Executable(candidate)) return candidate;
    start = colon + 1;
  }
  return {};
}

std::vector<std::string> EncoderArguments(const std::string& program, const VideoSettings& settings,
                                          const std::string& target) {
  const VideoContainer* container = FindContainer(settings.output);
  if (!container) return {};
  const int crf = settings.crf >= 0 ? settings.crf : container->defaultCrf;
  const bool sound = !settings.audio.empty();
  std::vector<std::string> args = {program, "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                                   // The frames: raw B, G, R, A bytes, top row first, at the video's rate.
                                   "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                                   std::to_string(settings.width) + "x" + std::to_string(settings.height),
                                   "-framerate", std::to_string(settings.fps), "-i", "pipe:0"};
  if (sound) {
    // The show loops its soundtrack from the first frame: the track loops here too.
    for (const char* a : {"-stream_loop", "-1", "-i"}) args.push_back(a);
    args.push_back(FileUrl(settings.audio));
  }
  for (const char* a : {"-map", "0:v"}) args.push_back(a);
  if (sound)
    for (const char* a : {"-map", "1:a"}) args.push_back(a);
  for (const char* a : {"-c:v", container->videoCodec, "-pix_fmt", "yuv420p", "-crf"}) args.push_back(a);
  args.push_back(std::to_string(crf));
  if (std::strcmp(container->videoCodec, "libvpx-vp9") == 0)
    for (const char* a : {"-b:v", "0", "-row-mt", "1", "-deadline", "good", "-cpu-used", "4"}) args.push_back(a);
  else
    for (const char* a : {"-preset", "medium"}) args.push_back(a);
  if (sound) {
    // The track starts at the video's first instant (sample-exact) and is cut with the video.
    args.push_back("-af");
    args.push_back("atrim=start=" + Seconds(settings.audioStart) + ",asetpts=PTS-STARTPTS");
    for (const char* a : {"-c:a", container->audioCodec, "-b:a", "192k"}) args.push_back(a);
  }
  // The input holds exactly the video's frames; the length cuts the looped soundtrack with them.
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
  if (pid_ > 0) Abort();
}

bool VideoEncoder::Start(const std::string& program, const VideoSettings& settings, std::string* error) {
  output_ = settings.output;
  frameBytes_ = static_cast<size_t>(settings.width) * settings.height * 4;
  // The temporary file sits beside the output (same file system, so the rename is atomic) and
  // starts with a dot so that it does not look like a finished video.
  const std::filesystem::path out(output_);
  std::string name = (out.parent_path().empty() ? std::filesystem::path(".") : out.parent_path()).string() + "/." +
                     out.filename().string() + ".XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = "cannot create a file beside " + output_ + ": " + std::strerror(errno);
    return false;
  }
  // The finished video gets the usual permissions, not the private ones of a temporary file.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  temporary_ = name;

  const std::vector<std::string> args = EncoderArguments(program, settings, temporary_);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    Abort();
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (spawned != 0) {
    close(fds[1]);
    *error = "cannot run " + program + ": " + std::strerror(spawned);
    Abort();
    return false;
  }
  pid_ = pid;
  pipe_ = fds[1];
  // A write to an encoder that has quit must fail with an error, not end this program.
  signal(SIGPIPE, SIG_IGN);
  return true;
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
  bool ok = false;
  if (pid_ > 0) {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  pid_ = -1;
  return ok;
}

bool VideoEncoder::Finish(std::string* error) {
  if (!Stop()) {
    *error = "the encoder failed; no video was written to " + output_;
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  if (std::rename(temporary_.c_str(), output_.c_str()) != 0) {
    *error = "cannot move the video to " + output_ + ": " + std::strerror(errno);
    std::remove(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

void VideoEncoder::Abort() {
  if (pid_ > 0) kill(pid_, SIGTERM);
  Stop();
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

}  // namespace capture
