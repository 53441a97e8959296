#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace slx::page {

// One line of the package list as the tool reads it: its name and its uid
// field.
struct PackageEntry {
  std::string name;
  std::string uid;
};

// Reads the package list at `path` a line at a time, as the tool's scan
// does: the name and uid of every line in order, lines too long for the tool
// left out. What went wrong: the error line when it can't be opened or read.
Result<std::vector<PackageEntry>> readPackageLines(const std::string& path);

// What the tool does with a uid field: "invalid-uid" when it isn't all ASCII
// digits (nothing is done with it), "system" below 10000 by its value (never
// frozen), else "app".
std::string_view uidKind(std::string_view uid);

}  // namespace slx::page
