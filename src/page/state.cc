// state: for every package-list line the tool acts on, the process groups
// of the app's uid in user 0 and in the other users, and how many of them the
// kernel reports frozen. Read only: nothing is frozen or thawed.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "config/config_file.h"
#include "config/records.h"
#include "freezing/uid_groups.h"
#include "page/group_state.h"
#include "page/packages.h"
#include "page/page.h"

namespace slx::page {
namespace {

using Clock = std::chrono::steady_clock;

// The state of the uid's copy: no process group when it has no uid group.
CopyState uidState(const UidGroups& uidGroups, std::string_view uid, Clock::time_point settled) {
  const Result<UidGroup> group = uidGroups.open(uid);
  if (!group) return {};
  const Result<std::vector<std::string>> groups = listProcessGroups(*group);
  if (!groups) return {};
  return copyState(::dirfd(group->directory.get()), *groups, settled);
}

void appendCopy(std::string& out, uint64_t user, std::string_view uid, const CopyState& state) {
  if (!out.ends_with('[')) out.push_back(',');
  out.push_back('{');
  addNumber(out, "user", user);
  addText(out, "uid", uid);
  addNumber(out, "processes", state.processes);
  addNumber(out, "frozen", state.frozen);
  out.push_back('}');
}

std::string element(const UidGroups& uidGroups, const PackageEntry& line, Clock::time_point settled) {
  std::string out = "{";
  appendPackageMembers(out, line);
  addKey(out, "copies");
  out.push_back('[');
  // A uid that isn't a number never becomes part of a path.
  if (isUid(line.uid)) {
    appendCopy(out, 0, line.uid, uidState(uidGroups, line.uid, settled));
    // Other users' uids come from the listing: plain decimal numbers.
    for (const UidGroups::Copy& copy : uidGroups.otherUsers(line.uid))
      appendCopy(out, copy.user, copy.uid, uidState(uidGroups, copy.uid, settled));
  }
  out.append("]}");
  return out;
}

// The most of the host module's settings that the state reads: far beyond
// any whitelist a phone holds, so that what the tool reads whole is read
// whole here too.
constexpr size_t kMaxSettingsBytes = 8 * 1024 * 1024;

// What the tool would meet loading the host module's settings, which it
// loads before it does anything: "file", or why its run would end at once.
void appendSettingsMembers(std::string& out, const Places& places) {
  FreezerSetting setting;
  std::string unknownMembers;
  const Result<void> loaded = loadConfig(places.settings, setting, &unknownMembers, kMaxSettingsBytes);
  std::string_view kind = "file";
  if (!loaded) {
    // Told apart by the failure's kind, not by its words: the file isn't
    // there (nor is a dangling link's target, as the tool follows links);
    // then one look tells whether its folder is. Anything else, a file in
    // the folder's place (ENOTDIR) too, is the tool's fatal line.
    kind = "refused";
    if (loaded.error().kind.errnum() == ENOENT) {
      struct stat st {};
      if (::stat(places.settingsFolder.c_str(), &st) == 0) kind = S_ISDIR(st.st_mode) ? "missing" : "refused";
      else if (errno == ENOENT) kind = "no-folder";
    }
  }
  addText(out, "settings", kind);
  if (kind == "refused") addText(out, "settingsMessage", loaded.error().what);
}

}  // namespace

std::vector<std::string> stateMembers(std::string& out, BlacklistRead& read, const PackageLines& lines,
                                      const Places& places) {
  // Refused as read refuses it.
  (void)nameTexts(read, places.blacklist.file);
  const bool packagesReadable = static_cast<bool>(lines);

  // Exactly the lines the tool acts on: every one whose name is blacklisted,
  // each with what runs now (looked at again for every page: a handful of
  // apps on a phone).
  std::vector<std::string> apps;
  if (read.kind == FileKind::File && read.list.Blacklist && packagesReadable) {
    const std::unordered_set<std::string_view> names(read.list.Blacklist->begin(), read.list.Blacklist->end());
    const UidGroups uidGroups;
    // One wait for every group told to freeze, however many apps and copies.
    const Clock::time_point settled = Clock::now() + kSettleWait;
    for (const PackageEntry& line : *lines)
      if (names.contains(line.name)) apps.push_back(element(uidGroups, line, settled));
  }

  appendFileMembers(out, read);
  addLiteral(out, "packagesReadable", packagesReadable ? "true" : "false");
  appendSettingsMembers(out, places);
  return apps;
}

Answer stateVerb(const json::Object& request, const Places& places) {
  return listAnswer(request, "apps", [&](std::string& out) {
    BlacklistRead read = readBlacklist(places.blacklist);
    return stateMembers(out, read, readPackageLines(places.packages), places);
  });
}

}  // namespace slx::page
