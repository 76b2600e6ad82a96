// Opens a modern-layout index page in headless Chromium and checks what a reader relies on: a
// phone shows it at scale 1 without sideways scrolling, the filter box hides exactly the rows
// that do not match, a click on a heading sorts the rows, the filter and the sort are kept in the
// address and restored from it, every title link opens its document, the titles read as the text
// they are (no markup of theirs takes effect), axe-core finds no accessibility violation (light
// and dark, phone and desktop), and without script the page shows every row and no filter box.
//
//   node modern.mjs CHROMIUM PAGE EXPECTED [SHOTS]
//
// EXPECTED is a JSON file mapping each listed document's file name to its title. With SHOTS,
// screenshots of the page at 390x844 and 1280x800 are written into that directory and their
// paths printed. Exits 0 when every check holds, 1 otherwise.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

const [executablePath, pagePath, expectedPath, shots] = process.argv.slice(2);
if (!expectedPath) {
  console.error('usage: node modern.mjs CHROMIUM PAGE EXPECTED [SHOTS]');
  process.exit(2);
}
const expected = JSON.parse(fs.readFileSync(expectedPath, 'utf8'));
const names = Object.keys(expected);
const indexUrl = pathToFileURL(path.resolve(pagePath)).href;
const problems = [];
const fail = (text) => problems.push(text);
const check = (ok, text) => {
  if (ok) console.log(`ok ${text}`);
  else fail(text);
};

function filename(url) {
  try {
    return decodeURIComponent(path.basename(url.pathname));
  } catch {
    return '';
  }
}

const browser = await chromium.launch({
  executablePath,
  headless: true,
  chromiumSandbox: process.geteuid() !== 0,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
  timeout: 60000,
});

// A page with every dialog recorded as a fault: a title that ran script would open one.
async function open(context) {
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  page.on('dialog', (dialog) => {
    fail(`the page opened a dialog (${dialog.type()}): ${dialog.message()}`);
    dialog.dismiss().catch(() => {});
  });
  page.on('pageerror', (error) => fail(`script error: ${error.message}`));
  await page.goto(indexUrl);
  return page;
}

// axe-core's violations on the page as it stands, as one line each.
async function axeViolations(page) {
  await page.addScriptTag({ path: axeSource });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target).join(', ')})`);
}

const rowTexts = (page) =>
  page.$$eval('#documents tbody tr', (rows) => rows.map((r) => (r.hidden ? null : r.textContent)));

try {
  // A phone: the page must honour its viewport tag (scale 1) and fit its width.
  const phone = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
  });
  let page = await open(phone);
  const fit = await page.evaluate(() => ({
    scroll: document.documentElement.scrollWidth,
    width: window.innerWidth,
    scale: window.visualViewport ? window.visualViewport.scale : 0,
  }));
  check(fit.scroll <= fit.width, `390 px phone: no sideways scrolling (${fit.scroll} <= ${fit.width})`);
  check(fit.scale === 1, `390 px phone: scale ${fit.scale}`);
  if (shots) {
    const file = path.join(shots, 'modern-390x844.png');
    await page.screenshot({ path: file, fullPage: true });
    console.log(`screenshot ${file}`);
  }
  let violations = await axeViolations(page);
  check(violations.length === 0, `axe-core at 390 px: ${violations.length} violations ${violations.join('; ')}`);
  await phone.close();

  // Dark colours: the same rules, contrast included.
  const dark = await browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme: 'dark' });
  page = await open(dark);
  violations = await axeViolations(page);
  check(violations.length === 0, `axe-core, dark: ${violations.length} violations ${violations.join('; ')}`);
  await dark.close();

  // Without script: every row shown, no filter box, the headings plain text.
  const noscript = await browser.newContext({ javaScriptEnabled: false });
  page = await open(noscript);
  check(await page.locator('#tools').isHidden(), 'without script: no filter box');
  check((await rowTexts(page)).length === names.length &&
        await page.locator('#documents tbody tr:visible').count() === names.length,
        'without script: every row shown');
  check(await page.locator('#documents thead button').count() === 0, 'without script: no sort buttons');
  await noscript.close();

  const desktop = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  page = await open(desktop);
  if (shots) {
    const file = path.join(shots, 'modern-1280x800.png');
    await page.screenshot({ path: file, fullPage: true });
    console.log(`screenshot ${file}`);
  }

  // The titles as the reader sees them: exactly the documents' titles, once each.
  const titles = await page.$$eval('#documents tbody td.title', (cells) => cells.map((c) => c.textContent));
  check(JSON.stringify([...titles].sort()) === JSON.stringify(names.map((n) => expected[n]).sort()),
        `titles shown as text: ${JSON.stringify(titles)}`);
  check(await page.locator('script').count() === 1, 'no script element but the page\'s own');

  // Filtering: each query against the rows' texts as they were before typing.
  const all = await rowTexts(page);
  check(all.every((t) => t !== null), 'every row shown before filtering');
  const queries = ['', 'a', 'e', '2', 'zz-no-such-text', expected[names[0]].slice(0, 3)];
  for (const query of queries) {
    await page.fill('#filter', query);
    const shown = await rowTexts(page);
    const want = all.map((t) => t.toLowerCase().includes(query.toLowerCase()));
    const got = shown.map((t) => t !== null);
    check(JSON.stringify(got) === JSON.stringify(want),
          `filter ${JSON.stringify(query)} shows ${got.filter(Boolean).length} rows`);
  }
  await page.fill('#filter', '');

  // Sorting: a click orders by that column, a second click reverses it.
  const headings = await page.$$eval('#documents thead th', (ths) => ths.map((th) => th.textContent));
  const sizeColumn = headings.indexOf('Size');
  const titleColumn = headings.indexOf('Title');
  // The rows in the order they are shown, which a sort makes their order in the page.
  const keys = (column) => page.$$eval('#documents tbody tr', (rows, c) =>
    rows.map((r) => r.cells[c].getAttribute('data-key') ?? r.cells[c].textContent.trim()), column);
  const ordered = (list, cmp) => list.every((v, i) => i === 0 || cmp(list[i - 1], v) <= 0);
  await page.locator('#documents thead th').nth(sizeColumn).locator('button').click();
  check(ordered((await keys(sizeColumn)).map(Number), (a, b) => a - b), 'Size click: ascending sizes');
  await page.locator('#documents thead th').nth(sizeColumn).locator('button').click();
  check(ordered((await keys(sizeColumn)).map(Number), (a, b) => b - a), 'second Size click: descending');
  // Dates sort by the program's keys (data-key), ties in the page's order.
  const dateColumn = headings.indexOf('Date');
  check(dateColumn !== -1, 'a Date column');
  await page.locator('#documents thead th').nth(dateColumn).locator('button').click();
  const dates = await keys(dateColumn);
  check(dates.every((k) => /^[0-8][0-9a-f]*$/.test(k)) &&
        ordered(dates, (a, b) => (a < b ? -1 : a > b ? 1 : 0)),
        `Date click: the program's order of dates ${JSON.stringify(dates)}`);
  const collator = new Intl.Collator('en', { numeric: true, sensitivity: 'base' });
  await page.locator('#documents thead th').nth(titleColumn).locator('button').click();
  check(ordered(await keys(titleColumn), (a, b) => collator.compare(a, b)), 'Title click: titles in order');
  check(await page.locator('#documents thead th').nth(titleColumn).getAttribute('aria-sort') === 'ascending',
        'Title heading marked ascending');

  // The view in the address: what was typed and the sort, restored when the page opens with it.
  await page.fill('#filter', 'e');
  await page.locator('#documents thead th').nth(sizeColumn).locator('button').click();
  await page.locator('#documents thead th').nth(sizeColumn).locator('button').click();
  const hash = new URL(page.url()).hash;
  check(hash === '#q=e&sort=size-desc', `the view in the address: ${hash}`);
  const shownThen = await rowTexts(page);
  const sizesThen = await keys(sizeColumn);
  await page.goto('about:blank');
  await page.goto(indexUrl + hash);
  check(await page.inputValue('#filter') === 'e', 'filter text restored from the address');
  check(JSON.stringify(await rowTexts(page)) === JSON.stringify(shownThen), 'same rows shown after restoring');
  check(JSON.stringify(await keys(sizeColumn)) === JSON.stringify(sizesThen) &&
        await page.locator('#documents thead th').nth(sizeColumn).getAttribute('aria-sort') === 'descending',
        'sort restored from the address');
  // A view typed by hand: words with spaces and a column sorted ascending; then an empty address.
  await page.goto('about:blank');
  await page.goto(`${indexUrl}#q=${encodeURIComponent(expected[names[0]].slice(0, 3))}%20&sort=title-asc`);
  check(ordered(await keys(titleColumn), (a, b) => collator.compare(a, b)), 'title sort from a typed address');
  check((await rowTexts(page)).some((t) => t === null) === all.some((t) =>
    !t.toLowerCase().includes(expected[names[0]].slice(0, 3).toLowerCase())), 'filter from a typed address');
  await page.fill('#filter', '');
  await page.locator('#documents thead th').nth(titleColumn).locator('button').click();
  check(new URL(page.url()).hash === '#sort=title-desc', `address after clearing the filter: ${page.url()}`);
  violations = await axeViolations(page);
  check(violations.length === 0, `axe-core at 1280 px, sorted: ${violations.length} violations ${violations.join('; ')}`);

  // Every title link opens its own document.
  const count = await page.locator('td.title a').count();
  check(count === names.length, `${count} links for ${names.length} documents`);
  const opened = new Set();
  for (let i = 0; i < count; i++) {
    await page.goto(indexUrl);
    const link = page.locator('td.title a').nth(i);
    const text = await link.textContent();
    await link.click();
    try {
      await page.waitForURL((url) => url.href !== indexUrl, { waitUntil: 'load' });
    } catch {
      fail(`link ${i} (${JSON.stringify(text)}) opened nothing`);
      continue;
    }
    const url = new URL(page.url());
    const name = url.protocol === 'file:' ? filename(url) : '';
    if (!(name in expected) || opened.has(name) || url.search !== '' || url.hash !== '') {
      fail(`link ${i} (${JSON.stringify(text)}) opened ${url.href}`);
    } else if (text !== expected[name]) {
      fail(`link ${i} reads ${JSON.stringify(text)}; want ${JSON.stringify(expected[name])}`);
    } else {
      opened.add(name);
      console.log(`ok link ${JSON.stringify(name)}`);
    }
  }
  await desktop.close();
} finally {
  await browser.close();
}

for (const problem of problems) console.error(`FAIL ${problem}`);
process.exit(problems.length === 0 ? 0 : 1);
