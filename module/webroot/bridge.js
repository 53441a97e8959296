// The root manager's bridge. ksu.exec(command, options, callbackName) runs
// the command in a root shell and then calls callbackName(exitCode, stdout,
// stderr), each output being its lines joined by "\n". KernelSU, KernelSU
// Next and APatch give it to a module's page; WebUI X and the WebUI apps for
// Magisk give the same. Some also describe the installed apps (their labels
// and icons): packageApi() finds which way, if any.

let calls = 0;

export function hasBridge() {
  const { ksu } = globalThis;
  return typeof ksu === 'object' && ksu !== null && typeof ksu.exec === 'function';
}

export class BridgeTimeout extends Error {
  constructor(seconds) {
    super(`the root manager gave no answer within ${seconds} s`);
    this.name = 'BridgeTimeout';
    this.seconds = seconds;
  }
}

// How long the answer may take once the bridge's exec() has returned after
// holding the page's script for the whole limit: it is on its way then.
const ANSWER_GRACE_MS = 5_000;

// Resolves with { code, stdout, stderr, ms } (ms: from the call to the
// answer), or rejects with BridgeTimeout when no answer came within
// `timeoutMs`. A shell can hang (a command waiting on a FIFO, a manager that
// drops an answer too large for it), and the page must get its controls
// back. Some bridges answer later; KernelSU's runs the whole command inside
// exec() and answers right after it, and while it runs none of the page's
// timers can: there the limit is kept by the module's binary, which runs
// every program (device.js).
export function exec(command, timeoutMs) {
  return new Promise((resolve, reject) => {
    // The bridge runs "<callbackName>(...)" as code: a plain identifier, new
    // for each call, so that one answer can't reach another call.
    const name = `slxhelperAnswer${Date.now()}n${calls++}`;
    const start = performance.now();
    let timer = null;
    let answered = false;
    window[name] = (code, stdout, stderr) => {
      answered = true;
      clearTimeout(timer);
      delete window[name];
      resolve({ code, stdout: String(stdout ?? ''), stderr: String(stderr ?? ''), ms: performance.now() - start });
    };
    try {
      globalThis.ksu.exec(command, '{}', name);
    } catch (error) {
      delete window[name];
      reject(error);
      return;
    }
    if (answered) return;
    // The time exec() held the page counts against the limit.
    const held = performance.now() - start;
    timer = setTimeout(() => {
      // An answer that comes later still calls this name: it must find a
      // function there (or the manager's script throws), which drops it.
      window[name] = () => { delete window[name]; };
      reject(new BridgeTimeout(Math.round(timeoutMs / 1000)));
    }, Math.max(timeoutMs - held, ANSWER_GRACE_MS));
  });
}

// --- The installed apps' labels and icons, where the manager tells them ---
//
// Each way gives: names() the package names the manager knows now (an empty
// list while it is still loading them), info(names) a Map from package name
// to { label, system } for those it knows, and icon(name) the address of its
// icon, or null. Everything here is the manager's word about other apps:
// labels are any text an app chose, to be shown only as text.

function parseList(text) {
  const list = JSON.parse(text);
  return Array.isArray(list) ? list.filter((name) => typeof name === 'string') : [];
}

// The manager serves an app's icon at ksu://icon/<package> (a PNG).
const ksuIcon = (name) => `ksu://icon/${encodeURIComponent(name)}`;

// KernelSU (2.1.2 and later), APatch (11219 and later) and KernelSU Next:
// ksu.listPackages(type) and ksu.getPackagesInfo(jsonArray), which answers
// { packageName, appLabel, isSystem, uid } (or { packageName, error }) for each.
function ksuInfo(ksu, names) {
  const found = new Map();
  const answer = JSON.parse(ksu.getPackagesInfo(JSON.stringify(names)));
  if (!Array.isArray(answer)) return found;
  for (const item of answer) {
    if (item === null || typeof item !== 'object' || typeof item.packageName !== 'string' || 'error' in item) continue;
    found.set(item.packageName, {
      label: typeof item.appLabel === 'string' ? item.appLabel : '',
      system: item.isSystem === true,
    });
  }
  return found;
}

// WebUI X: window.$packageManager, getInstalledPackages(flags, userId) and
// getApplicationInfo(name, flags, userId), whose answer exposes label and
// flags as properties or as getters, by release.
const FLAG_SYSTEM = 1;

function field(object, name) {
  const getter = `get${name[0].toUpperCase()}${name.slice(1)}`;
  if (typeof object[getter] === 'function') return object[getter]();
  return object[name];
}

function webuiXInfo(pm, names) {
  const found = new Map();
  for (const name of names) {
    try {
      let info = pm.getApplicationInfo(name, 0, 0);
      if (typeof info === 'string') info = JSON.parse(info);
      if (info === null || typeof info !== 'object') continue;
      const label = field(info, 'label');
      const flags = field(info, 'flags');
      found.set(name, { label: typeof label === 'string' ? label : '', system: (Number(flags) & FLAG_SYSTEM) !== 0 });
    } catch {
      // Not installed for user 0, or gone since it was listed.
    }
  }
  return found;
}

export function packageApi() {
  const { ksu } = globalThis;
  if (hasBridge() && typeof ksu.getPackagesInfo === 'function') {
    if (typeof ksu.listPackages === 'function') {
      return { names: () => parseList(ksu.listPackages('all')), info: (names) => ksuInfo(ksu, names), icon: ksuIcon };
    }
    // KernelSU Next before it took KernelSU's names.
    if (typeof ksu.listAllPackages === 'function') {
      return { names: () => parseList(ksu.listAllPackages()), info: (names) => ksuInfo(ksu, names), icon: ksuIcon };
    }
  }
  const pm = globalThis.$packageManager;
  if (typeof pm === 'object' && pm !== null && typeof pm.getInstalledPackages === 'function' &&
      typeof pm.getApplicationInfo === 'function') {
    // Its icons come as streams, not at an address an image can load.
    return { names: () => parseList(pm.getInstalledPackages(0, 0)), info: (names) => webuiXInfo(pm, names), icon: () => null };
  }
  return null;
}
