// A list shown a page at a time: however many items it holds (a blacklist
// can hold 100,000 names), only one page of rows is ever in the document,
// and a change re-renders that page alone.

import { t } from './texts.js';

export class Pager {
  // list: the <ul>; nav: the element for the page controls; size: rows per
  // page; renderRow(item): the <li> of an item; empty: what an empty list
  // says; what: the list's name in the page's words.
  constructor({ list, nav, size, renderRow, empty, what }) {
    Object.assign(this, { list, nav, size, renderRow, empty, what });
    this.items = [];
    this.first = 0;
    this.previous = this.button('pager.previous', () => this.turn(-1));
    this.next = this.button('pager.next', () => this.turn(1));
    this.position = document.createElement('span');
    this.position.className = 'position';
    this.position.setAttribute('aria-live', 'polite');
    nav.append(this.previous, this.position, this.next);
  }

  button(key, onClick) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'secondary';
    button.textContent = t(key);
    button.setAttribute('aria-label', t(`${key}.label`, this.what));
    button.addEventListener('click', onClick);
    return button;
  }

  turn(direction) {
    this.first += direction * this.size;
    this.render();
    this.list.scrollIntoView({ block: 'nearest' });
  }

  // New items; the page stays where it was unless `toStart`.
  set(items, { toStart = false } = {}) {
    this.items = items;
    if (toStart) this.first = 0;
    this.render();
  }

  render() {
    const total = this.items.length;
    if (this.first >= total) this.first = Math.max(0, Math.floor((total - 1) / this.size) * this.size);
    const shown = this.items.slice(this.first, this.first + this.size);
    const rows = shown.map((item) => this.renderRow(item));
    if (total === 0 && this.empty()) {
      const item = document.createElement('li');
      item.className = 'empty';
      item.textContent = this.empty();
      rows.push(item);
    }
    this.list.replaceChildren(...rows);
    this.nav.hidden = total <= this.size;
    this.position.textContent = t('pager.position', this.first + 1, this.first + shown.length, total);
    this.previous.disabled = this.first === 0;
    this.next.disabled = this.first + this.size >= total;
  }
}
