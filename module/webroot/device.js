// Every command the page runs as root. Each is a fixed text. The device work
// (reading the blacklist, the package list and the freezer's state, saving)
// is the module's own binary's, started as slxhelper-page with one fixed
// word; the request goes to it as data through dataCommand() and the answer
// comes back through enveloped() (shell.js). On the managers' bridges each
// command starts a new root shell, and on some it holds the page while it
// runs: the page opens with one command, and a button runs the tool and reads
// the state after it in one.

import { exec } from './bridge.js';
import { STOPPED } from './exits.js';
import { dataCommand, enveloped, kept, PART_END, splitPart, unwrap } from './shell.js';
import { t } from './texts.js';

// The module's binaries by their full paths, which are there with or without
// a mount metamodule (module/customize.sh makes the slxhelper-page link).
export const MODULE_BIN = '/data/adb/modules/slxhelper/system/bin';
export const TOOL_PATH = `${MODULE_BIN}/slxhelper`;
export const BACKEND_PATH = `${MODULE_BIN}/slxhelper-page`;

const TOOL_OPTIONS = { freeze: '-freeze', thaw: '-unfreeze', speedOn: '-speedon', speedOff: '-speedoff' };
const VERBS = new Set(['open', 'read', 'apps', 'state', 'save']);

// How long a program may take before the module's binary stops it, and the
// page gives its controls back. The backend only reads a few files; the tool
// writes a control file per process group.
export const BACKEND_SECONDS = 20;
export const TOOL_SECONDS = 60;
// How long the page itself waits for an answer on a bridge that answers
// later: the command's own limits, and room for the shell's answer to come,
// which says more than the page's own "no answer" could.
export const ANSWER_ROOM_SECONDS = 5;
export const REQUEST_TIMEOUT_MS = (BACKEND_SECONDS + ANSWER_ROOM_SECONDS) * 1000;
// A button runs the tool, then reads the state.
export const BUTTON_TIMEOUT_MS = (TOOL_SECONDS + BACKEND_SECONDS + ANSWER_ROOM_SECONDS) * 1000;

// The longest answer of the backend, its line feed counted (its
// kMaxAnswerBytes, to which a test holds it); anything longer isn't one, and
// stops here rather than at the bridge, which drops answers of about 2 MB.
export const MAX_ANSWER = 512 * 1024;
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
  return said === '' ? t('shell.silent', result.code) : said;
}

export class DeviceError extends Error {}

// Runs an enveloped body: { status, output } as unwrap() gives it.
async function run(body, timeoutMs) {
  const answer = await exec(enveloped(body), timeoutMs);
  return unwrap(answer);
}

// Shell text that runs `program` (backend or tool) with `word` (a verb, an
// option) through the module's binary, which stops it after `seconds` and
// then ends at once with the status STOPPED: a program that hung storage
// holds in the kernel can't be ended, and nothing then waits for it. The
// binary starts the program by its fixed path with none of the shell's
// descriptors but its standard input.
const limited = (seconds, program, word) => `${BACKEND_PATH} limit ${seconds} ${program} ${word}`;

// Shell text that asks the backend once, the request as data, the answer
// capped, the backend's own status in $status.
function request(verb, body) {
  return kept(`${dataCommand(encoder.encode(JSON.stringify(body)))} | ${limited(BACKEND_SECONDS, 'backend', verb)}`,
    `head -c ${MAX_ANSWER}`);
}

// The backend's answer in `bytes` with its exit status: the answer object,
// or a DeviceError saying why there is none.
function answerOf(verb, status, bytes) {
  const text = decoder.decode(bytes).trim();
  let answer = null;
  try {
    answer = JSON.parse(text);
  } catch {
    // Below.
  }
  if (answer === null || typeof answer !== 'object' || answer.version !== 1) {
    if (status === 127) throw new DeviceError(t('backend.missing', BACKEND_PATH));
    if (status === STOPPED) throw new DeviceError(t('backend.stopped', BACKEND_PATH, BACKEND_SECONDS, status));
    const said = text.length > 300 ? `${text.slice(0, 300)}…` : text;
    throw new DeviceError(said === '' ? t('backend.silent', BACKEND_PATH, status) : t('backend.said', BACKEND_PATH, status, said));
  }
  if (typeof answer.error === 'string') throw new DeviceError(`${BACKEND_PATH} ${verb}: ${answer.error}`);
  return answer;
}

// One request to the backend: the answer object, or a DeviceError saying
// why there is none.
export async function ask(verb, body) {
  if (!VERBS.has(verb)) throw new Error(`no such request: ${verb}`);
  const result = await run(`exec 4>&1\n${request(verb, body)}\nexit "$status"`, REQUEST_TIMEOUT_MS);
  if (result.status === null) throw new DeviceError(noAnswer(result));
  return answerOf(verb, result.status, result.output);
}

// The rest of a paged list whose first page is `first`: the answer with
// `key` holding every element, or null when the file's token changed
// between pages.
async function rest(verb, key, first) {
  if (first === null || typeof first !== 'object') throw new DeviceError(t('backend.noAnswer', `${BACKEND_PATH} ${verb}`));
  if (typeof first.error === 'string') throw new DeviceError(`${BACKEND_PATH} ${verb}: ${first.error}`);
  const list = Array.isArray(first[key]) ? [...first[key]] : [];
  let { next } = first;
  for (let pages = 1; typeof next === 'number'; pages++) {
    if (pages >= MAX_PAGES || next !== list.length) {
      throw new DeviceError(t('backend.pagesApart', `${BACKEND_PATH} ${verb}`, next, list.length));
    }
    const page = await ask(verb, { from: next });
    if (page.token !== first.token) return null;
    if (!Array.isArray(page[key]) || (page[key].length === 0 && page.next !== null)) {
      throw new DeviceError(t('backend.emptyPage', `${BACKEND_PATH} ${verb}`, next));
    }
    list.push(...page[key]);
    ({ next } = page);
  }
  return { ...first, [key]: list, next: null };
}

const changedAgain = () => new DeviceError(t('file.changedAgain'));

// A paged list, whole: the first answer with `key` holding every element.
// Each page re-reads the file; when its token changed between pages the
// list is read again from the start.
export async function askAll(verb, key) {
  for (let restart = 0; restart <= MAX_RESTARTS; restart++) {
    const whole = await rest(verb, key, await ask(verb, { from: 0 }));
    if (whole !== null) return whole;
  }
  throw changedAgain();
}

// The state's pages after the first, or the state read afresh when the
// blacklist changed between them; a DeviceError in place of a state that
// can't be read, so that the rest of what the page shows stays.
async function wholeState(first) {
  try {
    return (await rest('state', 'apps', first)) ?? await askAll('state', 'apps');
  } catch (error) {
    if (error instanceof DeviceError) return error;
    throw error;
  }
}

// Everything the page opens with, from the backend's `open` (each list's
// further pages from its own verb): { read, apps, state }, each list whole,
// state a DeviceError where it can't be read. When the blacklist changed
// between pages, the whole is read again.
export async function openAll() {
  for (let restart = 0; restart <= MAX_RESTARTS; restart++) {
    const first = await ask('open', {});
    const read = await rest('read', 'names', first.read);
    if (read === null) continue;
    const apps = await rest('apps', 'apps', first.apps);
    let state;
    try {
      state = await rest('state', 'apps', first.state);
    } catch (error) {
      if (!(error instanceof DeviceError)) throw error;
      state = error;
    }
    if (state === null) continue;
    return { read, apps, state };
  }
  throw changedAgain();
}

export const readState = () => askAll('state', 'apps');

// Saving `names` over the file the page read (its token; null when there was
// none): the backend's answer, { saved, token, warning? } or
// { saved: false, reason, message }.
export const saveBlacklist = (token, names) => ask('save', { token, names });

// Runs the tool with one option (freeze, thaw, speedOn, speedOff) and reads
// the state after it, in one command: { status, output, cut, state } with
// the end of the tool's standard output and error as a terminal shows them
// (cut: earlier output was left out; status STOPPED: it was stopped at its
// time limit) and the state as wholeState() gives it; or { status: null,
// output } when no status came back. The tool's output keeps its end: tail
// passes the last bytes on, base64-encoded, as a part of the command's
// output (shell.js).
export async function runTool(action) {
  const body = `exec 4>&1
${kept(`${limited(TOOL_SECONDS, 'tool', TOOL_OPTIONS[action])} </dev/null`, `tail -c ${MAX_OUTPUT + 1} | base64`)}
${PART_END}
${request('state', { from: 0 })}
exit "$status"`;
  const result = await run(body, BUTTON_TIMEOUT_MS);
  const part = result.status === null ? null : splitPart(result.output);
  if (part === null) return { status: null, output: result.status === null ? noAnswer(result) : decoder.decode(result.output), cut: false };
  let bytes = part.output;
  const cut = bytes.length > MAX_OUTPUT;
  if (cut) {
    // From the first whole line, unless the last line is all there is.
    bytes = bytes.subarray(bytes.length - MAX_OUTPUT);
    const lineEnd = bytes.indexOf(0x0a);
    if (lineEnd >= 0 && lineEnd < bytes.length - 1) bytes = bytes.subarray(lineEnd + 1);
  }
  let state;
  try {
    state = answerOf('state', result.status, part.rest);
  } catch (error) {
    if (!(error instanceof DeviceError)) throw error;
    state = error;
  }
  return {
    status: part.status,
    output: decoder.decode(bytes),
    cut,
    state: state instanceof DeviceError ? state : await wholeState(state),
  };
}
