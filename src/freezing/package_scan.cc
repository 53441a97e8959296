#include "freezing/package_scan.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <functional>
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

constexpr size_t kBatch = 16;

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

bool findPackages(int fd, const ViewSet& names, const std::function<void(const PackageLine&)>& found) {
  LineReader reader(fd);
  std::string_view batch[kBatch];
  for (;;) {
    // The lines already buffered are looked up a batch at a time, their
    // slots asked for before the first probe; the blacklist's table can be
    // far larger than the caches. Each found package is still handled before
    // the next line is read from the file.
    if (const size_t count = reader.nextBuffered(batch, kBatch); count > 0) {
      PackageLine packages[kBatch];
      uint64_t hashes[kBatch];
      for (size_t i = 0; i < count; ++i) {
        packages[i] = splitPackageLine(batch[i]);
        names.prefetch(hashes[i] = ViewSet::hashOf(packages[i].name));
      }
      for (size_t i = 0; i < count; ++i)
        if (names.contains(packages[i].name, hashes[i])) found(packages[i]);
      continue;
    }
    std::string_view line;
    switch (reader.next(&line)) {
      case LineReader::Status::End: return true;
      case LineReader::Status::Error:
        printLine(std::string(kFailurePrefix) + errorLine("read", kPackagesPath, reader.error()));
        return false;
      case LineReader::Status::TooLong:
        printLine("can not read packages.list line " + std::to_string(reader.lineNumber()) + ": line too long");
        continue;
      case LineReader::Status::Line: break;
    }
    const PackageLine package = splitPackageLine(line);
    if (names.contains(package.name)) found(package);
  }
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
  if (blacklist) names.insertEach(*blacklist);
  outcome.readFailed = !findPackages(packagesfile.get(), names, [&](const PackageLine& package) {
    std::string line;
    line.reserve(package.name.size() + 5 + package.uid.size());
    line.append(package.name).append(" uid:").append(package.uid);
    printLine(line);
    if (freeze) changeFreezeStatus(package.uid, "1");
    if (unfreeze) changeFreezeStatus(package.uid, "0");
  });
  return outcome;
}

}  // namespace slx
