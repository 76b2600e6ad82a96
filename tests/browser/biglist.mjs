// Opens a modern page whose rows come in several groups and checks what moving rows between
// groups must keep: every row stays in the page once, a filter shows exactly the matching rows
// (each one on screen when scrolled to, a group with none of them takes no room), a sort orders
// the rows across all groups with ties in the page's order both ways, a sort while filtered keeps
// the filter, and an empty address brings back the page's own order.
//
//   node biglist.mjs CHROMIUM PAGE WORD
//
// WORD is a filter text that matches some rows, none of them in the first group. Exits 0 when
// every check holds, 1 otherwise.
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [executablePath, pagePath, word] = process.argv.slice(2);
if (!word) {
  console.error('usage: node biglist.mjs CHROMIUM PAGE WORD');
  process.exit(2);
}
const url = pathToFileURL(path.resolve(pagePath)).href;
const problems = [];
const check = (ok, text) => {
  if (ok) console.log(`ok ${text}`);
  else problems.push(text);
};

const browser = await chromium.launch({
  executablePath, headless: true, chromiumSandbox: process.geteuid() !== 0,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
  timeout: 60000,
});

// The rows in page order as { file, size, shown }, and which groups are hidden.
const state = (page) => page.evaluate(() => {
  const bodies = [...document.querySelectorAll('#documents tbody')];
  return {
    hiddenGroups: bodies.map((b) => b.hidden),
    rows: bodies.flatMap((b) => [...b.rows]).map((r) => ({
      file: r.querySelector('td.file').textContent,
      size: Number(r.querySelector('td.num').getAttribute('data-key')),
      text: r.textContent.toLowerCase(),
      shown: !r.hidden && !r.parentElement.hidden,
    })),
  };
});

// Every shown row, scrolled to, is on screen and is what the browser finds at its place.
const allOnScreen = (page) => page.evaluate(async () => {
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
  for (const row of document.querySelectorAll('#documents tbody tr')) {
    if (row.hidden || row.parentElement.hidden) continue;
    row.scrollIntoView({ block: 'center' });
    await frame();
    const box = row.getBoundingClientRect();
    const at = document.elementFromPoint(box.left + 5, box.top + box.height / 2);
    if (box.height <= 0 || box.top < 0 || box.bottom > innerHeight || !row.contains(at)) {
      return row.querySelector('td.file').textContent;
    }
  }
  return '';
});

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.setDefaultTimeout(20000);
  page.on('pageerror', (error) => problems.push(`script error: ${error.message}`));
  await page.goto(url);
  const first = await state(page);
  const pageOrder = first.rows.map((r) => r.file);
  const groups = first.hiddenGroups.length;
  check(groups > 2 && first.rows.every((r) => r.shown), `${pageOrder.length} rows in ${groups} groups, all shown`);
  const sameSet = (rows) => JSON.stringify(rows.map((r) => r.file).sort()) === JSON.stringify([...pageOrder].sort());

  const sizeButton = page.locator('#documents thead th[data-sort="size"] button');
  // By size, ties in the page's order, ascending or descending.
  const bySize = (files, descending) => {
    const size = new Map(first.rows.map((r) => [r.file, r.size]));
    const rank = new Map(pageOrder.map((f, i) => [f, i]));
    return [...files].sort((a, b) => (descending ? size.get(b) - size.get(a) : size.get(a) - size.get(b)) ||
                                     rank.get(a) - rank.get(b));
  };

  await page.fill('#filter', word);
  let now = await state(page);
  const matching = first.rows.filter((r) => r.text.includes(word)).map((r) => r.file);
  check(matching.length > 0 && JSON.stringify(now.rows.filter((r) => r.shown).map((r) => r.file)) ===
        JSON.stringify(matching), `filter "${word}" shows the ${matching.length} matching rows`);
  check(now.hiddenGroups[0] && !now.hiddenGroups.every(Boolean), 'the group with no match is hidden');
  let off = await allOnScreen(page);
  check(off === '', `every shown row is on screen when scrolled to${off ? `: not ${off}` : ''}`);

  await sizeButton.click();
  now = await state(page);
  check(sameSet(now.rows), 'sorting while filtered keeps every row once');
  check(JSON.stringify(now.rows.filter((r) => r.shown).map((r) => r.file)) ===
        JSON.stringify(bySize(matching, false)), 'the shown rows by size');
  off = await allOnScreen(page);
  check(off === '', `sorted and filtered, every shown row is on screen${off ? `: not ${off}` : ''}`);

  await page.fill('#filter', '');
  now = await state(page);
  check(now.rows.every((r) => r.shown) && now.hiddenGroups.every((h) => !h), 'clearing shows every row');
  check(JSON.stringify(now.rows.map((r) => r.file)) === JSON.stringify(bySize(pageOrder, false)),
        'all rows by size, ties in page order');
  await sizeButton.click();
  now = await state(page);
  check(JSON.stringify(now.rows.map((r) => r.file)) === JSON.stringify(bySize(pageOrder, true)),
        'a second click: by size descending, ties still in page order');
  off = await allOnScreen(page);
  check(off === '', `sorted, every row is on screen when scrolled to${off ? `: not ${off}` : ''}`);

  await page.evaluate(() => { location.hash = ''; });
  await page.waitForFunction(() => !document.querySelector('th[aria-sort="descending"]'));
  now = await state(page);
  check(JSON.stringify(now.rows.map((r) => r.file)) === JSON.stringify(pageOrder),
        'an empty address brings back the page order');
  await context.close();
} finally {
  await browser.close();
}

for (const problem of problems) console.error(`FAIL ${problem}`);
process.exit(problems.length === 0 ? 0 : 1);
