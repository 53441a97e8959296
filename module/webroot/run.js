// Running the tool from a button: what its exit status means, its output,
// and the state read again after it.

import { MAX_OUTPUT, runTool, TOOL_SECONDS } from './device.js';
import { $, say } from './dom.js';
import { statusWords } from './exits.js';
import { showState, stateOrSay } from './load.js';
import { t } from './texts.js';

export async function act(action, label) {
  say('run-state', t('run.running', label));
  const result = await runTool(action);
  const words = result.stopped ? t('exit.timedOut', TOOL_SECONDS, result.status) : statusWords(result.status);
  say('run-state', t('run.said', label, words), result.status === 0 ? 'ok' : 'error');
  $('run-details').hidden = false;
  $('run-summary').textContent = t('run.output', result.status === null ? t('run.noStatus') : t('run.status', result.status));
  say('run-cut', result.cut ? t('run.cut', MAX_OUTPUT / 1024) : '');
  $('run-output').textContent = result.output;
  if (result.status === null) await stateOrSay();
  else showState(result.state);
}
