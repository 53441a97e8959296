#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace slx {

inline constexpr std::string_view kPackagesPath = "/data/system/packages.list";

struct PackageLine {
  std::string_view name;  // field 0
  std::string_view uid;   // field 1, empty when the line has none
};

// Splits a package-list line at single blanks (two in a row make an empty
// field) and keeps the two fields the tool uses.
PackageLine splitPackageLine(std::string_view line);

// Opens the package list for reading. What went wrong: "can not read
// packages.list open <path>: ...".
Result<UniqueFd> openPackageList();

// Reads the package list line by line and, for every line whose package is
// blacklisted, prints "<name> uid:<uid>" and at once freezes (when `freeze`)
// and then thaws (when `unfreeze`) that uid's processes, before the next line
// is read. A run that freezes or thaws then does the same for every copy of
// the app that another user (a work profile, an app clone) runs now, user by
// user: "<name> uid:<that user's uid>", then its groups. What keeps one
// app's groups from being looked at, and a line too long to read, are printed
// as they come and the scan goes on. The process group at `ownCgroup` (the
// tool's own) is not frozen. Returns what went wrong when reading the list
// failed part-way: "can not read packages.list read <path>: ...".
Result<void> scanPackages(int packagesfile, std::span<const std::string> blacklist, bool freeze, bool unfreeze,
                          std::string_view ownCgroup = {});

}  // namespace slx
