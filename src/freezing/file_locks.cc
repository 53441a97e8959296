#include "freezing/file_locks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "platform/file.h"
#include "platform/unique_fd.h"

namespace slx {
namespace {

// The words of a lock's line: its kind and what the kernel writes after it.
constexpr std::string_view kKinds[] = {"POSIX", "FLOCK", "OFDLCK", "ACCESS", "LEASE", "UNKNOWN"};

// The next blank-separated word of `rest`, taken off its front.
std::string_view nextWord(std::string_view& rest) {
  const size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const size_t end = rest.find(' ');
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return word;
}

// One line: whether it is a waiter's, and its pid if it names one; nothing
// for a line of another shape. "<id>: [->] <kind> <mode> <type> <pid> ...":
// the pid is the fourth word after the kind for every kind the kernel writes
// ("FLOCK  ADVISORY  WRITE", "POSIX  ADVISORY  READ", "LEASE  ACTIVE    READ",
// "UNKNOWN UNKNOWN  WRITE").
struct LockLine {
  bool waits;
  pid_t pid;  // 0: names no process
};
std::optional<LockLine> parseLine(std::string_view line) {
  std::string_view rest = line;
  const std::string_view id = nextWord(rest);
  if (id.size() < 2 || !id.ends_with(':')) return std::nullopt;
  for (const char c : id.substr(0, id.size() - 1))
    if (c < '0' || c > '9') return std::nullopt;
  std::string_view kind = nextWord(rest);
  const bool waits = kind == "->";
  if (waits) kind = nextWord(rest);
  bool known = false;
  for (const std::string_view k : kKinds) known = known || kind == k;
  if (!known) return std::nullopt;
  (void)nextWord(rest);  // ADVISORY, MANDATORY, ACTIVE, ...
  if (nextWord(rest).empty()) return std::nullopt;  // READ, WRITE, UNLCK
  const std::string_view pid = nextWord(rest);
  if (pid.empty() || nextWord(rest).empty()) return std::nullopt;  // the device and inode follow
  return LockLine{waits, pidOf(pid).value_or(0)};
}

}  // namespace

std::optional<pid_t> pidOf(std::string_view word) {
  if (word.empty() || word.size() > 10 || word.front() == '0') return std::nullopt;
  uint64_t value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > static_cast<uint64_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
  return static_cast<pid_t>(value);
}

std::vector<LockWait> parseLockWaits(std::string_view text) {
  std::vector<LockWait> waits;
  // The holder of the lock that the lines below it wait for; 0 while no
  // line of a lock held has come, or when that line named no process.
  pid_t holder = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::optional<LockLine> parsed = parseLine(line);
    if (!parsed) {
      // The waiters below a line that can't be read are no one's known.
      holder = 0;
    } else if (!parsed->waits) {
      holder = parsed->pid;
    } else if (holder != 0 && parsed->pid != 0) {
      waits.push_back({holder, parsed->pid});
    }
  }
  return waits;
}

std::vector<LockWait> readLockWaits(std::string_view path, size_t maxBytes) {
  const UniqueFd fd(::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return {};
  Result<std::string> text = readUpTo(fd.get(), path, maxBytes);
  if (!text) return {};
  // A line cut short at the bound is not a line.
  if (text->size() == maxBytes) text->resize(text->rfind('\n') == std::string::npos ? 0 : text->rfind('\n') + 1);
  return parseLockWaits(*text);
}

}  // namespace slx
