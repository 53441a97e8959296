// state: for every package-list line the tool acts on, the process groups
// of the app's uid in user 0 and in the other users, and how many of them the
// kernel reports frozen. Read only: nothing is frozen or thawed.
#include <dirent.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "freezing/cgroup_freeze.h"
#include "json/writer.h"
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
  out.append(R"({"user":)").append(std::to_string(user)).append(R"(,"uid":)");
  json::appendText(out, uid);
  out.append(R"(,"processes":)").append(std::to_string(state.processes));
  out.append(R"(,"frozen":)").append(std::to_string(state.frozen)).push_back('}');
}

std::string element(const UidGroups& uidGroups, const PackageEntry& line) {
  const std::string_view kind = uidKind(line.uid);
  std::string out = R"({"name":)";
  json::appendText(out, line.name);
  out.append(R"(,"uid":)");
  json::appendText(out, line.uid);
  out.append(R"(,"kind":)");
  json::appendText(out, kind);
  out.append(R"(,"copies":[)");
  // A uid that isn't a number never becomes part of a path.
  if (kind != "invalid-uid") {
    appendCopy(out, 0, line.uid, uidState(uidGroups, line.uid));
    // Other users' uids come from the listing: plain decimal numbers.
    for (const std::string& uid : uidGroups.otherUsers(line.uid)) {
      out.push_back(',');
      appendCopy(out, std::stoull(uid) / kPerUserUidRange, uid, uidState(uidGroups, uid));
    }
  }
  out.append("]}");
  return out;
}

}  // namespace

Answer stateVerb(const json::Object& request, const Places& places) {
  size_t from = 0;
  if (Failure failure = listStart(request, &from)) return badRequest(*failure);
  BlacklistRead read = readBlacklist(places.blacklist);
  refuseOverlongNames(read, places.blacklist.file());
  const Result<std::vector<PackageEntry>> lines = readPackageLines(places.packages);
  const bool packagesReadable = static_cast<bool>(lines);

  // Exactly the lines the tool acts on: every one whose name is blacklisted.
  std::vector<const PackageEntry*> acted;
  if (read.kind == FileKind::File && read.list.Blacklist && packagesReadable) {
    const std::unordered_set<std::string_view> names(read.list.Blacklist->begin(), read.list.Blacklist->end());
    for (const PackageEntry& line : *lines)
      if (names.contains(line.name)) acted.push_back(&line);
  }

  std::string out = opening();
  appendFileMembers(out, read);
  out.append(R"(,"packagesReadable":)").append(packagesReadable ? "true" : "false");
  const UidGroups uidGroups;
  const auto text = [&](size_t i) { return element(uidGroups, *acted[i]); };
  if (Failure failure = pagedAnswer(out, "apps", acted.size(), from, text)) return failedAnswer(*failure);
  return {std::move(out), 0};
}

}  // namespace slx::page
