/* The modern page's script: un-hides the filter box and makes the table's headings sort it. The
   page is complete without it.

   The rows live in groups of equal size (one tbody each) that the browser skips while they are
   out of sight. A sort places the rows group by group in their new order, moving only the groups
   whose rows change; the moved rows land in skipped groups, so the browser styles and lays out
   only what comes into sight. A filter sets only the hidden flags that change, and hides the
   groups left with no shown row. Sorting keeps ties in the page's order (the index of each row),
   so that clicking the same heading twice reverses exactly. Sizes and times sort by their
   data-key numbers, meta dates by their data-key texts (keys the program makes in its own order
   of dates, so the script never reads a date), other cells as text with digits by value. The filter text and the sort live in the
   address (#q=...&sort=size-desc), so that a view can be shared and is restored when the page is
   opened with it.

   The functions before the page's own part depend on no page: run by Node.js (where "module"
   is defined) the script exports them and stops there, for the unit tests (modern_test.mjs).

   The build embeds this file in the program (embed.cmake), without this first comment, and the
   page carries it between <script> tags at the end of the body: it must not hold "</script" or
   "<!--". */
(function () {
  'use strict';

  // The filter box's words: its text in lower case, split at white space.
  function filterwords(value) {
    return value.toLowerCase().split(/\s+/).filter(Boolean);
  }
  // Whether text (in lower case) holds every word.
  function matches(text, words) {
    for (var w = 0; w < words.length; w++) if (text.indexOf(words[w]) === -1) return false;
    return true;
  }
  // The line beside the filter box.
  function countline(shown, total) {
    return (shown === total ? '' : shown + ' of ') + total + (total === 1 ? ' document' : ' documents');
  }
  // A cell's sort key: a number column's data-key as a number, a date column's data-key as it
  // is (the program's key, compared as text), any other cell's text.
  function sortkey(type, datakey, text) {
    if (type === 'number') return Number(datakey) || 0;
    if (type === 'date') return datakey || '';
    return text.trim();
  }
  // The comparison of two rows (indices into keys) for a column of that type.
  function comparison(keys, type, collator) {
    if (type === 'number') return function (a, b) { return keys[a] - keys[b]; };
    if (type === 'date') {
      return function (a, b) { return keys[a] < keys[b] ? -1 : keys[a] > keys[b] ? 1 : 0; };
    }
    return function (a, b) { return collator.compare(keys[a], keys[b]); };
  }
  // The indices 0 to count - 1 in ascending order, equal ones in index order.
  function ascendingorder(count, compare) {
    var order = [];
    for (var i = 0; i < count; i++) order.push(i);
    order.sort(function (a, b) { return compare(a, b) || a - b; });
    return order;
  }
  // An ascending order read backwards, one run of equal keys at a time, each run kept in the
  // page's order.
  function descendingorder(order, compare) {
    var reversed = [];
    for (var end = order.length; end > 0;) {
      var start = end - 1;
      while (start > 0 && compare(order[start - 1], order[start]) === 0) start--;
      for (var k = start; k < end; k++) reversed.push(order[k]);
      end = start;
    }
    return reversed;
  }
  // The view an address fragment holds: the filter text and the sort, if any, as
  // { q, sort: { name, descending } or null }.
  function readview(hash) {
    var params = new URLSearchParams(hash.charAt(0) === '#' ? hash.slice(1) : hash);
    var wanted = /^(.*)-(asc|desc)$/.exec(params.get('sort') || '');
    return { q: params.get('q') || '',
             sort: wanted ? { name: wanted[1], descending: wanted[2] === 'desc' } : null };
  }
  // The fragment of a view ('' for the page's own: no filter text, no sort).
  function viewhash(q, sort) {
    var parts = [];
    if (q) parts.push('q=' + encodeURIComponent(q));
    if (sort) parts.push('sort=' + sort.name + (sort.descending ? '-desc' : '-asc'));
    return parts.length ? '#' + parts.join('&') : '';
  }
  if (typeof module === 'object' && module.exports) {
    module.exports = { filterwords: filterwords, matches: matches, countline: countline,
                       sortkey: sortkey, comparison: comparison, ascendingorder: ascendingorder,
                       descendingorder: descendingorder, readview: readview, viewhash: viewhash };
    return;
  }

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
    var words = filterwords(input.value);
    if (!texts && words.length) {
      texts = rows.map(function (row) { return row.textContent.toLowerCase(); });
    }
    var shown = 0;
    var changed = false;
    for (var i = 0; i < rows.length; i++) {
      var match = !words.length || matches(texts[i], words);
      if (hidden[i] === match) {
        hidden[i] = !match;
        rows[i].hidden = !match;
        changed = true;
      }
      if (match) shown++;
    }
    if (changed) fit();
    count.textContent = countline(shown, rows.length);
  }

  // Each column's ascending order (row indices) and its comparison, made on its first use.
  var orders = [];
  function ascending(column, type) {
    if (orders[column]) return orders[column];
    var keys = rows.map(function (row) {
      var cell = row.cells[column];
      return cell ? sortkey(type, cell.getAttribute('data-key'), cell.textContent) : '';
    });
    var compare = comparison(keys, type, collator);
    orders[column] = { order: ascendingorder(rows.length, compare), compare: compare };
    return orders[column];
  }
  var current = null;  // the sort the reader chose: { name, descending }
  function sort(column, descending) {
    var th = heads[column];
    heads.forEach(function (other) { other.removeAttribute('aria-sort'); });
    th.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
    var sorted = ascending(column, th.getAttribute('data-type') || 'text');
    view = descending ? descendingorder(sorted.order, sorted.compare) : sorted.order;
    place();
    current = { name: th.getAttribute('data-sort'), descending: descending };
  }

  // The view in the address: replaced, not added to the history, so Back leaves the page.
  var written = location.hash;
  function save() {
    var hash = viewhash(input ? input.value : '', current);
    // The tree search's query (search.js) stays beside the view.
    var search = new URLSearchParams(location.hash.slice(1)).get('search');
    if (search) hash += (hash ? '&' : '#') + 'search=' + encodeURIComponent(search);
    if (hash === (location.hash === '#' ? '' : location.hash)) return;
    written = hash;
    try {
      history.replaceState(history.state, '', hash || location.pathname + location.search);
    } catch {
      location.replace(hash || '#');
    }
  }
  function restore() {
    if (location.hash === written && written !== '') return;
    written = location.hash;
    var wanted = readview(location.hash);
    if (input && input.value !== wanted.q) {
      input.value = wanted.q;
      filter();
    }
    for (var column = 0; wanted.sort && column < heads.length; column++) {
      if (heads[column].getAttribute('data-sort') === wanted.sort.name) {
        sort(column, wanted.sort.descending);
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
