// /data/system/packages.list as the tool reads it: a line per package, its
// fields split at single spaces, the package name first and its uid second.
// A name matches a line when their bytes are the same.

export const PACKAGES_PATH = '/data/system/packages.list';
// The first application uid: below it the tool never freezes.
const FIRST_APPLICATION_UID = 10000;
// The tool skips a longer line.
const MAX_LINE = 65535;

const decoder = new TextDecoder();
const encoder = new TextEncoder();

// Bytes as a string of the same char codes, to look lines up by.
function byteKey(bytes) {
  let key = '';
  for (let i = 0; i < bytes.length; i += 8192) key += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return key;
}

// Every package of the list by the bytes of its name: { name, uid }, the first
// line of a name winning.
export function parsePackages(bytes) {
  const packages = new Map();
  let start = 0;
  while (start < bytes.length) {
    let end = bytes.indexOf(0x0a, start);
    if (end < 0) end = bytes.length;
    const line = bytes.subarray(start, end);
    start = end + 1;
    if (line.length > MAX_LINE) continue;
    const first = line.indexOf(0x20);
    const name = first < 0 ? line : line.subarray(0, first);
    let uid = new Uint8Array(0);
    if (first >= 0) {
      const rest = line.subarray(first + 1);
      const second = rest.indexOf(0x20);
      uid = second < 0 ? rest : rest.subarray(0, second);
    }
    const key = byteKey(name);
    if (!packages.has(key)) packages.set(key, { name: decoder.decode(name), uid: decoder.decode(uid) });
  }
  return packages;
}

// What the tool does with a blacklisted name:
//   { kind: 'installed', uid }   its processes are frozen and thawed
//   { kind: 'system', uid }      a system app (uid below 10000): thawed, never frozen
//   { kind: 'bad-uid', uid }     listed, but its uid isn't all digits: nothing is done
//   { kind: 'missing' }          not installed
export function stateOf(name, packages) {
  const found = packages.get(byteKey(encoder.encode(name)));
  if (!found) return { kind: 'missing' };
  const { uid } = found;
  if (!/^[0-9]+$/.test(uid)) return { kind: 'bad-uid', uid };
  // Its value counts: 0001000 is uid 1000.
  return { kind: BigInt(uid) < BigInt(FIRST_APPLICATION_UID) ? 'system' : 'installed', uid };
}
