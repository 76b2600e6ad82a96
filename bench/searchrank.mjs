// Ranks a query set against a tree's search index the way the page's script does (its own
// functions, from src/output/assets/search.js) and prints the rank of each query's right page.
//
//   node bench/searchrank.mjs QUERIES DIR
//
// QUERIES is a JSON file (bench/searchqueries.json): {"TREE": [[query, href of the right page],
// ...], ...}; DIR/TREE is the start directory of a modern tree run over a copy of that
// documentation. A
// result is right when its link, without a fragment, is the right page. Prints each query's
// rank (0: not in the first 50) and, per tree and overall, how many are first and within five.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { createRequire } from 'node:module';

const search = createRequire(import.meta.url)('../src/output/assets/search.js');
const sets = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const base = process.argv[3] || '.';
let all = 0, first = 0, five = 0;
for (const [name, queries] of Object.entries(sets)) {
  const tree = path.join(base, name);
  const parts = { pieces: {}, displays: {} };
  const context = { brindlemapSearchIndex(part) {
    if (part.root) parts.root = part.root;
    else if ('piece' in part) parts.pieces[part.piece] = search.wordpiece(part);
    else parts.displays[part.display] = part;
  } };
  vm.createContext(context);
  const load = (file) => vm.runInContext(fs.readFileSync(file, 'utf8'), context);
  load(path.join(tree, 'search-index.js'));
  const dir = path.join(tree, 'search-index');
  for (const name of fs.readdirSync(dir)) load(path.join(dir, name));
  const root = parts.root;
  let here = 0, herefirst = 0, herefive = 0;
  for (const [query, right] of queries) {
    const matched = search.lookups(query).map(({ word, optional, whole }) => {
      const terms = search.termsof(
          search.wantedpieces(root.pieces, word).map((p) => parts.pieces[p]), word, whole);
      terms.optional = optional;
      return terms;
    });
    const record = (doc) => search.record(parts.displays[Math.floor(doc / root.display)],
                                          doc % root.display);
    const ranked = search.rank(matched, root);
    // Five, then ten at a time, as the box shows them: shorter titles first at equal scores.
    for (let from = 0, to = 5; from < Math.min(50, ranked.length); from = to, to += 10) {
      search.shortfirst(ranked, from, Math.min(to, ranked.length),
                        (doc) => record(doc).title, root.originals);
    }
    const hrefs = ranked.slice(0, 50).map((doc) => record(doc).href);
    const rank = hrefs.findIndex((h) => h.split('#')[0] === right) + 1;
    here++; if (rank === 1) herefirst++; if (rank >= 1 && rank <= 5) herefive++;
    console.log(`${path.basename(tree)}\t${rank}\t${query}\t${hrefs.slice(0, 3).join(' ')}`);
  }
  console.log(`${path.basename(tree)}: first ${herefirst}/${here}, within five ${herefive}/${here}`);
  all += here; first += herefirst; five += herefive;
}
console.log(`all: first ${first}/${all}, within five ${five}/${all}`);
