#pragma once

// What stays inside the page's backend: its answers, verbs and places.
// main() sees only page/backend.h.

#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "freezing/package_scan.h"
#include "json/value.h"
#include "page/answer.h"
#include "page/blacklist_file.h"
#include "page/packages.h"

namespace slx::page {

// Where the backend reads and writes: the device's fixed paths, unless a
// test gives others.
struct Places {
  BlacklistPlace blacklist;
  std::string packages = std::string(kPackagesPath);
  // The host module's settings, which the tool loads before anything else.
  std::string settingsFolder = std::string(kConfigFolderPath);
  std::string settings = std::string(kFreezerConfigPath);
};

// The answer to one request, read whole.
Answer answer(std::string_view verb, std::string_view request, const Places& places = {});

// The verbs in files of their own, each given the request object (read,
// apps and open are beside answer()).
Answer stateVerb(const json::Object& request, const Places& places);
Answer saveVerb(const json::Object& request, const Places& places);

// What state answers before its list, written into `out` (an object being
// written), and the JSON texts of its list's elements; open answers the
// same. The blacklist and the package list are read by the caller, once
// for an answer that holds several lists.
using PackageLines = Result<std::vector<PackageEntry>>;
std::vector<std::string> stateMembers(std::string& out, BlacklistRead& read, const PackageLines& lines,
                                      const Places& places);

// The members that say what the blacklist's place held, as read and state
// answer them: "file", "message" (refused only), "token".
void appendFileMembers(std::string& out, const BlacklistRead& read);

// The members "name", "uid" and "kind" of a package-list line, as apps and
// state answer them.
void appendPackageMembers(std::string& out, const PackageEntry& line);

// The JSON texts of the blacklist's names, as read and state see them: none,
// and the file refused (kind and message changed), when one name alone is
// too long for an answer.
std::vector<std::string> nameTexts(BlacklistRead& read, const std::string& path);

}  // namespace slx::page
