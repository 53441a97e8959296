#include "page/group_state.h"

#include <fcntl.h>

#include "platform/file.h"
#include "platform/unique_fd.h"

namespace slx::page {

bool isFrozen(int uidGroup, std::string_view group) {
  const std::string events = std::string(group) + "/cgroup.events";
  // Only the kernel's own file: a link there is not followed, and without
  // waiting.
  UniqueFd fd(::openat(uidGroup, events.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return false;
  // The kernel's file is a few lines long; anything longer isn't it.
  constexpr size_t kMaxEventsBytes = 4096;
  const Result<std::string> text = readOpenFile(fd.get(), events, kMaxEventsBytes);
  if (!text) return false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    if (rest.substr(0, end) == "frozen 1") return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

CopyState copyState(int uidGroup, const std::vector<std::string>& groups) {
  CopyState state;
  state.processes = groups.size();
  for (const std::string& group : groups)
    if (isFrozen(uidGroup, group)) ++state.frozen;
  return state;
}

}  // namespace slx::page
