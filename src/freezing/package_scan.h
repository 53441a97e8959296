#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/records.h"
#include "platform/view_set.h"

namespace slx {

inline const std::string kPackagesPath = "/data/system/packages.list";

// The whitelist entries for the blacklist's names, in blacklist order: "0#"
// (user 0) followed by each name, a name listed twice giving two entries.
std::vector<std::string> buildChatApps(const TextList& blacklist);

struct PackageLine {
  std::string_view name;  // field 0
  std::string_view uid;   // field 1, empty when the line has none
};

// Splits a package-list line at single blanks (two in a row make an empty
// field) and keeps the two fields the tool uses.
PackageLine splitPackageLine(std::string_view line);

// Reads an open package list line by line and calls found(line's fields)
// for every line whose package is in `names`, in file order, each before the
// next line is read. Prints the line-too-long and read-failure lines; returns
// false when reading stopped part-way on an error.
bool findPackages(int fd, const ViewSet& names, const std::function<void(const PackageLine&)>& found);

struct ScanOutcome {
  bool opened = false;      // false: the package list couldn't be opened
  bool readFailed = false;  // reading stopped part-way on an error
};

// Reads the package list line by line and, for every line whose package is
// blacklisted, prints "<name> uid:<uid>" and at once freezes ("1", when
// `freeze`) and then thaws ("0", when `unfreeze`) that uid's processes.
ScanOutcome scanPackages(const TextList& blacklist, bool freeze, bool unfreeze);

}  // namespace slx
