// Unit tests of the tree search script's words, postings and ranking: node --test.
import assert from 'node:assert';
import { createRequire } from 'node:module';
import test from 'node:test';

const search = createRequire(import.meta.url)('./search.js');

// Postings as the program writes them (searchencode.cpp), in the flat form: a varint step,
// then the level's digit.
const DIGITS = [...Array(94).keys()].map((i) => String.fromCharCode(33 + i))
    .filter((c) => !'"\\|~'.includes(c)).join('');
function varint(n) {
  let out = '';
  for (; n >= 45; n = Math.floor(n / 45)) out += DIGITS[45 + (n % 45)];
  return out + DIGITS[n];
}
function postings(pairs, common) {
  let out = common ? '~' : '';
  let last = 0;
  for (const [doc, level] of pairs) {
    out += varint(doc - last) + DIGITS[level];
    last = doc;
  }
  return out;
}
// A root's counts: every level twice the one below it, so level sums are easy to follow.
const index = (originals) => ({ documents: 100, originals, step: 2 });

test('words are folded for accents and case, and split as the program splits them', () => {
  const cases = [
    ['École Normale', ['ecole', 'normale']],
    ['ÉTUDES supérieures', ['etudes', 'superieures']],
    ['try_reserve(&mut self)', ['try', 'reserve', 'mut', 'self']],
    ['f-string json.dumps', ['f', 'string', 'json', 'dumps']],
    ['ΟΔΟΣ', ['οδοσ']],
    ['Straße İstanbul', ['straße', 'istanbul']],
    ['中文文档', ['中', '文', '文', '档']],
    ['utf8 Vec<T>', ['utf8', 'vec', 't']],
    ['', []],
  ];
  for (const [text, want] of cases) assert.deepStrictEqual(search.words(text), want, text);
});

test('postings decode: steps of several digits, both forms, the common mark', () => {
  const pairs = [[0, 1], [1, 89], [40, 64], [40 + 45 * 45 * 45 + 7, 0]];
  assert.deepStrictEqual(search.decode(postings(pairs)),
                         { common: false, docs: pairs.map((p) => p[0]), levels: pairs.map((p) => p[1]) });
  // As the program writes them (searchencode_test.cpp): flat, and grouped by level.
  assert.deepStrictEqual(search.decode("!'%)Q##"), { common: false, docs: [0, 3, 50], levels: [5, 7, 1] });
  assert.deepStrictEqual(search.decode('~|+%$$$$%#$$'),
                         { common: true, docs: [2, 4, 6, 1, 3, 5], levels: [9, 9, 9, 2, 2, 2] });
  // Cut inside a varint, a level missing, a character that is no digit, a level's count short.
  for (const damaged of ['O', '!', '!"', '|+%$', 'N ']) {
    assert.throws(() => search.decode(damaged), /damaged/, damaged);
  }
});

test('a word piece is read back from its shared starts, and a damaged one refused', () => {
  assert.deepStrictEqual(search.wordpiece({ piece: 3, words: '!arc ! %h #! !b $$' }).words,
                         ['arc', '!', 'arch', '#!', 'b', '$$']);
  assert.deepStrictEqual(search.wordpiece({ piece: 0, words: '!\u00e9a ! #b !' }).words,
                         ['\u00e9a', '!', '\u00e9b', '!']);
  assert.throws(() => search.wordpiece({ piece: 0, words: '$ab !' }), /damaged/);
});

test('display records: a page below its folder, an absolute link, an entry of its page', () => {
  const piece = {
    folders: [['', ''], ['std/col', 'std/col/']],
    labels: [[1, 'vec.html', 'Vec']],
    documents: [[1, 'vec.html', 'Vec', 'A growable array.'], [-2, 'https://x.org/a.html', 'Away'],
                ['method.push', 'push', 2, 0], ['x', 'y']],
  };
  const cases = [
    [0, { folder: 'std/col', href: 'std/col/vec.html', title: 'Vec', text: 'A growable array.', kind: '', label: '' }],
    [1, { folder: 'std/col', href: 'https://x.org/a.html', title: 'Away', text: '', kind: '', label: '' }],
    [2, { folder: 'std/col', href: 'std/col/vec.html#method.push', title: 'push', text: '', kind: 'definition', label: 'Vec' }],
  ];
  for (const [i, want] of cases) assert.deepStrictEqual(search.record(piece, i), want, String(i));
  assert.strictEqual(search.record(piece, 9), null);
});

test('a word is looked up in its piece, and a prefix in the pieces it runs into', () => {
  const firsts = ['a', 'arc', 'arch', 'archive', 'b', 'é'];
  const cases = [
    ['a', false, [0]], ['ab', false, [0]], ['arc', false, [1]], ['arc', true, [1, 2, 3]],
    ['arca', true, [1]], ['zzz', true, [4]], ['éa', true, [5]], ['0', true, [0]],
  ];
  for (const [word, prefix, want] of cases) {
    assert.deepStrictEqual(search.piecesfor(firsts, word, prefix), want, word);
  }
  // Code point order, as the program's byte order: U+FF21 before U+10000.
  assert.ok(search.compare('\uff21', '\u{10000}') < 0);
  assert.ok(search.compare('ab', 'abc') < 0);
  const piece = { words: ['arc', 'x', 'arch', 'y', 'archive', 'z', 'b', 'w'] };
  assert.deepStrictEqual(search.matches(piece, 'arc', true).map((m) => [m.word, m.exact]),
                         [['arc', true], ['arch', false], ['archive', false]]);
  assert.deepStrictEqual(search.matches(piece, 'arc', false).map((m) => m.word), ['arc']);
  assert.deepStrictEqual(search.matches(piece, 'ar', true).map((m) => m.word), ['arc', 'arch', 'archive']);
});

test('ranking: every word required but common ones, exact before prefix, originals first', () => {
  const term = (pairs, exact = true, common = false) => ({ list: postings(pairs, common), exact });
  const cases = [
    // name, the typed words' matches (levels: each twice the one below), originals, the order
    ['score, then the index order at ties',
     [[term([[0, 3], [1, 5], [2, 5]])]], 100, [1, 2, 0]],
    ['a prefix match counts half',
     [[term([[0, 5]]), term([[0, 7], [1, 6]], false)]], 100, [0, 1]],
    ['the best match of a word, not their sum',
     [[term([[0, 5]]), term([[0, 6]], false)]], 100, [0]],
    ['levels add up as the scores they stand for',
     [[term([[0, 5], [1, 6]])], [term([[0, 6], [1, 1]])]], 100, [0, 1]],
    ['a document must hold every word',
     [[term([[0, 1], [1, 9]])], [term([[0, 1], [2, 9]])]], 100, [0]],
    ['a word matching nothing leaves nothing', [[term([[0, 1]])], []], 100, []],
    ['a common word ranks but does not filter',
     [[term([[0, 3], [1, 3]])], [term([[1, 2]], true, true)]], 100, [1, 0]],
    ['a translated copy after the original, whatever its score',
     [[term([[3, 1], [7, 9]])]], 5, [3, 7]],
  ];
  for (const [name, matched, originals, want] of cases) {
    assert.deepStrictEqual(search.rank(matched, index(originals)), want, name);
  }
  // When the index has the typed word whole, a word it begins counts about a third, not half:
  // at levels 1.5 apart, 0.35 * 1.5^2 < 1 < 0.5 * 1.5^2.
  const steps = { documents: 100, originals: 100, step: 1.5 };
  assert.deepStrictEqual(search.rank([[term([[0, 5]]), term([[1, 7]], false)]], steps), [0, 1]);
  assert.deepStrictEqual(search.rank([[term([[0, 5]], false), term([[1, 7]], false)]], steps),
                         [1, 0]);
  // A document beyond the index's count is damage, not a result.
  assert.throws(() => search.rank([[term([[100, 1]])]], index(100)), /damaged/);
});

test('at equal scores the shorter title first, within the page and each kind of result', () => {
  const titles = { 1: 'a long title here', 2: 'short', 3: 'one two', 4: 'x', 50: 'a b', 60: 'a' };
  const cases = [
    // name, documents, their scores, the page's range, originals, the order
    ['ties by title words, others kept', [1, 2, 3, 4], [5, 5, 5, 2], [0, 4], 10, [2, 3, 1, 4]],
    ['a higher score first whatever its title', [1, 4], [5, 2], [0, 2], 10, [1, 4]],
    ['copies among copies only', [1, 2, 60, 50], [3, 3, 3, 3], [0, 4], 10, [2, 1, 60, 50]],
    ['only the page shown', [1, 2, 3, 4], [5, 5, 5, 5], [0, 2], 10, [2, 1, 3, 4]],
  ];
  for (const [name, docs, scores, [from, to], originals, want] of cases) {
    const found = [...docs];
    Object.defineProperty(found, 'scores', { value: Float64Array.from(scores) });
    search.shortfirst(found, from, to, (doc) => titles[doc], originals);
    assert.deepStrictEqual(found, want, name);
    assert.deepStrictEqual([...found.scores], want.map((d) => scores[docs.indexOf(d)]), name);
  }
  // rank() gives the scores beside the documents.
  const ranked = search.rank([[{ list: postings([[0, 3], [1, 5]]), exact: true }]], index(100));
  assert.deepStrictEqual([...ranked.scores], [32, 8]);
});

test('snippets: around the first match, every matching word marked', () => {
  const text = 'Serialize obj as a JSON formatted stream to fp using this conversion table. ' +
      'If skipkeys is true then dict keys that are not of a basic type will be skipped.';
  const marked = (parts) => parts.map((p) => (p.mark ? `[${p.text}]` : p.text)).join('');
  assert.strictEqual(marked(search.snippet('Déjà vu, deja', ['deja'], 80)), '[Déjà] vu, [deja]');
  const far = marked(search.snippet(text, ['skip'], 60));
  assert.ok(far.startsWith('\u2026'), far);
  assert.ok(far.includes('[skipkeys]'), far);
  assert.ok(far.length <= 64, far);
  assert.strictEqual(marked(search.snippet('No match here', ['zzz'], 80)), 'No match here');
});

test('a plural matches its singular nearly as itself, and the words that begin with it as a prefix', () => {
  for (const [word, want] of [['expressions', 'expression'], ['strings', 'string'], ['class', ''],
                              ['bus', ''], ['vecs', 'vec'], ['ñs', ''], ['is', '']]) {
    assert.strictEqual(search.plural(word), want, word);
  }
  const piece = { words: ['expression', 'a', 'expressionism', 'b', 'expressions', 'c'] };
  assert.deepStrictEqual(search.termsof([piece, undefined], 'expressions')
                             .map((t) => [t.word, t.exact, t.plural]),
                         [['expressions', true, false], ['expression', false, true],
                          ['expressionism', false, false]]);
  assert.deepStrictEqual(search.termsof([piece], 'expression').map((t) => [t.word, t.plural]),
                         [['expression', false], ['expressionism', false], ['expressions', true]]);
  // A singular for a plural counts nearly as the word: a page saying "expression" twice as
  // strongly as another says "expressions" comes first, unlike a mere start of words.
  const term = (pairs, more) => Object.assign({ list: postings(pairs), exact: false }, more);
  const ranked = (more) => search.rank([[{ list: postings([[0, 5]]), exact: true },
                                         term([[1, 6]], more)]], index(100));
  assert.deepStrictEqual(ranked({ plural: true }), [1, 0]);
  assert.deepStrictEqual(ranked({ plural: false }), [0, 1]);
  assert.deepStrictEqual(search.wantedpieces(['a', 'expressionz', 'f'], 'expressions'), [0, 1]);
});

test('joined forms of typed words, as the program indexes them (wordfold_test.cpp)', () => {
  const cases = [
    ['f-string', ['fstring']],
    ['Chapter 43. PL/pgSQL \u2014 SQL', ['plpgsql']],
    ['Chapter\u00a043.\u00a0PL/pgSQL\u00a0\u2014\u00a0SQL', ['plpgsql']],
    ['from_str try_reserve_exact', ['fromstr', 'tryreserveexact']],
    ['(built-in) and read/write/seek, x-y-z-w', ['builtin', 'readwriteseek']],
    ['\u00c9t\u00e9-hiver', ['etehiver']],
    ['plain words only', []],
    ['a--b a- -b /a a/ x-', []],
    ['Lib/os.py https://x.org/a-b json.dumps', []],
    ['', []],
  ];
  for (const [text, want] of cases) assert.deepStrictEqual(search.joined(text), want, text);
  // Every word needed, the last one also as the start of words; the joined form ranks only.
  assert.deepStrictEqual(search.lookups('from_str x'), [
    { word: 'from', optional: false, whole: true }, { word: 'str', optional: false, whole: true },
    { word: 'x', optional: false, whole: false }, { word: 'fromstr', optional: true, whole: false }]);
});

test('a word typed before others is taken whole when the index has it', () => {
  const piece = { words: ['f', 'a', 'fa', 'b', 'ff', 'c', 'string', 'd', 'strings', 'e'] };
  const found = (word, whole) => search.termsof([piece], word, whole).map((t) => t.word);
  assert.deepStrictEqual(found('f', false), ['f', 'fa', 'ff']);
  assert.deepStrictEqual(found('f', true), ['f']);
  assert.deepStrictEqual(found('fz', true), []);
  assert.deepStrictEqual(found('st', true), ['string', 'strings']);  // not in the index: a start
  assert.deepStrictEqual(found('strings', true), ['strings', 'string']);  // and its singular
  // A joined form ranks the documents holding it, and leaves out none that lack it.
  const joined = [{ list: postings([[2, 9]]), exact: true }];
  joined.optional = true;
  assert.deepStrictEqual(search.rank([[{ list: postings([[1, 5], [2, 5]]), exact: true }], joined],
                                     index(100)), [2, 1]);
});
