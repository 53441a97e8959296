// What the tool's exit status means, and what the shell's own statuses
// around it mean. Whether each app is frozen is the list's to say: it is
// read again after the run.

import { TOOL_PATH } from './device.js';

// The tool's exit statuses (its README's "Exit status" tells each case).
export const TOOL_EXITS = new Map([
  [0, 'done'],      // everything asked was done, single process groups aside
  [1, 'stopped'],   // a settings file couldn't be read or saved, or the package list read
  [2, 'options'],   // its options were refused; nothing was touched
]);

const toolWords = {
  done: 'the tool ran to its end (exit status 0). The list shows what is frozen now.',
  stopped: 'the tool stopped early or couldn\'t save a file (exit status 1); its output says why.',
  options: 'the tool refused its options (exit status 2).',
};

export function statusWords(status) {
  if (status === null) return 'no exit status came back.';
  if (TOOL_EXITS.has(status)) return toolWords[TOOL_EXITS.get(status)];
  switch (status) {
    case 126: return `${TOOL_PATH} can't be run (exit status 126).`;
    case 127: return `${TOOL_PATH} isn't there (exit status 127): is the module installed?`;
    default:
      if (status > 128 && status < 160) return `the tool was killed by signal ${status - 128} (exit status ${status}).`;
      return `the tool ended with exit status ${status}.`;
  }
}
