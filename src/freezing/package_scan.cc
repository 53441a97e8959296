#include "freezing/package_scan.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "freezing/cgroup_freeze.h"
#include "freezing/line_reader.h"
#include "platform/error_line.h"
#include "platform/output.h"
#include "platform/unique_fd.h"
#include "platform/view_set.h"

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

std::vector<std::string> buildChatApps(const TextList& blacklist) {
  std::vector<std::string> slxChatApps;
  if (!blacklist) return slxChatApps;
  slxChatApps.reserve(blacklist->size());
  for (const std::string& name : *blacklist) slxChatApps.push_back("0#" + name);
  return slxChatApps;
}

ScanOutcome scanPackages(const TextList& blacklist, bool freeze, bool unfreeze) {
  ScanOutcome outcome;
  UniqueFd packagesfile(::open(kPackagesPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!packagesfile.valid()) {
    printLine(std::string(kFailurePrefix) + errorLine("open", kPackagesPath, errno));
    return outcome;
  }
  outcome.opened = true;

  ViewSet names(blacklist ? blacklist->size() : 0);
  if (blacklist)
    for (const std::string& name : *blacklist) names.insert(name);

  LineReader reader(packagesfile.get());
  std::string_view line;
  for (;;) {
    switch (reader.next(&line)) {
      case LineReader::Status::End: return outcome;
      case LineReader::Status::Error:
        printLine(std::string(kFailurePrefix) + errorLine("read", kPackagesPath, reader.error()));
        outcome.readFailed = true;
        return outcome;
      case LineReader::Status::TooLong:
        printLine("can not read packages.list line " + std::to_string(reader.lineNumber()) + ": line too long");
        continue;
      case LineReader::Status::Line: break;
    }
    const PackageLine package = splitPackageLine(line);
    if (!names.contains(package.name)) continue;
    printLine(std::string(package.name) + " uid:" + std::string(package.uid));
    if (freeze) changeFreezeStatus(package.uid, "1");
    if (unfreeze) changeFreezeStatus(package.uid, "0");
  }
}

}  // namespace slx
