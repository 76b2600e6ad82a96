// The modern page's inline style sheet and script.
#include "output/modernstyle.h"

namespace brindlemap {

// Colours come in pairs of custom properties so that the dark scheme changes only the values.
// Below 40rem each document's row wraps: a phone shows the title and description at full width
// and the file, size and dates on one line below, with no sideways scrolling.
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
.crumbs ol { list-style: none; margin: 1.5rem 0 0; padding: 0; display: flex; flex-wrap: wrap; gap: 0.25rem; }
.crumbs li { color: var(--muted); font-size: 0.9rem; overflow-wrap: anywhere; }
.crumbs li + li::before { content: "\203A"; margin-right: 0.3rem; }
.crumbs + h1 { margin-top: 0.5rem; }
.suffix { color: var(--muted); margin: -0.75rem 0 1.25rem; }
h2 { font-size: 1.15rem; margin: 1.5rem 0 0.5rem; }
.folders ul { margin: 0 0 1.5rem; padding: 0; list-style: none; columns: 16rem auto; column-gap: 2rem; }
.folders li { break-inside: avoid; padding: 0.15rem 0; overflow-wrap: anywhere; }
.folders .docs, .up { color: var(--muted); font-size: 0.875rem; }
.search { display: flex; flex-wrap: wrap; align-items: center; gap: 0.5rem 1rem; margin: 0 0 1rem; }
.search[hidden], .search-results[hidden] { display: none; }
.search label { font-weight: 600; }
.search input {
  font: inherit; color: inherit; background: var(--field); width: 22rem; max-width: 100%;
  padding: 0.4rem 0.7rem; border: 1px solid var(--line); border-radius: 0.45rem;
}
.search-results {
  margin: 0 0 1.5rem; padding: 0.5rem 1rem; border: 1px solid var(--line); border-radius: 0.45rem;
  background: var(--field);
}
.search-results ol { margin: 0.25rem 0; padding-left: 1.5rem; }
.search-results li { margin: 0.2rem 0; overflow-wrap: anywhere; }
.search-results .where { color: var(--muted); font-size: 0.875rem; }
.search-results p { margin: 0.25rem 0; }
/* The list is a table in its markup, laid out as one flex row per document, so that each row
   sizes itself alone and no change lays out the whole table. The rows come in groups (one tbody
   each) that the browser neither styles nor lays out while they are far from the screen
   (content-visibility), so a sort or filter costs about as much as the rows in sight. The
   columns line up because every cell of a column has the same class and so the same basis. */
#documents { display: block; width: 100%; }
#documents thead, #documents tbody { display: block; }
/* A group is the page writer's 100 rows; --row, the height of a row, is measured by the script. */
#documents tbody {
  content-visibility: auto; contain-intrinsic-size: auto calc(100 * var(--row, 2.75rem));
}
#documents tr { display: flex; align-items: flex-start; border-bottom: 1px solid var(--line); }
#documents tbody[hidden], #documents tr[hidden] { display: none; }
#documents th, #documents td {
  display: block; flex: 1 1 8rem; min-width: 0; text-align: left; padding: 0.55rem 0.75rem;
  overflow-wrap: anywhere;
}
#documents thead tr { background: var(--head); border-bottom: 2px solid var(--line); }
#documents thead th {
  font-size: 0.8rem; font-weight: 600; letter-spacing: 0.03em;
  text-transform: uppercase; color: var(--muted); white-space: nowrap; overflow: hidden;
}
th button {
  font: inherit; color: inherit; letter-spacing: inherit; text-transform: inherit;
  background: none; border: 0; padding: 0; margin: 0; cursor: pointer;
}
th button:hover, th button:focus-visible { color: var(--fg); }
#documents thead th[aria-sort] { color: var(--fg); }
th[aria-sort="ascending"] button::after { content: " \25B2"; font-size: 0.7em; }
th[aria-sort="descending"] button::after { content: " \25BC"; font-size: 0.7em; }
#documents tbody tr:hover { background: var(--hover); }
#documents td.title { font-weight: 600; }
#documents td.file {
  font-family: ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; font-size: 0.85rem;
  color: var(--muted);
}
@media (min-width: 40.01rem) {
  #documents .title { flex: 2 1 12rem; }
  #documents .desc { flex: 3 1 14rem; }
  #documents .file { flex: 1.5 1 13rem; }
  #documents .meta { flex: 1 1 7rem; }
  #documents .date, #documents .num { flex: 0 0 7rem; }
  #documents .when { flex: 0 0 10.5rem; }
  #documents .num { text-align: right; }
}
#documents td.num, #documents td.when, #documents td.date {
  white-space: nowrap; font-variant-numeric: tabular-nums;
}
#documents td.meta, #documents td.num, #documents td.when { color: var(--muted); font-size: 0.9rem; }
code { font-family: ui-monospace, "SFMono-Regular", Menlo, Consolas, monospace; font-size: 0.9em; }
.empty { color: var(--muted); }
footer { color: var(--muted); font-size: 0.875rem; margin-top: 2.5rem; padding-bottom: 2.5rem; }
@media (max-width: 40rem) {
  h1 { font-size: 1.5rem; margin-top: 1.5rem; }
  header, main, footer { padding: 0 1rem; }
  .tools input, .search input { width: auto; flex: 1 1 10rem; min-width: 0; }
  .count { flex-basis: 100%; }
  #documents thead { display: none; }
  .js #documents thead { display: block; margin-bottom: 0.25rem; }
  .js #documents thead tr {
    flex-wrap: wrap; align-items: center; gap: 0.35rem; background: none; border: 0;
  }
  .js #documents thead tr::before {
    content: "Sort by"; color: var(--muted); font-size: 0.8rem; margin-right: 0.2rem;
  }
  .js #documents thead th {
    flex: 0 0 auto; padding: 0.2rem 0.55rem; border: 1px solid var(--line); border-radius: 1rem;
  }
  #documents tbody tr { flex-wrap: wrap; column-gap: 0.9rem; padding: 0.7rem 0; }
  #documents td { flex: 0 0 auto; padding: 0.1rem 0; }
  #documents td.title, #documents td.desc { flex: 1 0 100%; }
}
)css";

// The rows live in groups of equal size (one tbody each) that the browser skips while they are out
// of sight. A sort places the rows group by group in their new order, moving only the groups whose
// rows change; the moved rows land in skipped groups, so the browser styles and lays out only what
// comes into sight. A filter sets only the hidden flags that change, and hides the groups left with
// no shown row. Sorting keeps ties in the page's order (the index of each row), so that clicking
// the same heading twice reverses exactly. Sizes and times sort by their data-key numbers, meta
// dates by their pieces read last first (the way the program compares them), other cells as text
// with digits by value. The filter text and the sort live in the address (#q=...&sort=size-desc),
// so that a view can be shared and is restored when the page is opened with it.
const char kModernScript[] = R"js(
(function () {
  'use strict';
  var table = document.getElementById('documents');
  if (!table || !table.tHead || !table.tBodies.length) return;
  document.documentElement.classList.add('js');
  var bodies = Array.prototype.slice.call(table.tBodies);
  var rows = [];
  bodies.forEach(function (body) { rows.push.apply(rows, body.rows); });
  var size = bodies[0].rows.length;
  function pageorder() { return rows.map(function (row, index) { return index; }); }
  var view = pageorder();  // the rows' order, by index
  var heads = Array.prototype.slice.call(table.tHead.rows[0].cells);
  var initial = heads.map(function (th) { return th.getAttribute('aria-sort'); });
  var collator = new Intl.Collator(document.documentElement.lang || undefined,
                                   { numeric: true, sensitivity: 'base' });

  var tools = document.getElementById('tools');
  var input = document.getElementById('filter');
  var count = document.getElementById('count');
  var texts = null;  // the rows' texts in lower case, read when first needed
  var hidden = rows.map(function () { return false; });
  var group = rows.map(function (row, index) { return Math.floor(index / size); });
  // Each group hidden when it shows no row, and its size while skipped estimated from the rows
  // it shows, unless it is a full group showing them all: that one keeps the size it had when
  // last in sight.
  function fit() {
    var shown = bodies.map(function () { return 0; });
    for (var i = 0; i < rows.length; i++) if (!hidden[i]) shown[group[i]]++;
    for (var g = 0; g < bodies.length; g++) {
      var body = bodies[g];
      if (body.hidden !== (shown[g] === 0)) body.hidden = shown[g] === 0;
      var estimate = shown[g] === size || shown[g] === 0 ? ''
          : 'calc(' + shown[g] + ' * var(--row, 2.75rem))';
      if (body.style.containIntrinsicSize !== estimate) body.style.containIntrinsicSize = estimate;
    }
  }
  // The rows into their groups in the view's order; a group that already holds its rows is
  // left alone.
  function place() {
    for (var g = 0; g < bodies.length; g++) {
      var body = bodies[g];
      var from = g * size;
      var to = Math.min(from + size, view.length);
      var same = body.rows.length === to - from;
      for (var i = from; same && i < to; i++) same = body.rows[i - from] === rows[view[i]];
      if (same) continue;
      var part = [];
      for (i = from; i < to; i++) {
        part.push(rows[view[i]]);
        group[view[i]] = g;
      }
      body.replaceChildren.apply(body, part);
    }
    fit();
  }
  fit();
  function filter() {
    var words = input.value.toLowerCase().split(/\s+/).filter(Boolean);
    if (!texts && words.length) {
      texts = rows.map(function (row) { return row.textContent.toLowerCase(); });
    }
    var shown = 0;
    var changed = false;
    for (var i = 0; i < rows.length; i++) {
      var match = true;
      for (var w = 0; match && w < words.length; w++) match = texts[i].indexOf(words[w]) !== -1;
      if (hidden[i] === match) {
        hidden[i] = !match;
        rows[i].hidden = !match;
        changed = true;
      }
      if (match) shown++;
    }
    if (changed) fit();
    count.textContent = (shown === rows.length ? '' : shown + ' of ') + rows.length +
        (rows.length === 1 ? ' document' : ' documents');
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
    if (type !== 'date') return cell.textContent.trim();
    // A day shown as YYYY-MM-DD keeps the text as typed in its tooltip.
    var typed = cell.querySelector('time[title]');
    return datekey(typed ? typed.getAttribute('title') : cell.textContent.trim());
  }
  // Each column's ascending order (row indices) and its comparison, made on its first use.
  var orders = [];
  function ascending(column, type) {
    if (orders[column]) return orders[column];
    var keys = rows.map(function (row) { return key(row, column, type); });
    var compare = type === 'number' ? function (a, b) { return keys[a] - keys[b]; }
        : type === 'date' ? function (a, b) { return keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : 0; }
        : function (a, b) { return collator.compare(keys[a], keys[b]); };
    var order = rows.map(function (row, index) { return index; });
    order.sort(function (a, b) { return compare(a, b) || a - b; });
    orders[column] = { order: order, compare: compare };
    return orders[column];
  }
  var current = null;  // the sort the reader chose: { name, descending }
  function sort(column, descending) {
    var th = heads[column];
    heads.forEach(function (other) { other.removeAttribute('aria-sort'); });
    th.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
    var sorted = ascending(column, th.getAttribute('data-type') || 'text');
    var order = sorted.order;
    if (descending) {
      // The ascending order read backwards, one run of equal keys at a time, each run kept in
      // the page's order.
      var reversed = [];
      for (var end = order.length; end > 0;) {
        var start = end - 1;
        while (start > 0 && sorted.compare(order[start - 1], order[start]) === 0) start--;
        for (var k = start; k < end; k++) reversed.push(order[k]);
        end = start;
      }
      order = reversed;
    }
    view = order;
    place();
    current = { name: th.getAttribute('data-sort'), descending: descending };
  }

  // The view in the address: replaced, not added to the history, so Back leaves the page.
  var written = location.hash;
  function save() {
    var parts = [];
    if (input && input.value) parts.push('q=' + encodeURIComponent(input.value));
    if (current) parts.push('sort=' + current.name + (current.descending ? '-desc' : '-asc'));
    var hash = parts.length ? '#' + parts.join('&') : '';
    if (hash === (location.hash === '#' ? '' : location.hash)) return;
    written = hash;
    try {
      history.replaceState(history.state, '', hash || location.pathname + location.search);
    } catch (e) {
      location.replace(hash || '#');
    }
  }
  function restore() {
    if (location.hash === written && written !== '') return;
    written = location.hash;
    var params = new URLSearchParams(location.hash.slice(1));
    if (input && input.value !== (params.get('q') || '')) {
      input.value = params.get('q') || '';
      filter();
    }
    var wanted = /^(.*)-(asc|desc)$/.exec(params.get('sort') || '');
    for (var column = 0; wanted && column < heads.length; column++) {
      if (heads[column].getAttribute('data-sort') === wanted[1]) {
        sort(column, wanted[2] === 'desc');
        return;
      }
    }
    if (current) {
      // Back to the page's own order and its own marked heading.
      view = pageorder();
      place();
      heads.forEach(function (th, column) {
        if (initial[column]) th.setAttribute('aria-sort', initial[column]);
        else th.removeAttribute('aria-sort');
      });
      current = null;
    }
  }

  if (tools && input && count) {
    tools.hidden = false;
    input.addEventListener('input', function () { filter(); save(); });
    filter();
  }
  heads.forEach(function (th, column) {
    var button = document.createElement('button');
    button.type = 'button';
    while (th.firstChild) button.appendChild(th.firstChild);
    th.appendChild(button);
    button.addEventListener('click', function () {
      sort(column, th.getAttribute('aria-sort') === 'ascending');
      save();
    });
  });
  written = '';
  restore();
  addEventListener('hashchange', restore);
  // The filter's texts and every column's order made while the reader is idle, one piece per
  // idle moment, so that the first keystroke or click finds them ready.
  var later = window.requestIdleCallback || function (work) { return setTimeout(work, 50); };
  var pending = heads.map(function (th, column) {
    return function () { ascending(column, th.getAttribute('data-type') || 'text'); };
  });
  // The texts in pieces of 2,000 rows, so that no idle moment runs long.
  var read = [];
  for (var from = rows.length - (rows.length % 2000 || 2000); from >= 0; from -= 2000) {
    pending.unshift(function (start) {
      return function () {
        for (var i = start; !texts && i < Math.min(start + 2000, rows.length); i++) {
          read[i] = rows[i].textContent.toLowerCase();
        }
        if (!texts && read.length === rows.length) texts = read;
      };
    }(from));
  }
  // First of all the height of a row as laid out here, from a group in sight, so that the
  // groups never yet in sight take about the room they will need.
  pending.unshift(function () {
    for (var g = 0; g < bodies.length; g++) {
      var shown = Array.prototype.filter.call(bodies[g].rows, function (row) { return !row.hidden; });
      if (bodies[g].hidden || !shown.length || !shown[0].checkVisibility ||
          !shown[0].checkVisibility({ contentVisibilityAuto: true })) continue;
      table.style.setProperty('--row', bodies[g].getBoundingClientRect().height / shown.length + 'px');
      return;
    }
  });
  (function step() {
    if (pending.length) later(function () { pending.shift()(); step(); });
  })();
})();
)js";

// A word is a run of letters and digits; a typed word matches where a word of the title or
// description begins with it, in any letter case. Once the index is loaded, all titles become one
// string and all descriptions another, a line per document: lower case, every character but
// letters and digits a space, each line begun by a space. A typed word then matches wherever
// ' ' + word occurs, found by indexOf over the whole string, and the line it is on names the
// document; a few string operations over the whole index instead of some for each document make
// the index ready in tens of milliseconds. Documents whose title holds every word come first,
// then those that need the description, each group in the index's order (the tree's walk
// order), at most 50 in all.
const char kSearchScript[] = R"js(
(function () {
  'use strict';
  var form = document.getElementById('search-form');
  var box = document.getElementById('search');
  var out = document.getElementById('search-results');
  if (!form || !box || !out) return;
  form.hidden = false;
  var root = form.getAttribute('data-root') || '';
  var most = 50;
  var index = null;  // the index as loaded: its folders and its [folder, link, title, description]
  var folders = null;
  var titles = null;  // the titles as lines: { text, starts } (starts[i]: where line i begins)
  var descriptions = null;
  var inTitle = null;  // per document, how many of the typed words, in order, its title holds
  var inEither = null;  // the same for its title and description together
  var loading = false;
  function words(text) {
    return text.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  }
  function lines(column) {
    var n = index.documents.length;
    var texts = index.documents.map(function (d) { return d[column]; });
    // A text's own line breaks become spaces, so that each line is one document.
    if (texts.some(function (t) { return t.indexOf('\n') !== -1; })) {
      texts = texts.map(function (t) { return t.replace(/\n/g, ' '); });
    }
    var text = (' ' + texts.join('\n ').toLowerCase())
        .replace(/[^a-z0-9 \n\u0080-\uffff]+/g, ' ')
        .replace(/[\u0080-\uffff]+/g, function (run) { return run.replace(/[^\p{L}\p{N}]/gu, ' '); });
    var starts = new Int32Array(n + 1);
    for (var i = 1, at = -1; i < n; i++) starts[i] = (at = text.indexOf('\n', at + 1)) + 1;
    starts[n] = text.length + 1;
    return { text: text, starts: starts };
  }
  window.brindlemapSearchIndex = function (loaded) {
    index = loaded;
    folders = index.folders.map(function (folder) {
      return folder === '' ? '' : folder.split('/').join(' / ');
    });
    titles = lines(2);
    descriptions = lines(3);
    inTitle = new Int32Array(index.documents.length);
    inEither = new Int32Array(index.documents.length);
    search();
  };
  // Counts word k for each document whose lines hold it and that held every word before it.
  function scan(column, word, k, title) {
    var text = column.text;
    var starts = column.starts;
    var doc = 0;
    for (var at = text.indexOf(word); at !== -1; at = text.indexOf(word, at + 1)) {
      while (starts[doc + 1] <= at) doc++;
      if (title && inTitle[doc] === k) inTitle[doc] = k + 1;
      if (inEither[doc] === k) inEither[doc] = k + 1;
    }
  }
  function load() {
    if (loading) return;
    loading = true;
    var script = document.createElement('script');
    script.src = form.getAttribute('data-index');
    script.onerror = function () {
      out.hidden = false;
      out.textContent = 'The search index could not be loaded.';
    };
    document.head.appendChild(script);
  }
  function link(href) {
    return /^[a-z][a-z0-9+.\-]*:/i.test(href) ? href : root + href;
  }
  function search() {
    var query = words(box.value).map(function (word) { return ' ' + word; });
    if (!query.length) {
      out.hidden = true;
      out.textContent = '';
      return;
    }
    if (!index) {
      load();
      return;
    }
    inTitle.fill(0);
    inEither.fill(0);
    for (var k = 0; k < query.length; k++) {
      scan(titles, query[k], k, true);
      scan(descriptions, query[k], k, false);
    }
    var titled = [];
    var described = [];
    for (var i = 0; i < inTitle.length && titled.length < most; i++) {
      if (inTitle[i] === query.length) titled.push(index.documents[i]);
      else if (inEither[i] === query.length && described.length < most) described.push(index.documents[i]);
    }
    var found = titled.concat(described).slice(0, most);
    var list = document.createElement('ol');
    found.forEach(function (doc) {
      var item = document.createElement('li');
      var a = document.createElement('a');
      a.href = link(doc[1]);
      a.textContent = doc[2] || doc[1].split('/').pop();
      var where = document.createElement('span');
      where.className = 'where';
      where.textContent = folders[doc[0]] || 'top folder';
      item.appendChild(a);
      item.appendChild(document.createTextNode(' '));
      item.appendChild(where);
      list.appendChild(item);
    });
    var note = document.createElement('p');
    note.className = 'count';
    note.textContent = found.length === 0 ? 'No document matches.'
        : found.length === 1 ? '1 document in the whole tree'
        : (found.length === most ? 'The first ' : '') + found.length + ' documents in the whole tree';
    out.textContent = '';
    out.appendChild(note);
    if (found.length) out.appendChild(list);
    out.hidden = false;
  }
  box.addEventListener('input', search);
  // Focusing the box is using it: the index loads while the first word is typed.
  box.addEventListener('focus', function () { if (!index) load(); });
  box.addEventListener('keydown', function (event) {
    if (event.key === 'Escape') {
      box.value = '';
      search();
    }
  });
  form.addEventListener('submit', function (event) {
    event.preventDefault();
    var first = out.querySelector('a');
    if (first) location.href = first.href;
  });
})();
)js";

}  // namespace brindlemap
