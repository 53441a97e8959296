// Running the tool from a button: what its exit status means, its output,
// and the state read again after it.

import { MAX_OUTPUT, runTool, TOOL_PATH } from './device.js';
import { $, say } from './dom.js';
import { stateOrSay } from './load.js';

// What the exit status means, as the tool's README tells it. Whether each
// app is frozen is the list's to say: it is read again after the run.
function statusWords(status) {
  if (status === null) return 'no exit status came back.';
  switch (status) {
    case 0: return 'the tool ran to its end (exit status 0). The list shows what is frozen now.';
    case 1: return 'the tool stopped early or couldn\'t save a file (exit status 1); its output says why.';
    case 2: return 'the tool refused its options (exit status 2).';
    case 126: return `${TOOL_PATH} can't be run (exit status 126).`;
    case 127: return `${TOOL_PATH} isn't there (exit status 127): is the module installed?`;
    default:
      if (status > 128 && status < 160) return `the tool was killed by signal ${status - 128} (exit status ${status}).`;
      return `the tool ended with exit status ${status}.`;
  }
}

export async function act(action, label) {
  say('run-state', `${label}: running…`);
  const result = await runTool(action);
  say('run-state', `${label}: ${statusWords(result.status)}`, result.status === 0 ? 'ok' : 'error');
  $('run-details').hidden = false;
  $('run-summary').textContent = `The tool's output (${result.status === null ? 'no exit status' : `exit status ${result.status}`})`;
  say('run-cut', result.cut ? `Only the last ${MAX_OUTPUT / 1024} KiB of the output are shown.` : '');
  $('run-output').textContent = result.output;
  await stateOrSay();
}
