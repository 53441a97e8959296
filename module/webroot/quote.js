// Names come from a file that any app with all-files access can write, and
// one can be made to look like another: an invisible character after it
// (U+FE0F, U+034F, a Hangul filler), a combining mark, a Cyrillic letter in
// place of a Latin one, a bidirectional control. An Android package name is
// ASCII letters, digits, "_" and "." alone; any other name is shown in
// double quotes with everything but plain ASCII escaped, e.g.
// "com.example.chat\u{fe0f}", so that no two different names look alike.

const PACKAGE_NAME = /^[A-Za-z0-9_.]+$/;

// Whether `name` can be an Android package name at all (by its characters).
export function isPackageName(name) {
  return PACKAGE_NAME.test(name);
}

const namedEscapes = new Map([[0x0a, '\\n'], [0x0d, '\\r'], [0x09, '\\t'], [0x22, '\\"'], [0x5c, '\\\\']]);

function escapeUnit(r) {
  if (namedEscapes.has(r)) return namedEscapes.get(r);
  if (r >= 0x20 && r <= 0x7e) return String.fromCharCode(r);
  return `\\u{${r.toString(16)}}`;
}

export function quote(text) {
  let out = '"';
  // By code point; a lone surrogate (only a typed name can hold one) is
  // escaped as itself.
  for (const ch of text) out += escapeUnit(ch.codePointAt(0));
  return `${out}"`;
}

// A name as the page shows it: itself when it can be a package name, else
// quoted (the empty name, a null in the list, too, so that it is seen).
export function displayName(name) {
  return isPackageName(name) ? name : quote(name);
}
