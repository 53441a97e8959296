// Running the tool from a button: what its exit status means, its output,
// and the state read again after it.

import { MAX_OUTPUT, runTool, TOOL_SECONDS } from './device.js';
import { $, say } from './dom.js';
import { statusWords } from './exits.js';
import { showState, stateOrSay } from './load.js';

export async function act(action, label) {
  say('run-state', `${label}: running…`);
  const result = await runTool(action);
  const words = result.stopped ? `the tool didn't finish within ${TOOL_SECONDS} s, so the shell stopped it ` +
    `(exit status ${result.status}); its output so far is below.` : statusWords(result.status);
  say('run-state', `${label}: ${words}`, result.status === 0 ? 'ok' : 'error');
  $('run-details').hidden = false;
  $('run-summary').textContent = `The tool's output (${result.status === null ? 'no exit status' : `exit status ${result.status}`})`;
  say('run-cut', result.cut ? `Only the last ${MAX_OUTPUT / 1024} KiB of the output are shown.` : '');
  $('run-output').textContent = result.output;
  if (result.status === null) await stateOrSay();
  else showState(result.state);
}
