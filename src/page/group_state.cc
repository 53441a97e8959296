#include "page/group_state.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file.h"
#include "platform/unique_fd.h"

namespace slx::page {
namespace {

// The kernel's files are a few lines long; anything longer isn't one.
constexpr size_t kMaxControlBytes = 4096;

// How often a group being waited for is looked at again even without the
// kernel's word: a file that doesn't signal a change (one that isn't the
// kernel's) is then still seen to change.
constexpr std::chrono::milliseconds kLookAgain{50};

// A control file of the group, only the kernel's own: a link there is not
// followed, and without waiting.
UniqueFd openControl(int uidGroup, std::string_view group, std::string_view file) {
  const std::string path = std::string(group) + "/" + std::string(file);
  return UniqueFd(::openat(uidGroup, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
}

// Whether the text holds the line `line`.
bool holdsLine(std::string_view text, std::string_view line) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (text.substr(0, end) == line) return true;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

// Whether the open cgroup.events says frozen, read from its start: the
// kernel's file is read afresh so, and its next change signalled.
bool saysFrozen(int events) {
  if (::lseek(events, 0, SEEK_SET) < 0) return false;
  const Result<std::string> text = readOpenFile(events, "cgroup.events", kMaxControlBytes);
  return text && holdsLine(*text, "frozen 1");
}

// Whether the group was told to freeze: its cgroup.freeze holds 1.
bool toldToFreeze(int uidGroup, std::string_view group) {
  const UniqueFd fd = openControl(uidGroup, group, "cgroup.freeze");
  if (!fd.valid()) return false;
  const Result<std::string> text = readOpenFile(fd.get(), "cgroup.freeze", kMaxControlBytes);
  return text && (*text == "1" || *text == "1\n");
}

}  // namespace

bool isFrozen(int uidGroup, std::string_view group) {
  const UniqueFd fd = openControl(uidGroup, group, "cgroup.events");
  return fd.valid() && saysFrozen(fd.get());
}

CopyState copyState(int uidGroup, const std::vector<std::string>& groups,
                    std::chrono::steady_clock::time_point settled) {
  CopyState state;
  state.processes = groups.size();
  // The groups on their way to frozen, by their open cgroup.events.
  std::vector<UniqueFd> freezing;
  for (const std::string& group : groups) {
    UniqueFd events = openControl(uidGroup, group, "cgroup.events");
    if (!events.valid()) continue;
    if (saysFrozen(events.get())) ++state.frozen;
    else if (toldToFreeze(uidGroup, group)) freezing.push_back(std::move(events));
  }
  // The kernel signals a change of cgroup.events to poll() with POLLPRI
  // (and POLLERR); a group that stays unfrozen, a process that doesn't stop,
  // is counted as it is once the time is up.
  while (!freezing.empty()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(settled - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    std::vector<pollfd> watched;
    for (const UniqueFd& events : freezing) watched.push_back({events.get(), POLLPRI, 0});
    const auto step = std::min<std::chrono::milliseconds>(left, kLookAgain);
    if (::poll(watched.data(), watched.size(), static_cast<int>(step.count())) < 0 && errno != EINTR) break;
    const auto frozenNow = std::remove_if(freezing.begin(), freezing.end(),
                                          [](const UniqueFd& events) { return saysFrozen(events.get()); });
    state.frozen += static_cast<size_t>(freezing.end() - frozenNow);
    freezing.erase(frozenNow, freezing.end());
  }
  return state;
}

}  // namespace slx::page
