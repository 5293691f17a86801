#include "workspace/workspace_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system_reason.h"

namespace px {
namespace {

// The system's reasons, and a loop of links, which a folder path may hold.
std::string reasonFor(int error) {
  if (error == ELOOP) return "its path holds a loop of links";
  return systemReason(error);
}

Status folderError(const std::string& path, const std::string& reason) {
  return Status::error("The workspace folder \"" + path + "\" could not be read: " + reason + ".");
}

}  // namespace

Status checkWorkspaceFolder(const std::string& path) {
  if (path.empty()) return folderError(path, "it does not exist");
  // Without blocking: a FIFO given as the folder must not hold the run.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return folderError(path, reasonFor(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return folderError(path, reasonFor(error));
  }
  if (!S_ISDIR(status.st_mode)) {
    ::close(fd);
    return folderError(path, "it is not a folder");
  }
  // A folder that can be opened may still refuse its entries (read without
  // execute permission, or the other way round on some file systems).
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    const int error = errno;
    ::close(fd);
    return folderError(path, reasonFor(error));
  }
  errno = 0;
  const bool read = ::readdir(folder) != nullptr || errno == 0;
  const int error = errno;
  ::closedir(folder);
  if (!read) return folderError(path, reasonFor(error));
  return Status();
}

}  // namespace px
