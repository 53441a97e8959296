// Running the tool from a button: what its exit status means, its output,
// and the state read again after it.

import { MAX_OUTPUT, runTool } from './device.js';
import { $, say } from './dom.js';
import { statusWords } from './exits.js';
import { showState, stateOrSay } from './load.js';
import { t } from './texts.js';

export async function act(action, label) {
  say('run-state', t('run.running', label));
  let result;
  try {
    result = await runTool(action);
  } catch (error) {
    // No answer came (the page's own timer, a failed bridge): the line says
    // so rather than "running" beside controls that work again; the notice
    // tells why.
    say('run-state', t('run.said', label, t('exit.none')), 'error');
    throw error;
  }
  say('run-state', t('run.said', label, statusWords(result.status)), result.status === 0 ? 'ok' : 'error');
  $('run-details').hidden = false;
  $('run-summary').textContent = t('run.output', result.status === null ? t('run.noStatus') : t('run.status', result.status));
  say('run-cut', result.cut ? t('run.cut', MAX_OUTPUT / 1024) : '');
  $('run-output').textContent = result.output;
  if (result.status === null) await stateOrSay();
  else showState(result.state);
}
