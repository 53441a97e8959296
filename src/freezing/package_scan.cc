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
#include "platform/unique_fd.h"

namespace slx {
namespace {

const std::string kFailurePrefix = "can not read packages.list ";

}  // namespace

PackageLine splitPackageLine(std::string_view line) {
  const size_t first = line.find(' ');
  if (first == std::string_view::npos) return {line, {}};
  const std::string_view rest = line.substr(first + 1);
  return {line.substr(0, first), rest.substr(0, rest.find(' '))};
}

StepResult scanPackages(std::span<const std::string> blacklist, bool freeze, bool unfreeze,
                        std::string_view ownCgroup) {
  UniqueFd packagesfile(::open(kPackagesPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!packagesfile.valid()) {
    printLine(kFailurePrefix + errorLine("open", kPackagesPath, errno));
    return {StepResult::Kind::Stopped, {}};
  }

  // Hashed, so that a run costs the same per line whatever the blacklist's length.
  const std::unordered_set<std::string_view> names(blacklist.begin(), blacklist.end());

  // Only a run that freezes or thaws looks for groups.
  std::optional<UidGroups> uidGroups;
  if (freeze || unfreeze) uidGroups.emplace();

  LineReader reader(packagesfile.get());
  std::string_view line;
  for (;;) {
    switch (reader.next(&line)) {
      case LineReader::Status::End: return {StepResult::Kind::Done, {}};
      case LineReader::Status::Error:
        printLine(kFailurePrefix + errorLine("read", kPackagesPath, reader.error()));
        return {StepResult::Kind::Failed, {}};
      case LineReader::Status::TooLong:
        printLine("can not read packages.list line " + std::to_string(reader.lineNumber()) + ": line too long");
        continue;
      case LineReader::Status::Line: break;
    }
    const PackageLine package = splitPackageLine(line);
    if (!names.contains(package.name)) continue;
    printLine(std::string(package.name) + " uid:" + std::string(package.uid));
    if (freeze) changeFreezeStatus(*uidGroups, package.uid, FreezeState::Frozen, ownCgroup);
    if (unfreeze) changeFreezeStatus(*uidGroups, package.uid, FreezeState::Thawed);
  }
}

}  // namespace slx
