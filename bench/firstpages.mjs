// What carrying a word's first page of results in its word piece would cost and save: reads a
// tree's written search index, works out for every word the display records of its first page
// that lie outside the display pieces the page would still load ("homes"), cuts the word pieces
// again with those records counted in, and prints the bytes this adds (against the tree's HTML
// and per document) and what the given queries would load before and after.
//
//   node bench/firstpages.mjs DIR [--page 10] [--homes 1] [--snippet 160] [--least 0]
//                              [--queries w1jk,v>ve]
//
// DIR is the start directory of a modern tree run. A word's first page is its own list's best
// documents, ranked as the page's script ranks a one-word query; a query is ranked by the
// script's own functions (src/output/assets/search.js). "v>ve" is "v" typed, then "ve": what
// both load together. --snippet cuts the carried records' snippet text to that many characters
// (0: none); --least carries only the first pages of words in at least that share of the
// documents (0.04: 4%). Nothing is written.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { createRequire } from 'node:module';

const search = createRequire(import.meta.url)('../src/output/assets/search.js');
const PIECE_BYTES = 32 * 1024;  // searchindex.h's kPieceBytes
const args = { page: '10', homes: '1', snippet: '160', least: '0', queries: 'w1jk,v>ve' };
const dir = process.argv[2];
for (let i = 3; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in args) || process.argv[i + 1] === undefined) {
    console.error('usage: node bench/firstpages.mjs DIR [--page N] [--homes N] [--snippet N] [--least SHARE] [--queries Q,Q]');
    process.exit(2);
  }
  args[name] = process.argv[i + 1];
}
const PAGE = Number(args.page);
const HOMES = Number(args.homes);
const SNIPPET = Number(args.snippet);
const LEAST = Number(args.least);

const parts = { pieces: [], displays: [], sizes: {} };
const context = { brindlemapSearchIndex(part) {
  if (part.root) parts.root = part.root;
  else if ('piece' in part) parts.pieces[part.piece] = search.wordpiece(part);
  else parts.displays[part.display] = part;
} };
vm.createContext(context);
const load = (file, key) => {
  const text = fs.readFileSync(file, 'utf8');
  parts.sizes[key] = Buffer.byteLength(text);
  vm.runInContext(text, context);
};
load(path.join(dir, 'search-index.js'), 'root');
for (const name of fs.readdirSync(path.join(dir, 'search-index'))) {
  const m = /^([wd]\d+)\./.exec(name);  // wN.NAME.js
  if (m) load(path.join(dir, 'search-index', name), m[1]);
}
const root = parts.root;
const D = root.display;
const displayof = (doc) => Math.floor(doc / D);

// A carried record's bytes in a piece, with what it brings into the piece's tables.
function record(doc, tables) {
  const piece = parts.displays[displayof(doc)];
  const r = piece.documents[doc % D];
  let bytes = 0;
  const folder = (f) => {
    const entry = piece.folders[f < 0 ? -1 - f : f];
    const key = JSON.stringify(entry);
    if (!tables.has(key)) { tables.add(key); bytes += key.length + 1; }
  };
  if (typeof r[0] === 'number') {
    folder(r[0]);
    const kept = r.slice(0, 3);
    if (SNIPPET > 0 && r[3]) kept.push(r[3].slice(0, SNIPPET));
    // The document's number before it, as a carried record is not in number order.
    return bytes + JSON.stringify(kept).length + String(doc).length + 2;
  }
  const label = piece.labels[r[3]];
  const key = 'label' + JSON.stringify(label);
  if (!tables.has(key)) { tables.add(key); bytes += key.length - 4; folder(label[0]); }
  return bytes + JSON.stringify(r).length + String(doc).length + 2;
}

// Every word in order, its list, and the documents of its first page outside its homes.
const words = [];
parts.pieces.forEach((piece) => {
  for (let i = 0; i < piece.words.length; i += 2) {
    const d = search.decode(piece.words[i + 1]);
    const order = d.docs.map((_, k) => k);
    const copy = (k) => d.docs[k] >= root.originals;
    order.sort((a, b) => (copy(a) - copy(b)) || d.levels[b] - d.levels[a] || d.docs[a] - d.docs[b]);
    const page = order.slice(0, PAGE).map((k) => d.docs[k]);
    const count = new Map();
    page.forEach((doc) => count.set(displayof(doc), (count.get(displayof(doc)) || 0) + 1));
    const homes = [...count.entries()].sort((a, b) => b[1] - a[1] || a[0] - b[0])
        .slice(0, HOMES).map((e) => e[0]);
    // A common word's list holds its best kMostPostings only: it is in at least as many.
    const listed = d.common ? Math.max(d.docs.length, 8000) : d.docs.length;
    const carried = count.size <= HOMES || listed < LEAST * root.documents ? []
        : page.filter((doc) => !homes.includes(displayof(doc)));
    words.push({ word: piece.words[i],
                 bytes: Buffer.byteLength(piece.words[i]) + piece.words[i + 1].length + 2,
                 carried });
  }
});

// The pieces cut again: closed once their postings and carried records reach PIECE_BYTES (the
// program cuts between 16 and 48 KB, 32 on average).
const HEADER = 40;  // a word piece's text around its words
const cut = [];
let current = null;
let carriedbytes = 0;
for (const w of words) {
  if (!current) cut.push(current = { first: w.word, bytes: HEADER, carried: new Set(), tables: new Set() });
  current.bytes += w.bytes;
  for (const doc of w.carried) {
    if (current.carried.has(doc)) continue;
    current.carried.add(doc);
    const bytes = record(doc, current.tables);
    current.bytes += bytes;
    carriedbytes += bytes;
  }
  if (current.bytes - HEADER >= PIECE_BYTES) current = null;
}
const perpiece = (parts.sizes.root - 200) / (parts.pieces.length + parts.displays.length);
const newroot = Math.round(parts.sizes.root + (cut.length - parts.pieces.length) * perpiece);
const indexbytes = Object.values(parts.sizes).reduce((a, b) => a + b, 0);
const newindex = indexbytes + carriedbytes + (cut.length - parts.pieces.length) * HEADER +
    newroot - parts.sizes.root;
let html = 0;
(function walk(folder) {
  for (const e of fs.readdirSync(folder, { withFileTypes: true })) {
    const p = path.join(folder, e.name);
    if (e.isDirectory() && e.name !== 'search-index') walk(p);
    else if (e.isFile() && e.name.endsWith('.html') && e.name !== 'index.html') html += fs.statSync(p).size;
  }
})(dir);
const share = (bytes) => `${(100 * bytes / html).toFixed(2)}% of the HTML, ` +
    `${(bytes / root.documents / 1000).toFixed(2)} KB a document`;
console.log(`${dir}: ${root.documents} documents, ${html} bytes of HTML; first page ${PAGE}, ` +
            `homes ${HOMES}, snippets ${SNIPPET}`);
console.log(`  now: ${indexbytes} bytes (${share(indexbytes)}), ${parts.pieces.length} word pieces`);
console.log(`  carried: ${words.filter((w) => w.carried.length).length} words' first pages, ` +
            `${carriedbytes} bytes of records in word pieces, ${cut.length} word pieces, ` +
            `root ${newroot} bytes`);
console.log(`  after: ${newindex} bytes (${share(newindex)})`);

// A typed query's loads: the root, its word pieces, the display pieces its first page needs.
function loads(query, firsts, carriedin) {
  const files = new Set(['root']);
  const look = search.lookups(query);
  const matched = look.map((l) => {
    const wanted = search.wantedpieces(root.pieces, l.word);
    const mine = search.wantedpieces(firsts, l.word);
    mine.forEach((p) => files.add(carriedin ? 'n' + p : 'w' + p));
    const terms = search.termsof(wanted.map((p) => parts.pieces[p]), l.word, l.whole);
    terms.optional = l.optional;
    return terms;
  });
  const found = search.rank(matched, root).slice(0, PAGE);
  const carried = new Set();
  if (carriedin) files.forEach((f) => f[0] === 'n' && cut[+f.slice(1)].carried.forEach((d) => carried.add(d)));
  found.forEach((doc) => { if (!carried.has(doc)) files.add('d' + displayof(doc)); });
  return files;
}
const size = (f) => (f === 'root' ? parts.sizes.root : f[0] === 'n' ? 0 : parts.sizes[f]);
for (const typed of args.queries.split(',')) {
  const sum = (carriedin) => {
    const files = new Set();
    typed.split('>').forEach((q) => loads(q, carriedin ? cut.map((c) => c.first) : root.pieces,
                                         carriedin).forEach((f) => files.add(f)));
    let bytes = 0;
    files.forEach((f) => {
      bytes += f === 'root' && carriedin ? newroot : f[0] === 'n' ? cut[+f.slice(1)].bytes : size(f);
    });
    return `${files.size} scripts, ${bytes} bytes`;
  };
  console.log(`  "${typed}": now ${sum(false)}; carried ${sum(true)}`);
}
