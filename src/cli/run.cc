#include "cli/run.h"

#include <string>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "config/speed_mode.h"
#include "config/whitelist.h"
#include "freezing/package_scan.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/output.h"

namespace slx {
namespace {

// A settings file that can't be loaded ends the run at once: one stamped
// line on standard error, status 1.
int endRun(const std::string& failure) {
  printError(fatalLine(failure));
  return 1;
}

}  // namespace

int runSequence(const Options& options) {
  APPList applist;
  if (auto failure = loadConfig(kBlacklistPath, applist)) return endRun(*failure);
  const std::vector<std::string> slxChatApps = buildChatApps(applist.Blacklist);

  // A run that may save takes the settings folder for itself before it loads
  // anything from it, and keeps it to its end: two runs at once (a timer that
  // freezes as the screen goes off and thaws as it comes on) then save one
  // after the other, the second from what the first saved. Without the lock
  // the run goes on as before; the loads report what is wrong with the folder.
  UniqueFd settingsLock;
  if (options.freeze || options.unfreeze || options.speedon || options.speedoff)
    settingsLock = lockFolder(kConfigFolderPath);

  FreezerSetting setting;
  std::string unmatched;
  if (auto failure = loadConfig(kFreezerConfigPath, setting, &unmatched)) return endRun(*failure);

  // Both updates start from the whitelist as loaded, before either replaces it.
  TextList frozenWhiteAppSet;
  TextList thawedWhiteAppSet;
  if (options.freeze) frozenWhiteAppSet = removeFromWhitelist(setting.WhiteAppSet, slxChatApps);
  if (options.unfreeze) thawedWhiteAppSet = addToWhitelist(setting.WhiteAppSet, slxChatApps);

  const ScanOutcome scan = scanPackages(applist.Blacklist, options.freeze, options.unfreeze);
  // Without the package list nothing that was asked can be done.
  if (!scan.opened) return 1;
  bool allDone = !scan.readFailed;

  if (options.speedon) {
    const SpeedModeOutcome on = changeSpeedMode(true);
    if (on.loadFailure) return endRun(*on.loadFailure);
    allDone &= on.saved;
  }
  if (options.speedoff) {
    const SpeedModeOutcome off = changeSpeedMode(false);
    if (off.loadFailure) return endRun(*off.loadFailure);
    allDone &= off.saved;
  }

  if (options.freeze) {
    printLine("Freeze,nowWhiteList:");
    allDone &= !saveWhitelist(setting, std::move(frozenWhiteAppSet), unmatched);
  }
  if (options.unfreeze) {
    printLine("Unfreeze,nowWhiteList:");
    allDone &= !saveWhitelist(setting, std::move(thawedWhiteAppSet), unmatched);
  }
  return allDone ? 0 : 1;
}

}  // namespace slx
