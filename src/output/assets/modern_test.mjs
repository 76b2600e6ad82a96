// Unit tests of the modern page script's functions that need no page: node --test.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import test from 'node:test';

const page = createRequire(import.meta.url)('./modern.js');

test('filter words and matching', () => {
  assert.deepEqual(page.filterwords('  Foo\tBAR  baz '), ['foo', 'bar', 'baz']);
  assert.deepEqual(page.filterwords('   '), []);
  const cases = [
    ['report 2024 draft', ['rep', '2024'], true],
    ['report 2024 draft', ['2024', 'rep'], true],  // any order, anywhere in the text
    ['report 2024 draft', ['rep', 'final'], false],
    ['report', [], true],
    ['a.b', ['.'], true],  // a word is any text, not a pattern
  ];
  for (const [text, words, want] of cases) {
    assert.equal(page.matches(text, words), want, `${text} / ${words}`);
  }
});

test('count line', () => {
  assert.equal(page.countline(3, 3), '3 documents');
  assert.equal(page.countline(1, 1), '1 document');
  assert.equal(page.countline(0, 1), '0 of 1 document');
  assert.equal(page.countline(2, 10), '2 of 10 documents');
});

// The rows' order for keys of a column type, ascending and then descending.
function orders(type, keys) {
  const collator = new Intl.Collator('en', { numeric: true, sensitivity: 'base' });
  const compare = page.comparison(keys, type, collator);
  const up = page.ascendingorder(keys.length, compare);
  return [up, page.descendingorder(up, compare)];
}

test('sort keys and orders, ties in the page order both ways', () => {
  const cases = [
    ['number', [['10'], ['9'], [null], ['9'], ['x']], [[2, 4, 1, 3, 0], [0, 1, 3, 2, 4]]],
    ['text', [[null, ' b2 '], [null, 'B10'], [null, 'a'], [null, 'b2']], [[2, 0, 3, 1], [1, 0, 3, 2]]],
    // The program's date keys compare as text; the script reads no date.
    ['date', [['37d21c219'], ['37d1'], [null], ['37d21c219']], [[2, 1, 0, 3], [0, 3, 1, 2]]],
  ];
  for (const [type, cells, want] of cases) {
    const keys = cells.map(([datakey, text]) => page.sortkey(type, datakey, text ?? 'ignored'));
    assert.deepEqual(orders(type, keys), want, type);
  }
});

test('a descending order reversed again is the ascending one', () => {
  const keys = [3, 1, 3, 2, 1, 3];
  const [up, down] = orders('number', keys);
  assert.deepEqual(up, [1, 4, 3, 0, 2, 5]);
  assert.deepEqual(down, [0, 2, 5, 3, 1, 4]);
});

test('the view in the address fragment', () => {
  const cases = [
    ['', { q: '', sort: null }],
    ['#', { q: '', sort: null }],
    ['#q=a%20b&sort=size-desc', { q: 'a b', sort: { name: 'size', descending: true } }],
    ['#sort=title-asc', { q: '', sort: { name: 'title', descending: false } }],
    ['#sort=meta-date-asc', { q: '', sort: { name: 'meta-date', descending: false } }],
    ['#sort=title&q=x', { q: 'x', sort: null }],  // no direction: no sort
    ['#q=a+b', { q: 'a b', sort: null }],
  ];
  for (const [hash, want] of cases) assert.deepEqual(page.readview(hash), want, hash);
  assert.equal(page.viewhash('', null), '');
  assert.equal(page.viewhash('a b&c', { name: 'size', descending: true }), '#q=a%20b%26c&sort=size-desc');
  assert.equal(page.viewhash('', { name: 'title', descending: false }), '#sort=title-asc');
  for (const q of ['', 'x', 'a b', 'é & = #', '100%']) {
    for (const sort of [null, { name: 'date', descending: true }]) {
      assert.deepEqual(page.readview(page.viewhash(q, sort)), { q, sort }, `${q} ${sort}`);
    }
  }
});
