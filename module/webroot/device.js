// Every command the page runs as root. Each is a fixed text; the page's data
// (the new blacklist, and the old one to compare with) joins it only through
// dataCommand(), and each comes back through enveloped() (shell.js).

import { exec } from './bridge.js';
import { dataCommand, enveloped, fromBase64, unwrap } from './shell.js';

export const TOOL_PATH = '/data/adb/modules/slxhelper/system/bin/slxhelper';

// The module's own binary by its full path, which is there with or without a
// mount metamodule.
const TOOL_OPTIONS = { freeze: '-freeze', thaw: '-unfreeze', speedOn: '-speedon', speedOff: '-speedoff' };

// The blacklist as a regular file only: a FIFO put in its place would hold
// the read up, and a link to nowhere or a folder is what the tool refuses
// too. One byte more than the tool reads is enough to know it is too large;
// a file that can't be read comes back empty, which the tool, asked next,
// explains. Both files go as base64, so that any byte survives the way back.
const READ = `f=/sdcard/Android/slxhelper/blacklist.json
if [ -f "$f" ]; then
  echo '#blacklist file'
  head -c 1048577 "$f" 2>/dev/null | base64
elif [ -e "$f" ] || [ -L "$f" ]; then
  echo '#blacklist other'
elif [ -d /sdcard/Android/slxhelper ]; then
  echo '#blacklist missing'
else
  echo '#blacklist no-folder'
fi
echo '#packages'
base64 /data/system/packages.list 2>/dev/null || echo '#packages unreadable'`;

const decoder = new TextDecoder();

function asText(bytes) {
  return decoder.decode(bytes);
}

// What to say when a command's answer didn't come back whole.
function noAnswer(result) {
  const said = [result.stderr, result.stdout].filter((text) => text.trim() !== '').join('\n');
  return said === '' ? `the root shell ended with status ${result.code} and said nothing` : said;
}

async function run(body) {
  return unwrap(await exec(enveloped(body)));
}

// The blacklist file and the package list:
//   { blacklist: { kind, bytes }, packages: bytes | null }, kind being file,
//   other (not a regular file), missing or no-folder; or { failure }.
export async function readDevice() {
  const result = await run(READ);
  if (result.status === null) return { failure: noAnswer(result) };
  const blacklist = { kind: null, bytes: null };
  let packages = null;
  let section = null;
  let base64 = '';
  const finish = () => {
    if (section === 'blacklist' && blacklist.kind === 'file') blacklist.bytes = fromBase64(base64);
    if (section === 'packages' && packages === null) packages = fromBase64(base64);
    base64 = '';
  };
  const lines = asText(result.output).split('\n');
  // Anything but base64 between the markers is a shell's complaint.
  const strange = lines.filter((line) => !/^(#.*|[A-Za-z0-9+/=]*)$/.test(line));
  if (strange.length > 0) return { failure: strange.join('\n') };
  for (const line of lines) {
    if (line.startsWith('#blacklist ')) {
      section = 'blacklist';
      blacklist.kind = line.slice(11);
    } else if (line === '#packages') {
      finish();
      section = 'packages';
    } else if (line === '#packages unreadable') {
      packages = false;
    } else {
      base64 += line;
    }
  }
  finish();
  if (blacklist.kind === null) return { failure: asText(result.output) };
  return { blacklist, packages: packages || null };
}

// The tool's own word on the blacklist: the fatal line it ends a run with,
// without its time stamp, or null. A run without options changes nothing;
// the blacklist is the first thing it reads.
export async function askTool() {
  const result = await run(TOOL_PATH);
  if (result.status !== 1) return null;
  const lines = asText(result.output).split('\n');
  for (const line of lines.reverse()) {
    const fatal = /^[0-9]{4}\/[0-9]{2}\/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} (.*)$/.exec(line);
    if (fatal) return fatal[1];
  }
  return null;
}

// Runs the tool with one option (freeze, thaw, speedOn, speedOff):
// { status, output } with its standard output and error as a terminal shows
// them, or { status: null, output } when no status came back.
export async function runTool(action) {
  const result = await run(`${TOOL_PATH} ${TOOL_OPTIONS[action]}`);
  if (result.status === null) return { status: null, output: noAnswer(result) };
  return { status: result.status, output: asText(result.output) };
}

// The new text goes to a file of its own in the same folder, named after
// this shell's process, which no other writer uses; it is flushed to the
// disk, and only then renamed over blacklist.json, so that whenever the
// phone is cut off the file holds the old list or the new one. Any failure
// removes the new file and leaves the old one as it was.
//
// Flushing: Android's toybox has fsync FILE; BusyBox's sync FILE flushes the
// file; a sync that takes no file (toybox's) flushes every file system, the
// file's among them. After the rename the folder is flushed the same way.
function saveBody(check, text) {
  return `d=/sdcard/Android/slxhelper
f=$d/blacklist.json
t=$d/.blacklist.json.$$.new
${check}
flush() { if command -v fsync >/dev/null; then fsync "$1"; else sync "$1"; fi; }
rm -f "$t"
if ! (set -C && ${dataCommand(text)} >"$t"); then rm -f "$t"; exit 1; fi
flush "$t" || { rm -f "$t"; exit 1; }
mv -f "$t" "$f" || { rm -f "$t"; exit 1; }
flush "$d" || sync
echo '#saved'`;
}

// Saving over the file as it was read: if it changed since (another app, a
// file manager), nothing is written, least of all over a text that the page
// never checked.
function unchanged(old) {
  return `if ! [ -f "$f" ] || ! ${dataCommand(old)} | cmp -s - "$f"; then echo '#changed'; exit 1; fi`;
}

// Creating it, with its folder, where there was none.
const ABSENT = `if [ -e "$f" ] || [ -L "$f" ]; then echo '#changed'; exit 1; fi
mkdir -p "$d" || exit 1`;

// Writes `text` as the blacklist: over `old` (the bytes the page read), or
// where there was none when `old` is null.
//   { saved: true } | { changed: true } | { failure }
export async function saveBlacklist(old, text) {
  const result = await run(saveBody(old === null ? ABSENT : unchanged(old), text));
  if (result.status === null) return { failure: noAnswer(result) };
  const output = asText(result.output);
  if (result.status === 0 && output.split('\n').includes('#saved')) return { saved: true };
  if (output.split('\n').includes('#changed')) return { changed: true };
  return { failure: output.trim() === '' ? `exit status ${result.status}` : output.trim() };
}
