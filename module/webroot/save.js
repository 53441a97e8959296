// Saving the list as edited over the file the page read, through the
// backend, which refuses when the file changed since.

import { saveBlacklist } from './device.js';
import { say } from './dom.js';
import { load } from './load.js';
import { page } from './model.js';
import { t } from './texts.js';

export async function save() {
  const token = page.file === 'file' ? page.token : null;
  const result = await saveBlacklist(token, page.entries.map((entry) => entry.name));
  if (result.saved) {
    await load({ apps: false });
    say('add-state', '');
    say('save-state', t('save.done', { quoted: page.path ?? '' }), 'ok');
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
