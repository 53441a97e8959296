#include "page/packages.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "freezing/package_scan.h"
#include "platform/error_line.h"
#include "platform/line_reader.h"
#include "platform/unique_fd.h"

namespace slx::page {
namespace {

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Failure readPackageLines(const std::string& path, std::vector<PackageEntry>* lines) {
  lines->clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errorLine("open", path, errno);
  LineReader reader(fd.get(), path);
  for (;;) {
    std::optional<LineReader::Line> line;
    if (Failure failure = reader.next(&line)) return failure;
    if (!line) return std::nullopt;
    if (line->tooLong) continue;
    const PackageLine package = splitPackageLine(line->text);
    lines->push_back({std::string(package.name), std::string(package.uid)});
  }
}

std::string_view uidKind(std::string_view uid) {
  if (!allDigits(uid)) return "invalid-uid";
  // The value counts, as for the tool: "0001000" is the system server.
  constexpr uint64_t kFirstApplicationUid = 10000;
  uint64_t value = 0;
  for (const char c : uid) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value >= kFirstApplicationUid) return "app";
  }
  return "system";
}

bool isPlainUserZeroUid(std::string_view uid) {
  constexpr size_t kMostDigits = 5;  // 99999
  return allDigits(uid) && uid.size() <= kMostDigits && (uid.size() == 1 || uid[0] != '0');
}

}  // namespace slx::page
