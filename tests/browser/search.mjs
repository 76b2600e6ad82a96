// Types queries into the search box of a tree's page in headless Chromium and checks each list of
// results: the titles in the order shown, and the count line above them.
//
//   node search.mjs CHROMIUM PAGE CASES
//
// CASES is a JSON file: [[query, [titles of the results, in order], count line], ...]; a list of
// titles that ends with "..." only gives the first results. Exits 0 when every case holds, 1
// otherwise.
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

const browser = await chromium.launch({
  executablePath, headless: true, chromiumSandbox: process.geteuid() !== 0,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
  timeout: 60000,
});
try {
  const page = await browser.newPage();
  page.setDefaultTimeout(20000);
  page.on('pageerror', (error) => problems.push(`script error: ${error.message}`));
  await page.goto(pathToFileURL(path.resolve(pagePath)).href);
  for (const [query, titles, note] of cases) {
    await page.fill('#search', query);
    // The first query waits for the index; later ones are answered as they are typed.
    await page.waitForFunction((q) => document.getElementById('search').value === q &&
                               document.querySelector('#search-results p'), query);
    const got = await page.$$eval('#search-results li a', (links) => links.map((a) => a.textContent));
    const shown = await page.locator('#search-results p').textContent();
    const prefix = titles[titles.length - 1] === '...';
    const want = prefix ? titles.slice(0, -1) : titles;
    const same = JSON.stringify(prefix ? got.slice(0, want.length) : got) === JSON.stringify(want);
    if (same && shown === note) console.log(`ok ${JSON.stringify(query)}: ${got.length} results`);
    else problems.push(`${JSON.stringify(query)}: ${JSON.stringify(got)} "${shown}"; want ${JSON.stringify(titles)} "${note}"`);
  }
} finally {
  await browser.close();
}

for (const problem of problems) console.error(`FAIL ${problem}`);
process.exit(problems.length === 0 ? 0 : 1);
