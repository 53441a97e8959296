// The root manager's bridge: ksu.exec(command, options, callbackName) runs the
// command in a root shell and then calls callbackName(exitCode, stdout,
// stderr), each output being its lines joined by "\n". KernelSU and APatch
// give it to a module's page, and the WebUI apps for Magisk give the same.

let calls = 0;

export function hasBridge() {
  const { ksu } = globalThis;
  return typeof ksu === 'object' && ksu !== null && typeof ksu.exec === 'function';
}

// Resolves with { code, stdout, stderr }.
export function exec(command) {
  return new Promise((resolve, reject) => {
    // The bridge runs "<callbackName>(...)" as code: a plain identifier, new
    // for each call, so that one answer can't reach another call.
    const name = `slxhelperAnswer${Date.now()}n${calls++}`;
    window[name] = (code, stdout, stderr) => {
      delete window[name];
      resolve({ code, stdout: String(stdout ?? ''), stderr: String(stderr ?? '') });
    };
    try {
      globalThis.ksu.exec(command, '{}', name);
    } catch (error) {
      delete window[name];
      reject(error);
    }
  });
}
