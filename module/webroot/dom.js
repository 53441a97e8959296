// The document's side of the page: its elements by id, new elements, and the
// messages. Whatever comes from the device or the manager (names, labels,
// the tool's output, messages) enters the document here as text
// (textContent), never as HTML.

export const $ = (id) => document.getElementById(id);

export function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A message of text parts; { quoted } parts are outside text (the tool's
// words about the file, which quote the file) and are isolated, so that
// their bidirectional characters can't turn the rest around.
export function say(id, parts, tone = '') {
  const node = $(id);
  const list = typeof parts === 'string' ? [parts] : parts;
  node.replaceChildren(...list.map((part) => (typeof part === 'string' ? part : element('bdi', 'quoted', part.quoted))));
  node.dataset.tone = tone;
  node.hidden = node.textContent === '';
}

// Lets the page show what changed before a command holds the bridge: a
// manager's bridge may keep the page's thread until the command is done.
export function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}
