#include "cli/run.h"

#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/speed_mode.h"
#include "config/whitelist.h"
#include "freezing/package_scan.h"
#include "platform/file.h"
#include "platform/output.h"

namespace slx {
namespace {

const std::string kConfigFolderPath = "/data/system/Slumbrix/config";

}  // namespace

int runSequence(const Options& options) {
  APPList applist;
  loadConfig(kBlacklistPath, applist);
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
  loadConfig(kFreezerConfigPath, setting, &unmatched);

  const ScanOutcome scan = scanPackages(applist.Blacklist, options.freeze, options.unfreeze);
  // Without the package list nothing that was asked can be done.
  if (!scan.opened) return 1;
  bool allDone = !scan.readFailed;

  if (options.speedon) allDone &= changeSpeedMode(true);
  if (options.speedoff) allDone &= changeSpeedMode(false);

  // Both updates start from the whitelist as loaded.
  if (options.freeze) {
    const TextList newWhiteAppSet = removeFromWhitelist(setting.WhiteAppSet, slxChatApps);
    printLine("Freeze,nowWhiteList:");
    allDone &= freezer(setting, unmatched, newWhiteAppSet);
  }
  if (options.unfreeze) {
    const TextList newWhiteAppSet = addToWhitelist(setting.WhiteAppSet, slxChatApps);
    printLine("Unfreeze,nowWhiteList:");
    allDone &= freezer(setting, unmatched, newWhiteAppSet);
  }
  return allDone ? 0 : 1;
}

}  // namespace slx
