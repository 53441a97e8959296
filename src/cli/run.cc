#include "cli/run.h"

#include <chrono>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "config/speed_mode.h"
#include "config/whitelist.h"
#include "freezing/cgroup_freeze.h"
#include "freezing/package_scan.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/output.h"

namespace slx {
namespace {

// A step that stops the run ends it at once with status 1, after one stamped
// line on standard error unless the step printed why itself (the package
// list's failure is a line of standard output).
int endRun(const std::string& fatal) {
  if (!fatal.empty()) printError(fatalLine(fatal));
  return 1;
}

// How long a run waits for another one to finish with the settings. A run
// takes milliseconds; a holder that stays longer (a stopped run, a stray
// lock) is not waited for.
constexpr std::chrono::seconds kLockPatience{10};

}  // namespace

int runSequence(const Options& options) {
  APPList applist;
  if (auto failure = loadConfig(kBlacklistPath, applist, nullptr, kBlacklistMaxBytes)) return endRun(*failure);
  const std::vector<std::string> slxChatApps = buildChatApps(applist.Blacklist);

  // A run that may save takes the settings folder for itself before it loads
  // anything from it, and keeps it to its end: two runs at once (a timer that
  // freezes as the screen goes off and thaws as it comes on) then save one
  // after the other, the second from what the first saved. Without the lock
  // the run goes on as before; the loads report what is wrong with the folder.
  UniqueFd settingsLock;
  if (options.freeze || options.unfreeze || options.speedon || options.speedoff)
    settingsLock = lockFolder(kConfigFolderPath, kLockPatience);

  FreezerSetting setting;
  std::string unknownMembers;
  if (auto failure = loadConfig(kFreezerConfigPath, setting, &unknownMembers)) return endRun(*failure);

  // Both updates start from the whitelist as loaded, before either replaces it.
  TextList frozenWhiteAppSet;
  TextList thawedWhiteAppSet;
  if (options.freeze) frozenWhiteAppSet = removeFromWhitelist(setting.WhiteAppSet, slxChatApps);
  if (options.unfreeze) thawedWhiteAppSet = addToWhitelist(setting.WhiteAppSet, slxChatApps);

  const std::string ownCgroup = options.freeze ? ownCgroupPath() : std::string();
  // An absent blacklist names nothing, as an empty one does.
  std::span<const std::string> blacklist;
  if (applist.Blacklist) blacklist = *applist.Blacklist;
  const StepResult scan = scanPackages(blacklist, options.freeze, options.unfreeze, ownCgroup);
  // Without the package list nothing that was asked can be done.
  if (scan.stopped()) return endRun(scan.fatal);
  bool allDone = scan.done();

  if (options.speedon) {
    const StepResult on = changeSpeedMode(true);
    if (on.stopped()) return endRun(on.fatal);
    allDone = allDone && on.done();
  }
  if (options.speedoff) {
    const StepResult off = changeSpeedMode(false);
    if (off.stopped()) return endRun(off.fatal);
    allDone = allDone && off.done();
  }

  if (options.freeze) {
    printLine("Freeze,nowWhiteList:");
    const StepResult save = saveWhitelist(setting, std::move(frozenWhiteAppSet), unknownMembers);
    allDone = allDone && save.done();
  }
  if (options.unfreeze) {
    printLine("Unfreeze,nowWhiteList:");
    const StepResult save = saveWhitelist(setting, std::move(thawedWhiteAppSet), unknownMembers);
    allDone = allDone && save.done();
  }
  return allDone ? 0 : 1;
}

}  // namespace slx
