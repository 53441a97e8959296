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
  if (!packagesfile.valid()) return Error(std::string(kFailurePrefix) + errorLine("open", kPackagesPath, errno), errno);
  return packagesfile;
}

Result<void> scanPackages(int packagesfile, std::span<const std::string> blacklist, bool freeze, bool unfreeze,
                          std::string_view ownCgroup) {
  // Hashed, so that a run costs the same per line whatever the blacklist's length.
  const std::unordered_set<std::string_view> names(blacklist.begin(), blacklist.end());
  // Only a run that freezes or thaws looks for groups.
  std::optional<UidGroups> uidGroups;
  if (freeze || unfreeze) uidGroups.emplace();
  FreezeRun run(unfreeze);

  // One app's failure is printed here and leaves the others going.
  const auto freezeOrThaw = [&](std::string_view uid) {
    if (freeze) {
      if (Result<void> done = changeFreezeStatus(*uidGroups, run, uid, FreezeState::Frozen, ownCgroup); !done)
        printLine(done.error().what);
    }
    if (unfreeze) {
      if (Result<void> done = changeFreezeStatus(*uidGroups, run, uid, FreezeState::Thawed); !done)
        printLine(done.error().what);
    }
  };

  LineReader reader(packagesfile, kPackagesPath);
  for (;;) {
    std::optional<LineReader::Line> line;
    if (Result<void> read = reader.next(&line); !read) {
      // The groups met so far get their later rounds all the same.
      run.finish();
      return Error(std::string(kFailurePrefix) + read.error().what, read.error().kind);
    }
    if (!line) {
      run.finish();
      return {};
    }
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
