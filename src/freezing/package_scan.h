#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/step_result.h"

namespace slx {

inline const std::string kPackagesPath = "/data/system/packages.list";

struct PackageLine {
  std::string_view name;  // field 0
  std::string_view uid;   // field 1, empty when the line has none
};

// Splits a package-list line at single blanks (two in a row make an empty
// field) and keeps the two fields the tool uses.
PackageLine splitPackageLine(std::string_view line);

// Reads the package list line by line and, for every line whose package is
// blacklisted, prints "<name> uid:<uid>" and at once freezes (when `freeze`)
// and then thaws (when `unfreeze`) that uid's processes, before the next line
// is read. The process group at `ownCgroup` (the tool's own) is not frozen.
// Stopped when the list can't be opened, Failed when reading it stopped
// part-way on an error; either is printed.
StepResult scanPackages(std::span<const std::string> blacklist, bool freeze, bool unfreeze,
                        std::string_view ownCgroup = {});

}  // namespace slx
