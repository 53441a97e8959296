#pragma once

#include <span>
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

// The name under which the binary is the page's backend (argument zero's last
// path element); the module links it to the tool.
inline constexpr std::string_view kProgramName = "slxhelper-page";

// The most of standard input a request may take.
inline constexpr size_t kMaxRequestBytes = 4 * 1024 * 1024;

// Where the backend reads and writes: the device's fixed paths, unless a
// test gives others.
struct Places {
  BlacklistPlace blacklist;
  std::string packages = std::string(kPackagesPath);
  // The host module's settings, which the tool loads before anything else.
  std::string settingsFolder = std::string(kConfigFolderPath);
  std::string settings = std::string(kFreezerConfigPath);
};

// Whether argument zero names the backend.
bool isBackendName(std::string_view argumentZero);

// Runs the backend: the verb in `args` (the command line after argument
// zero), the request from standard input, the answer on standard output.
// Returns the exit status.
int serve(std::span<const std::string_view> args);

// The answer to one request, read whole.
Answer answer(std::string_view verb, std::string_view request, const Places& places = {});

// The verbs, each given the request object.
Answer readVerb(const json::Object& request, const Places& places);
Answer appsVerb(const json::Object& request, const Places& places);
Answer stateVerb(const json::Object& request, const Places& places);
Answer saveVerb(const json::Object& request, const Places& places);
// read, apps and state from 0 in one answer that keeps the bound.
Answer openVerb(const json::Object& request, const Places& places);

// What read, apps and state answer before their lists, written into `out`
// (an object being written), and the JSON texts of their lists' elements.
// The blacklist and the package list are read by the caller, once for an
// answer that holds several of them.
using PackageLines = Result<std::vector<PackageEntry>>;
std::vector<std::string> readMembers(std::string& out, BlacklistRead& read, const Places& places);
std::vector<std::string> appsMembers(std::string& out, const PackageLines& lines);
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
