// Types queries into the search box of a tree's page in headless Chromium and checks each list of
// results (the titles in the order shown, with an entry's kind line), the count line, the line
// about a damaged index, the bytes of index loaded, and then the keys and the address.
//
//   node search.mjs CHROMIUM PAGE CASES
//
// CASES is a JSON file: [[query, [titles of the results, in order], count line, problem, more],
// ...]; a list of titles that ends with "..." only gives the first results; problem is true when
// the line about a missing or damaged piece must show; more, when given, is how many results
// show once "More results" is pressed. Each query's bytes of index scripts loaded
// are printed. Exits 0 when every case holds, 1 otherwise.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [executablePath, pagePath, casesPath] = process.argv.slice(2);
if (!casesPath) {
  console.error('usage: node search.mjs CHROMIUM PAGE CASES');
  process.exit(2);
}
const cases = JSON.parse(fs.readFileSync(casesPath, 'utf8'));
const problems = [];
const start = path.resolve(pagePath, '..');
// The scripts a page loaded from the index, by file: file:// requests are not counted by
// the network layer, so the sizes come from the files themselves.
function indexbytes(urls) {
  let bytes = 0;
  for (const url of urls) bytes += fs.statSync(new URL(url), { throwIfNoEntry: false })?.size || 0;
  return bytes;
}

const browser = await chromium.launch({
  executablePath, headless: true, chromiumSandbox: process.geteuid() !== 0,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--allow-file-access-from-files'],
  timeout: 60000,
});
let page;
let url;
let results;
try {
  page = await browser.newPage();
  page.setDefaultTimeout(20000);
  // A damaged piece is a script error of its own; any other script error is a failure.
  let damaging = false;
  page.on('pageerror', (error) => { if (!damaging) problems.push(`script error: ${error.message}`); });
  url = pathToFileURL(path.resolve(pagePath)).href;
  await page.goto(url);
  results = () => page.$$eval('#search-results li', (items) => items.map((li) => {
    const a = li.querySelector('a');
    const kind = li.querySelector('.kind');
    return a.textContent + (kind ? ` (${kind.textContent})` : '');
  }));
  const loaded = () => page.$$eval('script[src]', (scripts) => scripts.map((s) => s.src)
      .filter((n) => /search-index/.test(n)));
  for (const [query, titles, note, problem, more] of cases) {
    const before = new Set(await loaded());
    damaging = Boolean(problem);
    await page.fill('#search', query);
    // The box says which query its results answer once they are all shown.
    await page.waitForFunction((q) => document.getElementById('search-results').dataset.answered === q,
                               query);
    const got = await results();
    const shown = await page.locator('#search-results p.count').textContent();
    const warned = await page.locator('#search-results p.problem').count() > 0;
    const prefix = titles[titles.length - 1] === '...';
    const want = prefix ? titles.slice(0, -1) : titles;
    const same = JSON.stringify(prefix ? got.slice(0, want.length) : got) === JSON.stringify(want);
    const fresh = (await loaded()).filter((n) => !before.has(n));
    const line = `${JSON.stringify(query)}: ${got.length} results, ${fresh.length} index scripts, ` +
        `${indexbytes(fresh)} bytes`;
    let after = '';
    if (more !== undefined) {
      // "More results" adds the next page.
      await page.click('#search-results button.more', { timeout: 5000 }).catch(() => {});
      await page.waitForFunction((n) => document.querySelectorAll('#search-results li').length >= n,
                                 more, { timeout: 5000 }).catch(() => {});
      const count = (await results()).length;
      if (count !== more) after = `; "More results" shows ${count}, want ${more}`;
    }
    if (same && shown === note && warned === Boolean(problem) && !after) console.log(`ok ${line}`);
    else problems.push(`${JSON.stringify(query)}: ${JSON.stringify(got)} "${shown}" problem ${warned}; want ${JSON.stringify(titles)} "${note}" problem ${Boolean(problem)}` + after);
  }

  // The keys: '/' from the page focuses the box, the arrows move, Enter opens.
  const first = cases.find((c) => c[1].length >= 2 && !c[3]);
  if (first) await keys(first);
} finally {
  await browser.close();
}

async function keys(first) {
  await page.fill('#search', '');
  await page.locator('h1').click();
  await page.keyboard.press('/');
  if (!(await page.evaluate(() => document.activeElement.id === 'search'))) problems.push('"/" does not focus the search box');
  await page.keyboard.type(first[0]);
  await page.waitForFunction((n) => document.querySelectorAll('#search-results li').length >= n, 2);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowDown');
  const current = await page.$$eval('#search-results li > a', (as) => as.findIndex((a) => a.getAttribute('aria-current') === 'true'));
  if (current !== 1) problems.push(`arrows: result ${current} is current, want 1`);
  const target = await page.$$eval('#search-results li > a', (as) => as[1].href);
  // Enter opens it, right after the typing: the query goes into the address first, so Back
  // shows the same results.
  await Promise.all([page.waitForURL(target, { timeout: 10000 }).catch(() => {}),
                     page.keyboard.press('Enter')]);
  if (page.url() !== target) problems.push(`Enter opened ${page.url()}, want ${target}`);
  await page.goBack();
  const hash = new URL(page.url()).hash;
  if (hash !== '#search=' + encodeURIComponent(first[0])) problems.push(`address: ${hash}`);
  await page.waitForFunction((n) => document.querySelectorAll('#search-results li').length >= n, 2);
  const back = await results();
  if (JSON.stringify(back.slice(0, 2)) !== JSON.stringify(first[1].slice(0, 2))) problems.push(`after Back: ${JSON.stringify(back)}`);
  if ((await page.inputValue('#search')) !== first[0]) problems.push('after Back the box is empty');
  // A shared link opens with the query answered.
  const shared = await browser.newPage();
  await shared.goto(url + '#search=' + encodeURIComponent(first[0]));
  await shared.waitForFunction((n) => document.querySelectorAll('#search-results li').length >= n, 2);
  if ((await shared.inputValue('#search')) !== first[0]) problems.push('a shared link does not fill the box');
  console.log(`ok keys and address with ${JSON.stringify(first[0])} from ${path.relative(start, pagePath) || '.'}`);
}

for (const problem of problems) console.error(`FAIL ${problem}`);
process.exit(problems.length === 0 ? 0 : 1);
