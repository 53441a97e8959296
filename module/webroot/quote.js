// Names come from a file that any app with all-files access can write. One
// that could fool a reader (a control character, an escape sequence, an
// invisible or bidirectional format character) or that holds a quotation
// mark or a backslash is shown as the tool prints such a whitelist entry: in
// double quotes with escapes, e.g. "com.a\x1b[2J". A real package name never
// needs it.

// Characters that show as nothing or as something else: controls, separators
// other than the blank, invisible format characters, private use,
// noncharacters, and (in a text of the page) a lone surrogate.
function printable(r) {
  if (r < 0x20 || (r >= 0x7f && r <= 0xa0) || r === 0xad) return false;
  if (r < 0x0600) return true;
  if ((r >= 0x0600 && r <= 0x0605) || r === 0x061c || r === 0x06dd || r === 0x070f || r === 0x1680 || r === 0x180e) {
    return false;
  }
  if ((r >= 0x2000 && r <= 0x200f) || (r >= 0x2028 && r <= 0x202f) || (r >= 0x205f && r <= 0x206f)) return false;
  if (r === 0x3000 || r === 0xfeff || (r >= 0xfff9 && r <= 0xfffb)) return false;
  if (r >= 0xd800 && r <= 0xdfff) return false;
  if ((r >= 0xe000 && r <= 0xf8ff) || r >= 0xf0000 || (r >= 0xe0000 && r <= 0xe007f)) return false;
  if ((r >= 0xfdd0 && r <= 0xfdef) || (r & 0xfffe) === 0xfffe) return false;
  return true;
}

const namedEscapes = new Map([[0x07, '\\a'], [0x08, '\\b'], [0x0c, '\\f'], [0x0a, '\\n'], [0x0d, '\\r'], [0x09, '\\t'], [0x0b, '\\v']]);

function hex(value, digits) {
  return value.toString(16).padStart(digits, '0');
}

function escapeRune(r) {
  if (r === 0x22 || r === 0x5c) return `\\${String.fromCodePoint(r)}`;
  if (printable(r)) return String.fromCodePoint(r);
  if (namedEscapes.has(r)) return namedEscapes.get(r);
  if (r < 0x20 || r === 0x7f) return `\\x${hex(r, 2)}`;
  if (r < 0x10000) return `\\u${hex(r, 4)}`;
  return `\\U${hex(r, 8)}`;
}

// Whether quote() would only add the quotation marks.
export function quotesAsItself(text) {
  for (const ch of text) {
    const r = ch.codePointAt(0);
    if (r === 0x22 || r === 0x5c || !printable(r)) return false;
  }
  return true;
}

export function quote(text) {
  let out = '"';
  for (const ch of text) out += escapeRune(ch.codePointAt(0));
  return `${out}"`;
}

// A name as the page shows it. The empty name (a null in the list) is shown
// quoted too, so that it is seen at all.
export function displayName(name) {
  return name !== '' && quotesAsItself(name) ? name : quote(name);
}
