/* The script of a tree page's search box: un-hides the box and, when it is first used, loads the
   tree's search index (searchindex.h) as a script from the box's data-index address, then lists
   the documents every typed word begins a word of, in the title first.

   A word is a run of letters and digits; a typed word matches where a word of the title or
   description begins with it, in any letter case. Once the index is loaded, all titles become one
   string and all descriptions another, a line per document: lower case, every character but
   letters and digits a space, each line begun by a space. A typed word then matches wherever
   ' ' + word occurs, found by indexOf over the whole string, and the line it is on names the
   document; a few string operations over the whole index instead of some for each document make
   the index ready in tens of milliseconds. Documents whose title holds every word come first,
   then those that need the description, each group in the index's order (the tree's walk order),
   at most 50 in all.

   The functions before the page's own part depend on no page: run by Node.js (where "module"
   is defined) the script exports them and stops there, for the unit tests (search_test.mjs).

   The build embeds this file in the program (embed.cmake), without this first comment, and the
   page carries it between <script> tags after the page's script: it must not hold "</script" or
   "<!--". */
(function () {
  'use strict';

  // The words of a text: its runs of letters and digits, in lower case.
  function words(text) {
    return text.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  }
  // The texts as one searchable string, a line per text: { text, starts } (starts[i]: where
  // line i begins, starts[n] one past the end).
  function lines(texts) {
    var n = texts.length;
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
  // Counts word k (' ' + the word) in held, and in also when given, for each line that holds it
  // and that held every word before it (held[line] === k).
  function scan(column, word, k, held, also) {
    var text = column.text;
    var starts = column.starts;
    var doc = 0;
    for (var at = text.indexOf(word); at !== -1; at = text.indexOf(word, at + 1)) {
      while (starts[doc + 1] <= at) doc++;
      if (held[doc] === k) held[doc] = k + 1;
      if (also && also[doc] === k) also[doc] = k + 1;
    }
  }
  // The documents (indices) that every typed word begins a word of: those with all in the
  // title first, then those that need the description, each in the index's order, at most
  // most in all.
  function find(titles, descriptions, typed, most) {
    var n = titles.starts.length - 1;
    var inTitle = new Int32Array(n);  // per document, how many of the words, in order, its title holds
    var inEither = new Int32Array(n);  // the same for its title and description together
    var query = typed.map(function (word) { return ' ' + word; });
    for (var k = 0; k < query.length; k++) {
      scan(titles, query[k], k, inTitle, inEither);
      scan(descriptions, query[k], k, inEither, null);
    }
    var titled = [];
    var described = [];
    for (var i = 0; i < n && titled.length < most; i++) {
      if (inTitle[i] === query.length) titled.push(i);
      else if (inEither[i] === query.length && described.length < most) described.push(i);
    }
    return titled.concat(described).slice(0, most);
  }
  // A result's address: as the index has it when absolute, else from the tree's top.
  function link(root, href) {
    return /^[a-z][a-z0-9+.-]*:/i.test(href) ? href : root + href;
  }
  // The line above the results.
  function note(found, most) {
    return found === 0 ? 'No document matches.'
        : found === 1 ? '1 document in the whole tree'
        : (found === most ? 'The first ' : '') + found + ' documents in the whole tree';
  }
  if (typeof module === 'object' && module.exports) {
    module.exports = { words: words, lines: lines, find: find, link: link, note: note };
    return;
  }

  var form = document.getElementById('search-form');
  var box = document.getElementById('search');
  var out = document.getElementById('search-results');
  if (!form || !box || !out) return;
  form.hidden = false;
  var root = form.getAttribute('data-root') || '';
  var most = 50;
  var index = null;  // the index as loaded: its folders and its [folder, link, title, description]
  var folders = null;
  var titles = null;  // the titles as lines (lines())
  var descriptions = null;
  var loading = false;
  window.brindlemapSearchIndex = function (loaded) {
    index = loaded;
    folders = index.folders.map(function (folder) {
      return folder === '' ? '' : folder.split('/').join(' / ');
    });
    titles = lines(index.documents.map(function (d) { return d[2]; }));
    descriptions = lines(index.documents.map(function (d) { return d[3]; }));
    search();
  };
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
  function search() {
    var typed = words(box.value);
    if (!typed.length) {
      out.hidden = true;
      out.textContent = '';
      return;
    }
    if (!index) {
      load();
      return;
    }
    var found = find(titles, descriptions, typed, most).map(function (i) { return index.documents[i]; });
    var list = document.createElement('ol');
    found.forEach(function (doc) {
      var item = document.createElement('li');
      var a = document.createElement('a');
      a.href = link(root, doc[1]);
      a.textContent = doc[2] || doc[1].split('/').pop();
      var where = document.createElement('span');
      where.className = 'where';
      where.textContent = folders[doc[0]] || 'top folder';
      item.appendChild(a);
      item.appendChild(document.createTextNode(' '));
      item.appendChild(where);
      list.appendChild(item);
    });
    var line = document.createElement('p');
    line.className = 'count';
    line.textContent = note(found.length, most);
    out.textContent = '';
    out.appendChild(line);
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
