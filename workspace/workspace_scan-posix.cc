// The workspace walk over POSIX calls. Every folder below the workspace is
// opened one name at a time from the workspace's own descriptor, each step
// with O_NOFOLLOW, so no link (one swapped in during the scan included) can
// lead out of it; files are opened the same way, without blocking, and
// looked at with fstat before a byte is read.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "workspace/workspace_scan.h"

namespace px {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Instant modifiedOf(const struct stat& status) {
  return static_cast<Instant>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec * 1e-9;
}

// Reading must not change the file either: no access time where the system
// allows us to leave it (O_NOATIME is refused for another user's file).
int openFile(int folder, const char* name) {
  const int fd = ::openat(folder, name, kFileFlags | O_NOATIME);
  if (fd >= 0 || errno != EPERM) return fd;
  return ::openat(folder, name, kFileFlags);
}

struct Pending {
  std::string path;  // "" for the workspace itself
  size_t depth;
  bool ignoreFilesSafe;  // libgit2 may read the .gitignore files down to here
};

class Walk {
 public:
  Walk(const ScanLimits& limits, const std::function<Instant()>& now,
       const std::function<void(const ScannedEntry&)>& visit)
      : limits_(limits), now_(now), visit_(visit), start_(now()) {}

  ScanReport run(const std::string& folder, const GitTreeOpener& openGit) {
    Descriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    struct stat rootStatus {};
    if (root.get() < 0 || ::fstat(root.get(), &rootStatus) != 0) return finish();
    device_ = rootStatus.st_dev;
    if (openGit) git_ = openGit(folder);
    if (git_) {
      report_.git = true;
      for (std::string& path : git_->trackedFiles()) {
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
          trackedFolders_.insert(path.substr(0, slash));
        }
        tracked_.insert(std::move(path));
      }
    }
    std::deque<Pending> pending;
    pending.push_back({"", 0, true});
    while (!pending.empty() && !overLimit()) {
      Pending next = std::move(pending.front());
      pending.pop_front();
      Descriptor opened = openBelow(root.get(), next.path);
      if (opened.get() < 0) continue;
      scanFolder(std::move(opened), next, pending);
    }
    if (!pending.empty()) report_.cutShort = true;
    return finish();
  }

 private:
  ScanReport finish() {
    report_.seconds = now_() - start_;
    return report_;
  }

  bool overLimit() {
    if (report_.entries >= limits_.entries || now_() - start_ > limits_.seconds) {
      report_.cutShort = true;
      return true;
    }
    return false;
  }

  // The folder at `path` below `root`, one name at a time, never through a
  // link, never onto another file system.
  Descriptor openBelow(int root, const std::string& path) {
    Descriptor current(::dup(root));
    size_t begin = 0;
    while (current.get() >= 0 && begin < path.size()) {
      size_t end = path.find('/', begin);
      if (end == std::string::npos) end = path.size();
      const std::string name = path.substr(begin, end - begin);
      current = Descriptor(::openat(current.get(), name.c_str(), kFolderFlags));
      begin = end + 1;
    }
    struct stat status {};
    if (current.get() < 0 || ::fstat(current.get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_dev != device_) {
      return Descriptor();
    }
    return current;
  }

  // Whether libgit2 may read this folder's .gitignore: there is none, or it
  // is a regular file (a FIFO there would hold libgit2 for ever).
  static bool ignoreFileSafe(int folder) {
    struct stat status {};
    if (::fstatat(folder, ".gitignore", &status, AT_SYMLINK_NOFOLLOW) != 0) return true;
    return S_ISREG(status.st_mode);
  }

  bool wanted(const std::string& path, std::string_view name, bool folder, bool ignoreFilesSafe) {
    if (!git_) return name.front() != '.' && (!folder || !isSkippedFolder(name));
    if (name == ".git") return false;
    if (folder ? trackedFolders_.count(path) != 0 : tracked_.count(path) != 0) return true;
    // Untracked: only what git is known not to ignore.
    return ignoreFilesSafe && !git_->ignored(path, folder);
  }

  void scanFolder(Descriptor folder, const Pending& at, std::deque<Pending>& pending) {
    const bool ignoreFilesSafe = at.ignoreFilesSafe && (!git_ || ignoreFileSafe(folder.get()));
    const int fd = folder.get();
    DIR* stream = ::fdopendir(::dup(fd));
    if (stream == nullptr) return;
    std::vector<std::pair<std::string, unsigned char>> entries;
    while (const dirent* entry = ::readdir(stream)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (++report_.entries > limits_.entries) {
        report_.cutShort = true;
        break;
      }
      entries.emplace_back(name, entry->d_type);
    }
    ::closedir(stream);
    std::sort(entries.begin(), entries.end());
    for (auto& [name, type] : entries) {
      if (overLimit()) return;
      if (!isUsableName(name)) continue;
      if (type == DT_UNKNOWN) {
        struct stat status {};
        if (::fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_LNK;
      }
      if (type != DT_DIR && type != DT_REG) continue;  // links, FIFOs, sockets, devices
      const std::string path = at.path.empty() ? name : at.path + "/" + name;
      if (!wanted(path, name, type == DT_DIR, ignoreFilesSafe)) continue;
      if (type == DT_DIR) {
        if (at.depth + 1 > limits_.depth) continue;
        ++report_.folders;
        ScannedEntry entry;
        entry.path = path;
        entry.folder = true;
        visit_(entry);
        pending.push_back({path, at.depth + 1, ignoreFilesSafe});
      } else {
        scanFile(fd, name, path);
      }
    }
  }

  void scanFile(int folder, const std::string& name, const std::string& path) {
    ScannedEntry entry;
    entry.path = path;
    entry.language = sourceLanguageOf(name);
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
      return;
    }
    entry.modified = modifiedOf(status);
    ++report_.files;
    const auto size = static_cast<size_t>(status.st_size);
    if (entry.language == SourceLanguage::kNone || size == 0 || size > limits_.fileBytes ||
        report_.bytesRead + size > limits_.bytes) {
      visit_(entry);
      return;
    }
    Descriptor file(openFile(folder, name.c_str()));
    struct stat opened {};
    // What was opened is checked again: the entry may have changed since.
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        static_cast<size_t>(opened.st_size) > limits_.fileBytes) {
      visit_(entry);
      return;
    }
    buffer_.resize(std::min(static_cast<size_t>(opened.st_size), limits_.bytes - report_.bytesRead));
    size_t got = 0;
    while (got < buffer_.size()) {
      const ssize_t n = ::read(file.get(), buffer_.data() + got, buffer_.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    report_.bytesRead += got;
    ++report_.filesRead;
    const std::string_view text(buffer_.data(), got);
    if (!looksBinary(text)) entry.text = text;
    visit_(entry);
  }

  const ScanLimits& limits_;
  const std::function<Instant()>& now_;
  const std::function<void(const ScannedEntry&)>& visit_;
  const Instant start_;
  dev_t device_ = 0;
  std::unique_ptr<GitTree> git_;
  std::unordered_set<std::string> tracked_;
  std::unordered_set<std::string> trackedFolders_;
  std::string buffer_;
  ScanReport report_;
};

}  // namespace

ScanReport scanWorkspace(const std::string& folder, const ScanLimits& limits,
                         const std::function<Instant()>& now, const GitTreeOpener& openGit,
                         const std::function<void(const ScannedEntry&)>& visit) {
  return Walk(limits, now, visit).run(folder, openGit);
}

}  // namespace px
