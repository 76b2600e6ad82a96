/* The script of a tree page's search box: un-hides the box and answers queries from the tree's
   search index (searchindex.h), loading only the parts of it a query needs.

   The index is scripts that each call brindlemapSearchIndex(part) when loaded, added as <script>
   elements so that it works from file:// (no fetch, no modules): the root (which piece holds
   which words, loaded when the box is first used), word pieces (each word with its documents and
   their scores) and display pieces (title, link, folder, text of 128 documents). A typed word is
   folded the way the program folds the documents' words (accents and letter case removed) and
   matches that word, and with half its score the words it begins (a third when the index has
   the typed word itself; a word typed before another only when the index does not have it
   whole); a document's score is the sum over the typed
   words of its best match. A hyphenated, slashed or underscored word typed ("f-string") also
   looks up its joined form ("fstring"), which titles and headings are indexed with, to rank
   by. Documents must match every typed word but the common ones (a word so common its list
   keeps only its best documents); those of a translated copy of
   the tree come after the others; then the higher score, then (among the results of a page)
   the shorter title, then the index's order. Results come five first, then ten at a time, each
   page's display pieces loaded as it is shown. The query lives in the
   address as #search=..., so Back and a shared link bring it back.

   The build embeds this file in the program (embed.cmake), without this first comment, and the
   page carries it between <script> tags after the page's script: it must not hold "</script" or
   "<!--". Under Node.js (the unit tests) it only exports its functions. */
(function (page) {
  'use strict';
  // The digits of the postings (searchencode.h): printable ASCII but '"', '\\', '|' and '~'.
  var VALUE = new Int8Array(128).fill(-1);
  for (var c = 33, d = 0; c < 127; c++) {
    if (c !== 34 && c !== 92 && c !== 124 && c !== 126) VALUE[c] = d++;
  }
  var TERMINAL = 45;  // digits below end a varint; those above carry 45 values each
  // Chinese and Japanese run their words together: each ideograph or kana is a word.
  var SINGLE = /[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff\u{20000}-\u{3ffff}]/gu;
  var PREFIX = 0.5;  // a word a typed word begins counts half as much as the word itself
  var WHOLEPREFIX = 0.35;  // and less when the index has the typed word: it may well be done
  var PLURAL = 0.8;  // and its plural, or for a plural its singular, nearly as much
  // Results on the first page, and added by each "More results": the first page is short, so
  // that fewer display pieces load before the first results show.
  var FIRST = 5;
  var PAGE = 10;

  function fold(text) {
    return text.normalize('NFD').replace(/\p{M}+/gu, '').normalize('NFC').toLowerCase()
        .replace(/\u03c2/g, '\u03c3');
  }
  function words(text) {
    return fold(text).replace(SINGLE, ' $& ').split(/[^\p{L}\p{N}]+/u).filter(Boolean);
  }
  // The joined forms of the hyphenated and slashed words of text ("f-string" as "fstring"), as
  // the program indexes them beside their parts (wordfold.h's joinedwords).
  function joined(text) {
    var plain = /[A-Za-z0-9]|[^\p{ASCII}]/u;
    var out = [];
    text.split(/[ \t\n\r\f]|[^\p{ASCII}\p{L}\p{N}\p{M}]/u).forEach(function (run) {
      var chars = Array.from(run);
      while (chars.length && !plain.test(chars[0])) chars.shift();
      while (chars.length && !plain.test(chars[chars.length - 1])) chars.pop();
      var joins = 0;
      for (var k = 0; k < chars.length; k++) {
        if (plain.test(chars[k])) continue;
        if ((chars[k] !== '-' && chars[k] !== '/' && chars[k] !== '_') || !plain.test(chars[k - 1]) ||
            !plain.test(chars[k + 1])) return;
        joins++;
      }
      var parts = words(chars.join(''));
      if (joins >= 1 && joins <= 2 && parts.length >= 2 && parts.length <= 3) out.push(parts.join(''));
    });
    return out;
  }
  // What a typed text looks up: each of its words, which a document must hold, then the joined
  // forms, which rank but leave no document out ({ word, optional, whole }: whole for a word
  // typed before another).
  function lookups(text) {
    var typed = words(text);
    var list = typed.map(function (word, k) {
      return { word: word, optional: false, whole: k < typed.length - 1 };
    });
    joined(text).forEach(function (word) {
      if (typed.indexOf(word) < 0) list.push({ word: word, optional: true, whole: false });
    });
    return list;
  }
  // Compares by code points, as the program sorts the words (by their UTF-8 bytes).
  function compare(a, b) {
    var i = 0;
    var j = 0;
    while (i < a.length && j < b.length) {
      var x = a.codePointAt(i);
      var y = b.codePointAt(j);
      if (x !== y) return x < y ? -1 : 1;
      i += x > 0xffff ? 2 : 1;
      j += y > 0xffff ? 2 : 1;
    }
    return (a.length - i) - (b.length - j);
  }
  // The piece whose range holds word: the last one whose first word is not after it.
  function pieceof(firsts, word) {
    var lo = 0;
    var hi = firsts.length - 1;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (compare(firsts[mid], word) <= 0) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }
  // The pieces a typed word needs: its own and, while the next begins with it, the next (two
  // at most), for the words it begins.
  function piecesfor(firsts, word, prefix) {
    var first = pieceof(firsts, word);
    var out = [first];
    for (var p = first + 1; prefix && p < firsts.length && out.length < 3 &&
         firsts[p].lastIndexOf(word, 0) === 0; p++) out.push(p);
    return out;
  }
  // The singular of an English plural ("expressions", "strings"), or '' when word is none.
  function plural(word) {
    return word.length > 3 && /[^s]s$/.test(word) && /^[a-z]+$/.test(word) ? word.slice(0, -1) : '';
  }
  // A word's postings: { common, docs, levels }, the documents in no particular order. The list
  // is each document's step and level, or after '|' each level with its count and documents.
  function decode(list) {
    var at = 0;
    var end = list.length;
    var common = list.charCodeAt(0) === 126;
    if (common) at++;
    var grouped = list.charCodeAt(at) === 124;
    if (grouped) at++;
    var docs = [];
    var levels = [];
    function digit() {
      var v = at < end ? VALUE[list.charCodeAt(at++)] : -1;
      if (!(v >= 0)) throw new Error('damaged postings');
      return v;
    }
    function number() {
      var n = 0;
      var scale = 1;
      var v;
      while ((v = digit()) >= TERMINAL) {
        n += (v - TERMINAL) * scale;
        scale *= 90 - TERMINAL;
      }
      return n + v * scale;
    }
    var doc = 0;
    while (at < end) {
      if (grouped) {
        var level = digit();
        doc = 0;
        for (var count = number(); count > 0; count--) {
          doc += number();
          docs.push(doc);
          levels.push(level);
        }
      } else {
        doc += number();
        docs.push(doc);
        levels.push(digit());
      }
    }
    return { common: common, docs: docs, levels: levels };
  }
  // The words a piece holds that match word: [{ word, list, exact }], the word itself first.
  function matches(piece, word, prefix) {
    var found = [];
    var list = piece.words;
    var lo = 0;
    var hi = list.length / 2;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (compare(list[2 * mid], word) < 0) lo = mid + 1;
      else hi = mid;
    }
    for (var i = lo; i < list.length / 2; i++) {
      var w = list[2 * i];
      if (w !== word && !(prefix && w.lastIndexOf(word, 0) === 0)) break;
      found.push({ word: w, list: list[2 * i + 1], exact: w === word, piece: piece, at: i });
    }
    return found;
  }
  // The pieces a typed word needs: its own range's, and its singular's when it is a plural.
  function wantedpieces(firsts, word) {
    var list = piecesfor(firsts, word, true);
    var one = plural(word);
    if (one) {
      piecesfor(firsts, one, true).forEach(function (p) {
        if (list.indexOf(p) < 0) list.push(p);
      });
    }
    return list;
  }
  // The words of the loaded pieces (missing ones left out) that a typed word matches: itself,
  // the words it begins, and for a plural its singular and the words that begin with that,
  // these as a prefix counts but the plural of a word, or the singular of a plural, nearly as
  // the word itself. A word typed before others (whole) is taken as it is, and for a
  // plural its singular, when the index has it: the reader has typed it to its end.
  function termsof(loaded, word, whole) {
    var terms = [];
    var one = plural(word);
    loaded.forEach(function (piece) {
      if (!piece) return;
      matches(piece, word, true).forEach(function (t) {
        t.plural = plural(t.word) === word;
        terms.push(t);
      });
      if (one) {
        matches(piece, one, true).forEach(function (t) {
          if (t.word !== word) {
            terms.push({ word: t.word, list: t.list, exact: false, plural: t.word === one,
                         piece: t.piece, at: t.at });
          }
        });
      }
    });
    if (whole && terms.some(function (t) { return t.exact; })) {
      terms = terms.filter(function (t) { return t.exact || t.plural; });
    }
    return terms;
  }
  // Ranks the documents of the typed words' matches (per typed word, a list of { list, exact }
  // as matches() gives them). Returns the document numbers in order, with their scores in the
  // same order as its scores.
  // index: the root's counts and step. A term's decoded postings are kept on its piece, so the
  // next keystroke does not decode them again.
  function postingsof(term) {
    if (!term.piece) return decode(term.list);
    var cache = term.piece.decoded || (term.piece.decoded = []);
    return cache[term.at] || (cache[term.at] = decode(term.list));
  }
  // The scores' arrays, one slot a document, kept from one query to the next (allocating and
  // clearing them for every keystroke costs more than the rest of ranking); each query clears
  // the slots it used.
  var buffers = null;
  function rank(matched, index) {
    var n = index.documents;
    if (!buffers || buffers.n !== n) {
      buffers = { n: n, best: new Float64Array(n), total: new Float64Array(n),
                  covered: new Uint16Array(n) };
    }
    var b = buffers;
    buffers = null;  // until every slot is clear again, as a damaged list may leave them
    var value = [];
    for (var l = 0; l < 90; l++) value.push(Math.pow(index.step, l));
    var best = b.best;
    var total = b.total;
    var covered = b.covered;
    var seen = [];  // the documents any word matched
    var required = 0;
    matched.forEach(function (terms) {
      var docs = [];
      var common = terms.length > 0;
      var prefix = terms.some(function (t) { return t.exact; }) ? WHOLEPREFIX : PREFIX;
      terms.forEach(function (term) {
        var postings = postingsof(term);
        if (!postings.common) common = false;
        var factor = term.exact ? 1 : term.plural ? PLURAL : prefix;
        for (var i = 0; i < postings.docs.length; i++) {
          var doc = postings.docs[i];
          if (!(doc < n)) throw new Error('damaged postings');
          var s = value[postings.levels[i]] * factor;
          if (best[doc] === 0) docs.push(doc);
          if (best[doc] < s) best[doc] = s;
        }
      });
      // A common word ranks what it holds but leaves out no document for lacking it, and so
      // does a joined form.
      if (terms.optional) common = true;
      if (!common) required++;
      for (var i = 0; i < docs.length; i++) {
        var doc = docs[i];
        if (total[doc] === 0) seen.push(doc);
        total[doc] += best[doc];
        best[doc] = 0;
        if (!common) covered[doc]++;
      }
    });
    var found = seen.filter(function (doc) { return covered[doc] === required; });
    var originals = index.originals;
    found.sort(function (x, y) {
      var tx = x >= originals;
      var ty = y >= originals;
      if (tx !== ty) return tx ? 1 : -1;
      return total[y] - total[x] || x - y;
    });
    var scores = new Float64Array(found.length);
    for (var k = 0; k < found.length; k++) scores[k] = total[found[k]];
    Object.defineProperty(found, 'scores', { value: scores });  // beside the list, not in it
    seen.forEach(function (doc) {
      total[doc] = 0;
      covered[doc] = 0;
    });
    buffers = b;
    return found;
  }
  // Puts the shorter titles first among the results from to to that rank equal (the same score,
  // both originals or both copies): titles(doc) is a result's title, as its display piece says.
  // Only within a page of results, the one whose display pieces are loaded.
  function shortfirst(found, from, to, titles, originals) {
    var scores = found.scores;
    var order = [];
    for (var k = from; k < to; k++) {
      order.push({ doc: found[k], score: scores[k], copy: found[k] >= originals, at: k,
                   length: words(titles(found[k]) || '').length });
    }
    order.sort(function (a, b) {
      if (a.copy !== b.copy || a.score !== b.score) return a.at - b.at;
      return a.length - b.length || a.at - b.at;
    });
    order.forEach(function (o, k) {
      found[from + k] = o.doc;
      scores[from + k] = o.score;
    });
  }
  // The part of text to show for the query's words: [{ text, mark }], about size characters
  // around the first word that matches, marked where a word matches.
  function snippet(text, query, size) {
    var re = /[\p{L}\p{N}\p{M}]+/gu;
    var spans = [];
    var first = -1;
    var m;
    while ((m = re.exec(text))) {
      var w = fold(m[0]);
      var hit = query.some(function (q) { return w.lastIndexOf(q, 0) === 0; });
      if (hit) {
        spans.push([m.index, m.index + m[0].length]);
        if (first < 0) first = m.index;
      }
    }
    var start = 0;
    if (first > size / 3) {
      start = text.lastIndexOf(' ', first - Math.floor(size / 3));
      start = start < 0 ? 0 : start + 1;
    }
    var end = Math.min(text.length, start + size);
    if (end < text.length) {
      var space = text.lastIndexOf(' ', end);
      if (space > start) end = space;
    }
    var parts = [];
    var at = start;
    if (start > 0) parts.push({ text: '\u2026', mark: false });
    spans.forEach(function (span) {
      if (span[1] <= at || span[0] >= end) return;
      if (span[0] > at) parts.push({ text: text.slice(at, span[0]), mark: false });
      parts.push({ text: text.slice(Math.max(at, span[0]), Math.min(end, span[1])), mark: true });
      at = Math.min(end, span[1]);
    });
    if (at < end) parts.push({ text: text.slice(at, end), mark: false });
    if (end < text.length) parts.push({ text: '\u2026', mark: false });
    return parts;
  }

  // A word piece as written (its words and their lists in one string, a space after each, a
  // word as the digit of how many code units it shares with the one before and the rest) made
  // ready for lookups: words[2i] is a word, words[2i + 1] its list.
  function wordpiece(part) {
    var list = part.words ? part.words.split(' ') : [];
    var previous = '';
    for (var i = 0; i < list.length; i += 2) {
      var same = VALUE[list[i].charCodeAt(0)];
      if (!(same >= 0) || same > previous.length) throw new Error('damaged word piece');
      previous = list[i] = previous.slice(0, same) + list[i].slice(1);
    }
    return { piece: part.piece, words: list };
  }
  var KINDS = ['', 'section', 'definition'];
  // Record i of a display piece (searchindex.h) as { folder, href, title, text, kind, label }, or
  // null when the piece has none such.
  function record(piece, i) {
    var r = piece.documents[i];
    if (!Array.isArray(r)) return null;
    // A link and its folder: [f, link] with link below folder f, or [-1-f, link] as it is.
    function linked(f, href) {
      var folder = piece.folders[f < 0 ? -1 - f : f] || ['', ''];
      return { folder: String(folder[0]), href: f < 0 ? String(href) : folder[1] + href };
    }
    if (typeof r[0] === 'number') {
      var page = linked(r[0], r[1]);
      return { folder: page.folder, href: page.href, title: String(r[2]), text: r[3] || '',
               kind: '', label: '' };
    }
    var label = piece.labels[r[3]] || [0, '', ''];
    var of = linked(label[0], label[1]);
    return { folder: of.folder, href: of.href + '#' + r[0], title: String(r[1]),
             text: '', kind: KINDS[r[2]] || '', label: String(label[2]) };
  }

  var core = { fold: fold, words: words, joined: joined, lookups: lookups, compare: compare, pieceof: pieceof,
               piecesfor: piecesfor, plural: plural, wantedpieces: wantedpieces, termsof: termsof,
               decode: decode, matches: matches, rank: rank, shortfirst: shortfirst, snippet: snippet,
               record: record,
               wordpiece: wordpiece };
  if (typeof module === 'object' && module.exports) {
    module.exports = core;
    return;
  }

  var form = document.getElementById('search-form');
  var box = document.getElementById('search');
  var out = document.getElementById('search-results');
  if (!form || !box || !out) return;
  form.hidden = false;
  var root = form.getAttribute('data-root') || '';
  var rootsrc = form.getAttribute('data-index');
  var base = rootsrc.slice(0, rootsrc.lastIndexOf('/') + 1) + 'search-index/';
  var index = null;  // the root's part
  var pieces = {};  // word pieces by number, as loaded
  var displays = {};  // display pieces by number
  var loads = {};  // src -> { done, callbacks }
  var problem = '';  // the line about a piece that could not be used
  var found = [];  // the current query's documents, ranked
  var query = [];
  var shown = 0;  // how many of them are on the page
  var active = -1;  // the result the arrow keys are on
  var asked = 0;  // the number of the latest query, so a late piece answers only its own

  // Registration: each part says what it is; the loader checks it came. A piece is only ever
  // loaded by the name the root gives it, a digest of its text, so what comes is the root's.
  page.brindlemapSearchIndex = function (part) {
    if (!part || typeof part !== 'object') return;
    if (part.root) {
      index = part.root;
    } else if (typeof part.piece === 'number' && typeof part.words === 'string') {
      try {
        pieces[part.piece] = wordpiece(part);
      } catch {
        // Left out: the loader says the piece is damaged.
      }
    } else if (typeof part.display === 'number' && Array.isArray(part.documents)) {
      displays[part.display] = part;
    }
  };
  function load(src, ready, done) {
    var state = loads[src];
    if (state && state.done) {
      done();
      return;
    }
    if (state) {
      state.callbacks.push(done);
      return;
    }
    state = loads[src] = { done: false, callbacks: [done] };
    var script = document.createElement('script');
    script.src = src;
    function finish(ok) {
      state.done = true;
      if (!ok || !ready()) {
        problem = 'Part of the search index (' + src.slice(src.lastIndexOf('search-index')) +
            ') is missing or damaged, so results may be missing: run brindlemap again to rebuild it.';
      }
      state.callbacks.forEach(function (callback) { callback(); });
    }
    script.onload = function () { finish(true); };
    script.onerror = function () { finish(false); };
    document.head.appendChild(script);
  }
  // Calls done once every source is loaded (or failed).
  function loadall(sources, done) {
    var left = sources.length;
    if (!left) done();
    sources.forEach(function (source) {
      load(source[0], source[1], function () { if (--left === 0) done(); });
    });
  }
  function loadroot(done) {
    load(rootsrc, function () { return index !== null; }, done);
  }
  // A piece's file: its key and the name the root gives it (word pieces' names first, then
  // the display pieces', namesize letters each).
  function src(key, n) {
    var size = index.namesize;
    var name = String(index.names || '').substr(n * size, size);
    return base + key + '.' + name + '.js';
  }
  function piecesrc(n) { return src('w' + n, n); }
  function displaysrc(n) { return src('d' + n, index.pieces.length + n); }

  function link(href) {
    return /^[a-z][a-z0-9+.-]*:/i.test(href) ? href : root + href;
  }
  function clear() {
    out.hidden = true;
    out.textContent = '';
    found = [];
    shown = 0;
    active = -1;
    out.setAttribute('data-answered', '');
  }
  function search() {
    var number = ++asked;
    var look = lookups(box.value);
    query = look.filter(function (l) { return !l.optional; }).map(function (l) { return l.word; });
    if (!query.length) {
      clear();
      return;
    }
    loadroot(function () {
      if (number !== asked) return;
      if (!index) {
        show(number);
        return;
      }
      var needed = [];
      var wanted = look.map(function (l) {
        var list = wantedpieces(index.pieces, l.word);
        list.forEach(function (p) {
          needed.push([piecesrc(p), function () { return !!pieces[p]; }]);
        });
        return list;
      });
      loadall(needed, function () {
        if (number !== asked) return;
        var matched;
        try {
          matched = look.map(function (l, k) {
            var terms = termsof(wanted[k].map(function (p) { return pieces[p]; }), l.word,
                                l.whole);
            terms.optional = l.optional;
            return terms;
          });
          found = rank(matched, index);
        } catch (e) {
          problem = 'The search index is damaged (' + e.message + '): run brindlemap again to rebuild it.';
          found = [];
        }
        shown = 0;
        active = -1;
        more(number);
      });
    });
  }
  // Shows the next page of results once their display pieces are there.
  function more(number) {
    var next = found.slice(shown, shown + (shown === 0 ? FIRST : PAGE));
    var needed = [];
    next.forEach(function (doc) {
      var n = Math.floor(doc / index.display);
      if (!needed.some(function (s) { return s[2] === n; })) {
        needed.push([displaysrc(n), function () { return !!displays[n]; }, n]);
      }
    });
    loadall(needed, function () {
      if (number !== asked) return;
      shortfirst(found, shown, shown + next.length, function (doc) {
        var e = entry(doc);
        return e && e.title;
      }, index.originals);
      shown += next.length;
      show(number);
    });
  }
  function entry(doc) {
    var piece = displays[Math.floor(doc / index.display)];
    return piece ? record(piece, doc % index.display) : null;
  }
  function show() {
    out.textContent = '';
    var note = document.createElement('p');
    note.className = 'count';
    note.textContent = !index ? 'The search index could not be loaded.'
        : found.length === 0 ? 'No document matches.'
        : found.length === 1 ? '1 match in the whole tree'
        : found.length + ' matches in the whole tree';
    out.appendChild(note);
    if (problem) {
      var warning = document.createElement('p');
      warning.className = 'problem';
      warning.setAttribute('role', 'alert');
      warning.textContent = problem;
      out.appendChild(warning);
    }
    var list = document.createElement('ol');
    found.slice(0, shown).forEach(function (doc) {
      var e = entry(doc);
      if (!e) return;
      var item = document.createElement('li');
      var a = document.createElement('a');
      a.href = link(e.href);
      a.textContent = e.title || e.href.split('/').pop();
      item.appendChild(a);
      if (e.kind) {
        var kind = document.createElement('span');
        kind.className = 'kind';
        kind.textContent = e.kind + ' in ' + e.label;
        item.appendChild(document.createTextNode(' '));
        item.appendChild(kind);
      }
      var where = document.createElement('span');
      where.className = 'where';
      where.textContent = e.folder === '' ? 'top folder' : e.folder.split('/').join(' / ');
      item.appendChild(document.createTextNode(' '));
      item.appendChild(where);
      if (e.text) {
        var p = document.createElement('p');
        p.className = 'snippet';
        snippet(e.text, query, 160).forEach(function (part) {
          if (part.mark) {
            var mark = document.createElement('mark');
            mark.textContent = part.text;
            p.appendChild(mark);
          } else {
            p.appendChild(document.createTextNode(part.text));
          }
        });
        item.appendChild(p);
      }
      list.appendChild(item);
    });
    if (list.children.length) out.appendChild(list);
    if (shown < found.length) {
      var button = document.createElement('button');
      button.type = 'button';
      button.className = 'more';
      button.textContent = 'More results';
      button.addEventListener('click', function () { more(asked); });
      out.appendChild(button);
    }
    out.hidden = false;
    out.setAttribute('data-answered', box.value);
    mark();
  }
  function links() { return out.querySelectorAll('li > a'); }
  function mark() {
    var all = links();
    for (var i = 0; i < all.length; i++) {
      if (i === active) all[i].setAttribute('aria-current', 'true');
      else all[i].removeAttribute('aria-current');
    }
  }

  // The query in the address, beside what the page's own script keeps there. Written a moment
  // after the typing stops (rewriting the address takes longer than answering a keystroke), and
  // at once when the page may be left: a result opened, the box left, the page hidden.
  var written = null;
  var pending = 0;
  function savesoon() {
    clearTimeout(pending);
    pending = setTimeout(save, 250);
  }
  function save() {
    clearTimeout(pending);
    pending = 0;
    var params = new URLSearchParams(location.hash.slice(1));
    if (box.value) params.set('search', box.value);
    else params.delete('search');
    var hash = params.toString() ? '#' + params.toString().replace(/\+/g, '%20') : '';
    if (hash === (location.hash === '#' ? '' : location.hash)) return;
    written = hash;
    try {
      history.replaceState(history.state, '', hash || location.pathname + location.search);
    } catch {
      location.replace(hash || '#');
    }
  }
  function restore() {
    if (location.hash === written) return;
    var wanted = new URLSearchParams(location.hash.slice(1)).get('search') || '';
    if (wanted === box.value) return;
    box.value = wanted;
    search();
  }

  box.addEventListener('input', function () { search(); savesoon(); });
  box.addEventListener('blur', function () { if (pending) save(); });
  out.addEventListener('click', function () { if (pending) save(); }, true);
  addEventListener('pagehide', function () { if (pending) save(); });
  // Focusing the box is using it: the root loads while the first word is typed.
  box.addEventListener('focus', function () { loadroot(function () {}); });
  box.addEventListener('keydown', function (event) {
    var all = links();
    if (event.key === 'Escape') {
      box.value = '';
      search();
      save();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      if (!all.length) return;
      event.preventDefault();
      active = event.key === 'ArrowDown' ? Math.min(all.length - 1, active + 1)
          : Math.max(-1, active - 1);
      mark();
      if (active >= 0) all[active].scrollIntoView({ block: 'nearest' });
    }
  });
  form.addEventListener('submit', function (event) {
    event.preventDefault();
    var all = links();
    var chosen = all[active >= 0 ? active : 0];
    if (pending) save();
    if (chosen) location.href = chosen.href;
  });
  // '/' anywhere but in a text field goes to the search box.
  document.addEventListener('keydown', function (event) {
    if (event.key !== '/' || event.ctrlKey || event.metaKey || event.altKey) return;
    var t = event.target;
    if (t && (t.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(t.tagName))) return;
    event.preventDefault();
    box.focus();
    box.select();
  });
  addEventListener('hashchange', restore);
  restore();
})(this);
