// Unit tests of the tree search script's words, postings and ranking: node --test.
import assert from 'node:assert';
import { createRequire } from 'node:module';
import test from 'node:test';

const search = createRequire(import.meta.url)('./search.js');

// Postings as the program writes them (searchindex.cpp): a varint step, then two score digits.
const DIGITS = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_';
function postings(pairs, common) {
  let out = common ? '~' : '';
  let last = 0;
  for (const [doc, score] of pairs) {
    let step = doc - last;
    while (step >= 32) {
      out += DIGITS[32 + (step % 32)];
      step = Math.floor(step / 32);
    }
    out += DIGITS[step] + DIGITS[score >> 6] + DIGITS[score & 63];
    last = doc;
  }
  return out;
}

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

test('postings decode: steps of several digits, scores of two, the common mark', () => {
  const pairs = [[0, 1], [1, 4095], [40, 64], [40 + 32 * 32 * 32 + 7, 100]];
  assert.deepStrictEqual(search.decode(postings(pairs)),
                         { common: false, docs: pairs.map((p) => p[0]), scores: pairs.map((p) => p[1]) });
  // As the program wrote two documents scored 23 for "vec".
  assert.deepStrictEqual(search.decode('10N10N'), { common: false, docs: [1, 2], scores: [23, 23] });
  assert.strictEqual(search.decode('~00l').common, true);
  for (const damaged of ['1', '10', 'z', '1"N']) {
    assert.throws(() => search.decode(damaged), /damaged/, damaged);
  }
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
    // name, the typed words' matches, originals, the order wanted
    ['score, then the index order at ties',
     [[term([[0, 10], [1, 30], [2, 30]])]], 100, [1, 2, 0]],
    ['a prefix match counts half',
     [[term([[0, 50]]), term([[0, 90], [1, 80]], false)]], 100, [0, 1]],
    ['the best match of a word, not their sum',
     [[term([[0, 50]]), term([[0, 60]], false)]], 100, [0]],
    ['a document must hold every word',
     [[term([[0, 10], [1, 90]])], [term([[0, 10], [2, 90]])]], 100, [0]],
    ['a word matching nothing leaves nothing', [[term([[0, 10]])], []], 100, []],
    ['a common word ranks but does not filter',
     [[term([[0, 10], [1, 10]])], [term([[1, 5]], true, true)]], 100, [1, 0]],
    ['a translated copy after the original, whatever its score',
     [[term([[3, 10], [7, 99]])]], 5, [3, 7]],
  ];
  for (const [name, matched, originals, want] of cases) {
    assert.deepStrictEqual(search.rank(matched, originals), want, name);
  }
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

test('a plural matches its singular and the words that begin with it, as a prefix', () => {
  for (const [word, want] of [['expressions', 'expression'], ['strings', 'string'], ['class', ''],
                              ['bus', ''], ['vecs', 'vec'], ['ñs', ''], ['is', '']]) {
    assert.strictEqual(search.plural(word), want, word);
  }
  const piece = { words: ['expression', 'a', 'expressionism', 'b', 'expressions', 'c'] };
  assert.deepStrictEqual(search.termsof([piece, undefined], 'expressions').map((t) => [t.word, t.exact]),
                         [['expressions', true], ['expression', false], ['expressionism', false]]);
  assert.deepStrictEqual(search.wantedpieces(['a', 'expressionz', 'f'], 'expressions'), [0, 1]);
});
