// What the tool's exit status means, and what the shell's own statuses
// around it mean. Whether each app is frozen is the list's to say: it is
// read again after the run.

import { TOOL_PATH, TOOL_SECONDS } from './device.js';
import { t } from './texts.js';

// The tool's exit statuses (src/cli/exit_status.h, to which a test holds
// this table; docs/tool.md, "Exit statuses", tells each case),
// each with its text's key (texts.js: exit.<meaning>).
export const TOOL_EXITS = new Map([
  [0, 'done'],      // everything asked was done, single process groups aside
  [1, 'stopped'],   // a settings file couldn't be read or saved, or the package list read
  [2, 'options'],   // its options were refused; nothing was touched
]);

// The status the module's binary ends with for a program it stopped at its
// time limit (slxhelper-page limit; its kStoppedStatus, to which a test
// holds this), as timeout(1) gives it. Neither program ends with it itself.
export const STOPPED = 124;

export function statusWords(status) {
  if (status === null) return t('exit.none');
  if (TOOL_EXITS.has(status)) return t(`exit.${TOOL_EXITS.get(status)}`);
  switch (status) {
    case STOPPED: return t('exit.timedOut', TOOL_SECONDS, status);
    case 126: return t('exit.cantRun', TOOL_PATH);
    case 127: return t('exit.missing', TOOL_PATH);
    default:
      if (status > 128 && status < 160) return t('exit.signal', status - 128, status);
      return t('exit.other', status);
  }
}
