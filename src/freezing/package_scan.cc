#include "freezing/package_scan.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "freezing/cgroup_freeze.h"
#include "platform/error_line.h"
#include "platform/line_reader.h"
#include "platform/output.h"

namespace slx {
namespace {

constexpr std::string_view kFailurePrefix = "can not read packages.list ";

}  // namespace

PackageLine splitPackageLine(std::string_view line) {
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return {line, {}};
  const std::string_view rest = line.substr(first + 1);
  return {line.substr(0, first), rest.substr(0, rest.find(' '))};
}

Result<UniqueFd> openPackageList() {
  UniqueFd packagesfile(::open(std::string(kPackagesPath).c_str(), O_RDONLY | O_CLOEXEC));
  if (!packagesfile.valid()) return Failed{std::string(kFailurePrefix) + errorLine("open", kPackagesPath, errno)};
  return packagesfile;
}

Failure scanPackages(int packagesfile, std::span<const std::string> blacklist, bool freeze, bool unfreeze,
                     std::string_view ownCgroup) {
  // Hashed, so that a run costs the same per line whatever the blacklist's length.
  const std::unordered_set<std::string_view> names(blacklist.begin(), blacklist.end());
  // Only a run that freezes or thaws looks for groups.
  std::optional<UidGroups> uidGroups;
  if (freeze || unfreeze) uidGroups.emplace();
  RunBinder binder;

  // One app's failure is printed here and leaves the others going.
  const auto freezeOrThaw = [&](std::string_view uid) {
    if (freeze) {
      if (Failure failure = changeFreezeStatus(*uidGroups, binder, uid, FreezeState::Frozen, ownCgroup)) printLine(*failure);
    }
    if (unfreeze) {
      if (Failure failure = changeFreezeStatus(*uidGroups, binder, uid, FreezeState::Thawed)) printLine(*failure);
    }
  };

  LineReader reader(packagesfile, kPackagesPath);
  for (;;) {
    std::optional<LineReader::Line> line;
    if (Failure failure = reader.next(&line)) return std::string(kFailurePrefix) + *failure;
    if (!line) return std::nullopt;
    if (line->tooLong) {
      printLine(std::string(kFailurePrefix) + "line " + std::to_string(line->number) + ": line too long");
      continue;
    }
    const PackageLine package = splitPackageLine(line->text);
    if (!names.contains(package.name)) continue;
    printLine(std::string(package.name) + " uid:" + std::string(package.uid));
    if (!uidGroups) continue;
    freezeOrThaw(package.uid);
    // The uid groups of the other users' copies come from the listing the
    // run made anyway; a copy that runs no process has none.
    for (const UidGroups::Copy& copy : uidGroups->otherUsers(package.uid)) {
      printLine(std::string(package.name) + " uid:" + copy.uid);
      freezeOrThaw(copy.uid);
    }
  }
}

}  // namespace slx
