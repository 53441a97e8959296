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
#include "platform/result.h"
#include "platform/unique_fd.h"

namespace slx {
namespace {

// A settings file that can't be loaded ends the run at once: one stamped
// line on standard error.
ExitStatus endRun(const Error& failure) {
  printError(fatalLine(failure.what));
  return ExitStatus::Stopped;
}

// How long a run waits for another one to finish with the settings. A run
// takes milliseconds; a holder that stays longer (a stopped run, a stray
// lock) is not waited for.
constexpr std::chrono::seconds kLockPatience{10};

}  // namespace

ExitStatus runSequence(const Options& options) {
  APPList applist;
  if (Result<void> loaded = loadConfig(kBlacklistPath, applist, nullptr, kBlacklistMaxBytes); !loaded)
    return endRun(loaded.error());
  const std::vector<std::string> slxChatApps = buildChatApps(applist.Blacklist);

  // A run that may save takes the settings folder for itself before it loads
  // anything from it, and keeps it to its end: two runs at once (a timer that
  // freezes as the screen goes off and thaws as it comes on) then save one
  // after the other, the second from what the first saved. Without the lock
  // the run goes on as before, saying nothing of it; the loads report what is
  // wrong with the folder.
  const bool saves = options.freeze || options.unfreeze || options.speedon || options.speedoff;
  const Result<UniqueFd> settingsLock = saves ? lockFolder(kConfigFolderPath, kLockPatience) : UniqueFd();

  FreezerSetting setting;
  std::string unknownMembers;
  if (Result<void> loaded = loadConfig(kFreezerConfigPath, setting, &unknownMembers); !loaded)
    return endRun(loaded.error());

  // Both updates start from the whitelist as loaded, before either replaces it.
  TextList frozenWhiteAppSet;
  TextList thawedWhiteAppSet;
  if (options.freeze) frozenWhiteAppSet = removeFromWhitelist(setting.WhiteAppSet, slxChatApps);
  if (options.unfreeze) thawedWhiteAppSet = addToWhitelist(setting.WhiteAppSet, slxChatApps);

  const std::string ownCgroup = options.freeze ? ownCgroupPath() : std::string();
  // Without the package list nothing that was asked can be done: its line,
  // and the run ends as stopped.
  const Result<UniqueFd> packagesfile = openPackageList();
  if (!packagesfile) {
    printLine(packagesfile.error().what);
    return ExitStatus::Stopped;
  }

  // What fails from here on is reported as it comes, the run goes on, and
  // it ends as stopped.
  bool allDone = true;
  const auto report = [&allDone](const Result<void>& done) {
    if (done) return;
    printLine(done.error().what);
    allDone = false;
  };
  // An absent blacklist names nothing, as an empty one does.
  std::span<const std::string> blacklist;
  if (applist.Blacklist) blacklist = *applist.Blacklist;
  report(scanPackages(packagesfile->get(), blacklist, options.freeze, options.unfreeze, ownCgroup));

  for (const bool status : {true, false}) {
    if (!(status ? options.speedon : options.speedoff)) continue;
    AdvanceSetting advanceSetting;
    std::string advanceUnknownMembers;
    if (Result<void> loaded = loadConfig(kAdvanceConfigPath, advanceSetting, &advanceUnknownMembers); !loaded)
      return endRun(loaded.error());
    // A save that failed is reported before the line that confirms it,
    // which follows all the same.
    report(changeSpeedMode(advanceSetting, status, advanceUnknownMembers));
    printLine(status ? "speedmode turn on" : "speedmode turn off");
  }

  if (options.freeze) {
    printLine("Freeze,nowWhiteList:");
    report(saveWhitelist(setting, std::move(frozenWhiteAppSet), unknownMembers));
    printLine(formatList(setting.WhiteAppSet));
  }
  if (options.unfreeze) {
    printLine("Unfreeze,nowWhiteList:");
    report(saveWhitelist(setting, std::move(thawedWhiteAppSet), unknownMembers));
    printLine(formatList(setting.WhiteAppSet));
  }
  return allDone ? ExitStatus::Done : ExitStatus::Stopped;
}

}  // namespace slx
