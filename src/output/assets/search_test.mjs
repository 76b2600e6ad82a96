// Unit tests of the tree search script's functions that need no page: node --test.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import test from 'node:test';

const search = createRequire(import.meta.url)('./search.js');

test('typed words: runs of letters and digits in lower case', () => {
  const cases = [
    ['', []],
    ['  Hash-Map, vec2 ', ['hash', 'map', 'vec2']],
    ['Größe café', ['größe', 'café']],
    ['日本 語', ['日本', '語']],
    ['a_b.c', ['a', 'b', 'c']],
  ];
  for (const [text, want] of cases) assert.deepEqual(search.words(text), want, text);
});

test('lines: one per text, every character but letters and digits a space', () => {
  const lines = search.lines(['Hash-Map', 'two\nlines', '', 'Café!']);
  assert.equal(lines.text, ' hash map\n two lines\n \n café ');
  assert.deepEqual([...lines.starts], [0, 10, 21, 23, lines.text.length + 1]);
});

test('matching: the title first, then the description, in the index order', () => {
  const titles = search.lines(['Vectors', 'Hash maps', 'Maps of vectors', 'Sets', 'The map']);
  const descriptions = search.lines(['growable vectors', 'keyed', 'nested hash', 'hash sets', '']);
  const cases = [
    [['map'], 10, [1, 2, 4]],
    [['hash'], 10, [1, 2, 3]],  // titled 1 first, then 2 and 3 through the description
    [['ma', 'vec'], 10, [2]],
    [['vec', 'ma'], 10, [2]],  // the words in any order
    [['ap'], 10, []],  // a word matches where a word begins, not inside one
    [['hash'], 2, [1, 2]],
    [['nosuch'], 10, []],
    [['sets', 'hash'], 10, [3]],  // one word in the title, one in the description
  ];
  for (const [typed, most, want] of cases) {
    assert.deepEqual(search.find(titles, descriptions, typed, most), want, typed.join(' '));
  }
});

test('result addresses and the line above them', () => {
  assert.equal(search.link('../../', 'std/index.html'), '../../std/index.html');
  assert.equal(search.link('../', 'https://example.org/a.html'), 'https://example.org/a.html');
  assert.equal(search.link('../', 'mailto:x@example.org'), 'mailto:x@example.org');
  assert.equal(search.link('', 'a:b/c.html'), 'a:b/c.html');
  assert.equal(search.note(0, 50), 'No document matches.');
  assert.equal(search.note(1, 50), '1 document in the whole tree');
  assert.equal(search.note(7, 50), '7 documents in the whole tree');
  assert.equal(search.note(50, 50), 'The first 50 documents in the whole tree');
});
