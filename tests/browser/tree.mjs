// Opens the modern pages of a tree run from disk in headless Chromium and checks what a reader
// finds their way by: the heading and breadcrumbs of a page deep in the tree lead to every page
// above it, the folders come first with their document counts, the search box finds a document
// in another folder from there and its result opens that document, every page passes axe-core,
// and without script the search box is hidden while the page is whole.
//
//   node tree.mjs CHROMIUM ROOT CASE
//
// CASE is a JSON file: {"pages": [paths of the tree's pages below ROOT], "from": the page to
// search from, "heading": its h1, "crumbs": [[text, path below ROOT], ...] of its breadcrumbs,
// "folders": [[name, count], ...] of the start page, "query": what to type, "found": [title,
// folder text, path below ROOT] of the first result, "none": a query that finds nothing}.
// Exits 0 when every check holds, 1 otherwise.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [executablePath, root, casePath] = process.argv.slice(2);
if (!casePath) {
  console.error('usage: node tree.mjs CHROMIUM ROOT CASE');
  process.exit(2);
}
const want = JSON.parse(fs.readFileSync(casePath, 'utf8'));
const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const url = (page) => pathToFileURL(path.resolve(root, page)).href;
const below = (href) => path.relative(path.resolve(root), fileURLToPath(href)).split(path.sep).join('/');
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

async function open(context, page) {
  const tab = await context.newPage();
  tab.setDefaultTimeout(10000);
  tab.on('pageerror', (error) => problems.push(`${page}: script error: ${error.message}`));
  tab.on('dialog', (dialog) => {
    problems.push(`${page}: a dialog opened`);
    dialog.dismiss().catch(() => {});
  });
  await tab.goto(url(page));
  return tab;
}

async function axe(tab) {
  await tab.addScriptTag({ path: axeSource });
  const result = await tab.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.map((v) => `${v.id} (${v.nodes.map((n) => n.target).join(', ')})`);
}

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  for (const page of want.pages) {
    const tab = await open(context, page);
    const violations = await axe(tab);
    check(violations.length === 0, `${page}: axe-core ${violations.length} violations ${violations.join('; ')}`);
    await tab.close();
  }

  // The start page: its folders before its documents, each with its count.
  let tab = await open(context, want.pages[0]);
  const folders = await tab.$$eval('.folders li', (items) =>
    items.map((li) => [li.querySelector('a').textContent, li.querySelector('.docs').textContent]));
  check(JSON.stringify(folders) === JSON.stringify(want.folders), `folders of the start page: ${JSON.stringify(folders)}`);
  check(await tab.evaluate(() => {
    const list = document.querySelector('.folders');
    const table = document.getElementById('documents');
    return !table || !!(list.compareDocumentPosition(table) & Node.DOCUMENT_POSITION_FOLLOWING);
  }), 'folders come before the documents');
  await tab.close();

  // The page deep down: its heading, and breadcrumbs that open every page above.
  tab = await open(context, want.from);
  check(await tab.locator('h1').textContent() === want.heading, `heading of ${want.from}`);
  const crumbs = await tab.$$eval('nav.crumbs a', (links) => links.map((a) => [a.textContent, a.href]));
  check(JSON.stringify(crumbs.map(([text, href]) => [text, below(href)])) === JSON.stringify(want.crumbs),
        `breadcrumbs ${JSON.stringify(crumbs.map(([text, href]) => [text, below(href)]))}`);
  for (const [text, target] of want.crumbs) {
    await tab.goto(url(want.from));
    await tab.locator('nav.crumbs a', { hasText: text }).first().click();
    await tab.waitForURL((u) => u.href === url(target));
    check(await tab.locator('h1').count() === 1, `breadcrumb ${JSON.stringify(text)} opens ${target}`);
  }

  // Search from there for a document in another folder, and follow the result.
  await tab.goto(url(want.from));
  check(await tab.locator('#search').isVisible(), 'search box shown with script');
  check(await tab.locator('script[src]').count() === 0, 'the index is not loaded before the box is used');
  await tab.fill('#search', want.none);
  await tab.locator('#search-results p').waitFor();
  check(await tab.locator('#search-results li').count() === 0, `nothing found for ${JSON.stringify(want.none)}`);
  await tab.fill('#search', want.query);
  await tab.waitForFunction(() => document.querySelectorAll('#search-results li').length > 0);
  const first = tab.locator('#search-results li').first();
  const [title, folder] = [await first.locator('a').textContent(), await first.locator('.where').textContent()];
  check(title === want.found[0] && folder === want.found[1], `first result ${JSON.stringify([title, folder])}`);
  const results = await tab.locator('#search-results li').count();
  check(results <= 50, `${results} results, at most 50`);
  await first.locator('a').click();
  await tab.waitForURL((u) => u.protocol === 'file:' && u.href !== url(want.from));
  check(below(tab.url()) === want.found[2], `the result opens ${below(tab.url())}`);
  await context.close();

  // Without script: no search box, the folders and documents all there.
  const plain = await browser.newContext({ javaScriptEnabled: false });
  tab = await open(plain, want.from);
  check(await tab.locator('#search').isHidden(), 'without script: the search box is hidden');
  check(await tab.locator('nav.crumbs a').count() === want.crumbs.length, 'without script: breadcrumbs');
  await plain.close();
} finally {
  await browser.close();
}

for (const problem of problems) console.error(`FAIL ${problem}`);
process.exit(problems.length === 0 ? 0 : 1);
