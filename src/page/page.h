#pragma once

#include <span>
#include <string>
#include <string_view>

#include "freezing/package_scan.h"
#include "json/value.h"
#include "page/answer.h"
#include "page/blacklist_file.h"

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

// The members that say what the blacklist's place held, as read and state
// answer them: "file", "message" (refused only), "token".
void appendFileMembers(std::string& out, const BlacklistRead& read);

// The blacklist's names as read and state see them: refused (kind and
// message changed) when one name alone is too long for an answer.
void refuseOverlongNames(BlacklistRead& read, const std::string& path);

}  // namespace slx::page
