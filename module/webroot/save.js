// Saving the list as edited over the file the page read, through the
// backend, which refuses when the file changed since.

import { saveBlacklist } from './device.js';
import { say } from './dom.js';
import { load } from './load.js';
import { page, saved } from './model.js';
import { t } from './texts.js';

export async function save() {
  const token = page.file === 'file' ? page.token : null;
  const result = await saveBlacklist(token, page.entries.map((entry) => entry.name));
  if (result.saved) {
    // The file holds the new list, whatever follows: the next save goes
    // over it, even where the page can't read it again now.
    saved(result.token);
    say('add-state', '');
    if (typeof result.warning !== 'string') say('save-state', t('save.done', { quoted: page.path ?? '' }), 'ok');
    else say('save-state', t('save.warning', { quoted: page.path ?? '' }, { quoted: result.warning }), 'ok');
    await load();
    return;
  }
  switch (result.reason) {
    case 'changed':
      say('save-state', t('save.changed'), 'error');
      break;
    case 'too-large':
      say('save-state', t('save.tooLarge', page.maxBytes ?? 0, { quoted: result.message ?? '' }), 'error');
      break;
    default:
      say('save-state', t('save.failed', { quoted: result.message ?? result.reason ?? t('save.noReason') }), 'error');
  }
}
