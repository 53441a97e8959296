// How data and output cross between the page and the root shell. Nothing
// else may put the page's data into a command: every command text is fixed
// (device.js), and data joins it only as dataCommand() gives it.

function toBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 8192) binary += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return btoa(binary);
}

function fromBase64(text) {
  // atob drops the line feeds between the lines of base64's output.
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A command that writes exactly `bytes` to its standard output. The bytes
// travel as base64 in single quotes, decoded by the command: a base64 word
// holds only A-Z, a-z, 0-9, +, / and =, so nothing in a name or a file can
// end the quotes or be read as code, and every byte comes out as it went in,
// NUL and invalid UTF-8 alike. echo is built into every shell, so the word
// isn't bound by the size limit of a program's arguments.
export function dataCommand(bytes) {
  return `echo '${toBase64(bytes)}' | base64 -d`;
}

// The command that runs `body` (a fixed text, in a subshell) and hands back
// its standard output and error, merged as a terminal shows them, and its
// exit status. All of it travels base64-encoded: the bridge calls back
// through a javascript: URL, in which the WebView decodes %XX escapes before
// the code runs, so a "%22" in raw output would end the string the output
// travels in and run what follows it. A base64 text has no %, and the bytes
// come back whole whatever they are.
//
// The body runs each program through the module's binary, which bounds it
// (device.js): on a bridge whose exec holds the page's script until the
// command is done (KernelSU's does) none of the page's own timers can run,
// and only the shell's side can give the page back. A shell's timeout can't:
// SIGKILL doesn't end a program that a hung FUSE daemon (shared storage)
// holds in the kernel, and timeout, then the shell, wait for it.
export function enveloped(body) {
  return `{ (
${body}
) 2>&1; printf '\\n#status %s\\n' "$?"; } | base64`;
}

// Shell text that runs `command | filter`, the command's standard error
// with its output (and the shell's word on how it ended, "Killed"), and
// leaves the command's own exit status in $status, which a pipe would
// otherwise lose (a pipeline's status is its last command's): the status
// goes out on descriptor 3 while the filter's output goes to descriptor 4,
// which the body opens first with `exec 4>&1`.
export function kept(command, filter) {
  return `status=$( { { ${command}; echo "$?" >&3; } 2>&1 | ${filter} >&4; } 3>&1 )`;
}

// Shell text that ends a part of a body's output that more follows: the
// part's output must be base64 (which holds no #), then this line with its
// status. splitPart() takes it apart again.
export const PART_END = 'printf \'#part %s\\n\' "$status"';

// What an enveloped command gave: { status, output } with the output's
// bytes, or { status: null } with
// the bridge's own output when the envelope didn't come back (no base64, no
// shell).
export function unwrap(result) {
  let bytes;
  try {
    bytes = fromBase64(result.stdout.trim());
  } catch {
    return { status: null, stdout: result.stdout, stderr: result.stderr, code: result.code };
  }
  // The status line is the last line, after everything the body wrote.
  const tail = String.fromCharCode(...bytes.subarray(Math.max(0, bytes.length - 32)));
  const match = /\n#status ([0-9]+)\n$/.exec(tail);
  if (!match) return { status: null, stdout: result.stdout, stderr: result.stderr, code: result.code };
  return { status: Number(match[1]), output: bytes.subarray(0, bytes.length - match[0].length) };
}

// The first part of `bytes` (a body's output) and what follows it:
// { status, output, rest }, or null when no part ended.
export function splitPart(bytes) {
  // One character per byte, so that indexes are the bytes'.
  const text = new TextDecoder('latin1').decode(bytes);
  const match = /(?:^|\n)#part ([0-9]+)\n/.exec(text);
  if (match === null) return null;
  let output;
  try {
    output = fromBase64(text.slice(0, match.index));
  } catch {
    return null;
  }
  return { status: Number(match[1]), output, rest: bytes.subarray(match.index + match[0].length) };
}
