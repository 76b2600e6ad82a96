// Opens an index page in headless Chromium and follows each of its list links, requiring that
// every listed document is linked once and that its link loads that very document.
//
//   node links.mjs CHROMIUM PAGE EXPECTED [ROOT]
//
// CHROMIUM is the browser to run, PAGE the index page's path, EXPECTED a JSON file mapping each
// listed document's file name to its title (also its link text), or to {"title": ..., "text": ...}
// when the two differ (the links to other pages of a tree). With ROOT, the names are paths below
// the directory ROOT ("sub/index.html"), so that pages elsewhere and trees can be followed.
// Exits 0 when every link holds, 1 otherwise.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [executablePath, pagePath, expectedPath, rootPath] = process.argv.slice(2);
if (!expectedPath) {
  console.error('usage: node links.mjs CHROMIUM PAGE EXPECTED');
  process.exit(2);
}
const expected = JSON.parse(fs.readFileSync(expectedPath, 'utf8'));
const indexUrl = pathToFileURL(path.resolve(pagePath)).href;
const problems = [];

// The bare file name a file: address names (its path below ROOT when given), or '' when its
// escapes do not decode.
function filename(url) {
  try {
    const file = decodeURIComponent(url.pathname);
    return rootPath ? path.relative(path.resolve(rootPath), file) : path.basename(file);
  } catch {
    return '';
  }
}

const titleof = (want) => (typeof want === 'string' ? want : want.title);
const textof = (want) => (typeof want === 'string' ? want : want.text);

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'brindlemap-chromium-'));
// Chromium refuses its sandbox to root; Playwright then adds --no-sandbox itself.
const context = await chromium.launchPersistentContext(profile, {
  executablePath,
  headless: true,
  chromiumSandbox: process.geteuid() !== 0,
  args: [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
  timeout: 60000,
});

try {
  const page = context.pages()[0] ?? (await context.newPage());
  page.setDefaultTimeout(10000);
  // A link that runs script instead of opening its document would show up as a dialog.
  page.on('dialog', (dialog) => {
    problems.push(`a link opened a dialog (${dialog.type()}): ${dialog.message()}`);
    dialog.dismiss().catch(() => {});
  });

  await page.goto(indexUrl);
  const count = await page.locator('li > a').count();
  if (count !== Object.keys(expected).length) {
    problems.push(`${count} links for ${Object.keys(expected).length} documents`);
  }
  const opened = new Set();
  for (let i = 0; i < count; i++) {
    await page.goto(indexUrl);
    const link = page.locator('li > a').nth(i);
    const text = await link.textContent();
    await link.click();
    try {
      await page.waitForURL((url) => url.href !== indexUrl, { waitUntil: 'load' });
    } catch {
      problems.push(`link ${i} (${JSON.stringify(text)}) opened nothing`);
      continue;
    }
    const url = new URL(page.url());
    const name = url.protocol === 'file:' ? filename(url) : '';
    const title = await page.title();
    const where = `link ${i} (${JSON.stringify(text)}) opened ${url.href}`;
    if (!(name in expected)) {
      problems.push(`${where}, not a listed document`);
    } else if (title !== titleof(expected[name]) || text !== textof(expected[name])) {
      problems.push(`${where} titled ${JSON.stringify(title)}; want ${JSON.stringify(expected[name])}`);
    } else if (opened.has(name)) {
      problems.push(`${where} a second time`);
    } else if (url.search !== '' || url.hash !== '') {
      problems.push(`${where} with a query or fragment`);
    } else {
      opened.add(name);
      console.log(`ok ${JSON.stringify(name)} ${JSON.stringify(title)}`);
    }
  }
  for (const name of Object.keys(expected)) {
    if (!opened.has(name)) problems.push(`${JSON.stringify(name)} was never opened`);
  }
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

for (const problem of problems) console.error(`FAIL ${problem}`);
process.exit(problems.length === 0 ? 0 : 1);
