// Every command the page runs as root. Each is a fixed text. The device work
// (reading the blacklist, the package list and the freezer's state, saving)
// is the module's own binary's, started as slxhelper-page with one fixed
// word; the request goes to it as data through dataCommand() and the answer
// comes back through enveloped() (shell.js).

import { exec } from './bridge.js';
import { dataCommand, enveloped, unwrap } from './shell.js';

// The module's binaries by their full paths, which are there with or without
// a mount metamodule (module/customize.sh makes the slxhelper-page link).
export const MODULE_BIN = '/data/adb/modules/slxhelper/system/bin';
export const TOOL_PATH = `${MODULE_BIN}/slxhelper`;
export const BACKEND_PATH = `${MODULE_BIN}/slxhelper-page`;

const TOOL_OPTIONS = { freeze: '-freeze', thaw: '-unfreeze', speedOn: '-speedon', speedOff: '-speedoff' };
const VERBS = new Set(['read', 'apps', 'state', 'save']);

// How long a command may take before the page gives its controls back. The
// backend only reads a few files; the tool writes a control file per
// process group.
export const BACKEND_TIMEOUT_MS = 20_000;
export const TOOL_TIMEOUT_MS = 60_000;

// The backend's answers are at most 512 KiB; anything longer isn't one, and
// stops here rather than at the bridge, which drops answers of about 2 MB.
const MAX_ANSWER = 600_000;
// What the page keeps of the tool's output: the end, where the outcome is.
export const MAX_OUTPUT = 64 * 1024;
// Pages of one list at most, and fresh starts when the file changed between
// pages: a list that never settles ends with a message.
const MAX_PAGES = 1000;
const MAX_RESTARTS = 3;

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// What to say when a command's answer didn't come back whole.
function noAnswer(result) {
  const said = [result.stderr, result.stdout].filter((text) => text.trim() !== '').join('\n');
  return said === '' ? `the root shell ended with status ${result.code} and said nothing` : said;
}

export class DeviceError extends Error {}

// One request to the backend: the answer object, or a DeviceError saying
// why there is none.
export async function ask(verb, request) {
  if (!VERBS.has(verb)) throw new Error(`no such request: ${verb}`);
  const body = `${dataCommand(encoder.encode(JSON.stringify(request)))} | ${BACKEND_PATH} ${verb} | head -c ${MAX_ANSWER}`;
  const result = unwrap(await exec(enveloped(body), BACKEND_TIMEOUT_MS));
  if (result.status === null) throw new DeviceError(noAnswer(result));
  const text = decoder.decode(result.output).trim();
  let answer = null;
  try {
    answer = JSON.parse(text);
  } catch {
    // Below.
  }
  if (answer === null || typeof answer !== 'object' || answer.version !== 1) {
    if (result.status === 127) throw new DeviceError(`${BACKEND_PATH} isn't there: is the module installed and up to date?`);
    const said = text.length > 300 ? `${text.slice(0, 300)}…` : text;
    throw new DeviceError(said === '' ? `${BACKEND_PATH} answered nothing (exit status ${result.status})`
      : `${BACKEND_PATH} (exit status ${result.status}): ${said}`);
  }
  if (typeof answer.error === 'string') throw new DeviceError(`${BACKEND_PATH} ${verb}: ${answer.error}`);
  return answer;
}

// A paged list, whole: the first answer with `key` holding every element.
// Each page re-reads the file; when its token changed between pages the
// list is read again from the start.
export async function askAll(verb, key) {
  for (let restart = 0; restart <= MAX_RESTARTS; restart++) {
    const first = await ask(verb, { from: 0 });
    const list = Array.isArray(first[key]) ? [...first[key]] : [];
    let { next } = first;
    let changed = false;
    for (let pages = 1; typeof next === 'number'; pages++) {
      if (pages >= MAX_PAGES || next !== list.length) {
        throw new DeviceError(`${BACKEND_PATH} ${verb}: its pages don't follow on (${next} after ${list.length})`);
      }
      const page = await ask(verb, { from: next });
      if (page.token !== first.token) {
        changed = true;
        break;
      }
      if (!Array.isArray(page[key]) || page[key].length === 0) {
        throw new DeviceError(`${BACKEND_PATH} ${verb}: an empty page at ${next}`);
      }
      list.push(...page[key]);
      ({ next } = page);
    }
    if (!changed) return { ...first, [key]: list, next: null };
  }
  throw new DeviceError('the blacklist changed on the device while it was being read, again and again: try again later');
}

export const readBlacklist = () => askAll('read', 'names');
export const readApps = () => askAll('apps', 'apps');
export const readState = () => askAll('state', 'apps');

// Saving `names` over the file the page read (its token; null when there was
// none): the backend's answer, { saved, token } or { saved: false, reason, message }.
export const saveBlacklist = (token, names) => ask('save', { token, names });

// The tool's output keeps its end: `tail -c` passes the last bytes on while
// the tool's own exit status goes out on descriptor 3, which a pipe would
// otherwise lose.
function capped(command) {
  return `exec 4>&1
status=$( { { ${command} 2>&1; echo "$?" >&3; } | tail -c ${MAX_OUTPUT + 1} >&4; } 3>&1 )
exit "$status"`;
}

// Runs the tool with one option (freeze, thaw, speedOn, speedOff):
// { status, output, cut } with the end of its standard output and error as a
// terminal shows them (cut: earlier output was left out), or { status: null,
// output } when no status came back.
export async function runTool(action) {
  const result = unwrap(await exec(enveloped(capped(`${TOOL_PATH} ${TOOL_OPTIONS[action]}`)), TOOL_TIMEOUT_MS));
  if (result.status === null) return { status: null, output: noAnswer(result), cut: false };
  let bytes = result.output;
  const cut = bytes.length > MAX_OUTPUT;
  if (cut) {
    // From the first whole line, unless the last line is all there is.
    bytes = bytes.subarray(bytes.length - MAX_OUTPUT);
    const lineEnd = bytes.indexOf(0x0a);
    if (lineEnd >= 0 && lineEnd < bytes.length - 1) bytes = bytes.subarray(lineEnd + 1);
  }
  return { status: result.status, output: decoder.decode(bytes), cut };
}
