// state: for every package-list line the tool acts on, the process groups
// of the app's uid in user 0 and in the other users, and how many of them the
// kernel reports frozen. Read only: nothing is frozen or thawed.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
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

// The state of the uid's copy: no process group when it has no uid group.
CopyState uidState(const UidGroups& uidGroups, std::string_view uid) {
  const Result<UidGroup> group = uidGroups.open(uid);
  if (!group) return {};
  const Result<std::vector<std::string>> groups = listProcessGroups(*group);
  if (!groups) return {};
  return copyState(::dirfd(group->directory.get()), *groups);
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

std::string element(const UidGroups& uidGroups, const PackageEntry& line) {
  std::string out = "{";
  appendPackageMembers(out, line);
  addKey(out, "copies");
  out.push_back('[');
  // A uid that isn't a number never becomes part of a path.
  if (isUid(line.uid)) {
    appendCopy(out, 0, line.uid, uidState(uidGroups, line.uid));
    // Other users' uids come from the listing: plain decimal numbers.
    for (const UidGroups::Copy& copy : uidGroups.otherUsers(line.uid))
      appendCopy(out, copy.user, copy.uid, uidState(uidGroups, copy.uid));
  }
  out.append("]}");
  return out;
}

// What the tool would meet loading the host module's settings, which it
// loads before it does anything: "file", or why its run would end at once.
void appendSettingsMembers(std::string& out, const Places& places) {
  FreezerSetting setting;
  std::string unknownMembers;
  const Result<void> loaded = loadConfig(places.settings, setting, &unknownMembers);
  std::string_view kind = "file";
  if (!loaded) {
    // Told apart by the file system, not by the words: the file missing
    // (a dangling link too, as the tool follows links), or its folder.
    kind = "refused";
    struct stat st {};
    if (::stat(places.settings.c_str(), &st) != 0 && errno == ENOENT) {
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
    for (const PackageEntry& line : *lines)
      if (names.contains(line.name)) apps.push_back(element(uidGroups, line));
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
