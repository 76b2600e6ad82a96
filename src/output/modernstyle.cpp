// The modern page's inline style sheet and script.
#include "output/modernstyle.h"

namespace brindlemap {

// Colours come in pairs of custom properties so that the dark scheme changes only the values.
// Below 40rem the table becomes one block per document: a phone shows the title and description
// at full width and the file, size and dates on one line below, with no sideways scrolling.
const char kModernStyleSheet[] = R"css(
:root {
  color-scheme: light dark;
  --bg: #fbfbfa; --fg: #1c2230; --muted: #5a6374; --line: #e1e4ea; --head: #f1f3f7;
  --link: #1d5bc4; --visited: #6a3db3; --hover: #eef3fc; --field: #ffffff;
}
@media (prefers-color-scheme: dark) {
  :root {
    --bg: #15181d; --fg: #e3e6eb; --muted: #9aa3b1; --line: #2b313b; --head: #1c2129;
    --link: #86b4ff; --visited: #c4a6ff; --hover: #1e2530; --field: #0f1216;
  }
}
*, *::before, *::after { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body {
  margin: 0; background: var(--bg); color: var(--fg);
  font: 1rem/1.5 system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", sans-serif;
}
header, main, footer { max-width: 76rem; margin: 0 auto; padding: 0 1.25rem; }
h1 { font-size: 1.8rem; line-height: 1.2; margin: 2.5rem 0 1.25rem; overflow-wrap: anywhere; }
a { color: var(--link); text-underline-offset: 0.15em; }
a:visited { color: var(--visited); }
.tools { display: flex; flex-wrap: wrap; align-items: center; gap: 0.5rem 1rem; margin: 0 0 1rem; }
.tools[hidden] { display: none; }
.tools label { font-weight: 600; }
.tools input {
  font: inherit; color: inherit; background: var(--field); width: 22rem; max-width: 100%;
  padding: 0.4rem 0.7rem; border: 1px solid var(--line); border-radius: 0.45rem;
}
.count { color: var(--muted); font-size: 0.875rem; }
table { width: 100%; border-collapse: collapse; }
th, td { text-align: left; vertical-align: top; padding: 0.55rem 0.75rem; }
td { border-bottom: 1px solid var(--line); overflow-wrap: anywhere; }
thead th {
  background: var(--head); font-size: 0.8rem; font-weight: 600; letter-spacing: 0.03em;
  text-transform: uppercase; color: var(--muted); white-space: nowrap;
  border-bottom: 2px solid var(--line);
}
th button {
  font: inherit; color: inherit; letter-spacing: inherit; text-transform: inherit;
  background: none; border: 0; padding: 0; margin: 0; cursor: pointer;
}
th button:hover, th button:focus-visible { color: var(--fg); }
th[aria-sort] { color: var(--fg); }
th[aria-sort="ascending"] button::after { content: " \25B2"; font-size: 0.7em; }
th[aria-sort="descending"] button::after { content: " \25BC"; font-size: 0.7em; }
tbody tr:hover { background: var(--hover); }
.title { font-weight: 600; min-width: 10rem; }
.file {
  font-family: ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; font-size: 0.85rem;
  color: var(--muted); min-width: 13rem;
}
.meta { min-width: 6.5rem; }
.meta.date { white-space: nowrap; min-width: 0; }
.num, .when { white-space: nowrap; font-variant-numeric: tabular-nums; }
.num { text-align: right; }
.meta, .num, .when { color: var(--muted); font-size: 0.9rem; }
.empty { color: var(--muted); }
footer { color: var(--muted); font-size: 0.875rem; margin-top: 2.5rem; padding-bottom: 2.5rem; }
@media (max-width: 40rem) {
  h1 { font-size: 1.5rem; margin-top: 1.5rem; }
  header, main, footer { padding: 0 1rem; }
  .tools input { width: auto; flex: 1 1 10rem; min-width: 0; }
  .count { flex-basis: 100%; }
  table, tbody, tr, td { display: block; }
  thead { display: none; }
  .js thead { display: block; margin-bottom: 0.25rem; }
  .js thead tr { display: flex; flex-wrap: wrap; align-items: center; gap: 0.35rem; }
  .js thead tr::before { content: "Sort by"; color: var(--muted); font-size: 0.8rem; margin-right: 0.2rem; }
  .js thead th { display: block; padding: 0.2rem 0.55rem; border: 1px solid var(--line); border-radius: 1rem; }
  tbody tr { padding: 0.7rem 0; border-bottom: 1px solid var(--line); }
  td, .title, .file, .meta { border: 0; padding: 0.1rem 0; min-width: 0; }
  td.file, td.num, td.when, td.meta { display: inline-block; margin-right: 0.9rem; text-align: left; }
}
)css";

// Sorting keeps ties in the page's order (the index of each row), so that clicking the same
// heading twice reverses exactly. Sizes and times sort by their data-key numbers, meta dates by
// their pieces read last first (the way the program compares them), other cells as text with
// digits by value.
const char kModernScript[] = R"js(
(function () {
  'use strict';
  var table = document.getElementById('documents');
  if (!table || !table.tHead || !table.tBodies.length) return;
  document.documentElement.classList.add('js');
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
  var heads = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var collator = new Intl.Collator(document.documentElement.lang || undefined,
                                   { numeric: true, sensitivity: 'base' });

  var tools = document.getElementById('tools');
  var input = document.getElementById('filter');
  var count = document.getElementById('count');
  function filter() {
    var words = input.value.toLowerCase().split(/\s+/).filter(Boolean);
    var shown = 0;
    rows.forEach(function (row) {
      var text = row.textContent.toLowerCase();
      var match = words.every(function (word) { return text.indexOf(word) !== -1; });
      row.hidden = !match;
      if (match) shown++;
    });
    count.textContent = (shown === rows.length ? '' : shown + ' of ') + rows.length +
        (rows.length === 1 ? ' document' : ' documents');
  }
  if (tools && input && count) {
    tools.hidden = false;
    input.addEventListener('input', filter);
    filter();
  }

  function datekey(text) {
    return text.split(/[\/\- ]+/).filter(Boolean).slice(0, 3).reverse().map(function (piece) {
      var n = parseInt(piece, 10) || 0;
      return (n < 0 ? '-' : '+') + String(Math.abs(n)).padStart(10, '0');
    }).join('');
  }
  function key(row, column, type) {
    var cell = row.cells[column];
    if (!cell) return '';
    if (type === 'number') return Number(cell.getAttribute('data-key')) || 0;
    var text = cell.textContent.trim();
    return type === 'date' ? datekey(text) : text;
  }
  heads.forEach(function (th, column) {
    var button = document.createElement('button');
    button.type = 'button';
    while (th.firstChild) button.appendChild(th.firstChild);
    th.appendChild(button);
    var type = th.getAttribute('data-type') || 'text';
    button.addEventListener('click', function () {
      var descending = th.getAttribute('aria-sort') === 'ascending';
      heads.forEach(function (other) { other.removeAttribute('aria-sort'); });
      th.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
      var keyed = rows.map(function (row, index) {
        return { row: row, index: index, key: key(row, column, type) };
      });
      keyed.sort(function (a, b) {
        var v = type === 'number' ? a.key - b.key
              : type === 'date' ? (a.key < b.key ? -1 : a.key > b.key ? 1 : 0)
              : collator.compare(a.key, b.key);
        return (descending ? -v : v) || a.index - b.index;
      });
      keyed.forEach(function (k) { body.appendChild(k.row); });
    });
  });
})();
)js";

}  // namespace brindlemap
