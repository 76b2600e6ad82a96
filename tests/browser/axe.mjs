// Runs axe-core's rules on pages opened from disk in headless Chromium, in light and dark colours
// at desktop and phone sizes, and prints each violation.
//
//   node axe.mjs CHROMIUM PAGE...
//
// Exits 0 when no page has a violation, 1 otherwise.
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [executablePath, ...pages] = process.argv.slice(2);
if (pages.length === 0) {
  console.error('usage: node axe.mjs CHROMIUM PAGE...');
  process.exit(2);
}
const axeSource = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const browser = await chromium.launch({
  executablePath, headless: true, chromiumSandbox: process.geteuid() !== 0,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking'], timeout: 60000,
});
let violations = 0;
try {
  for (const [width, height, colorScheme] of [[1280, 800, 'light'], [390, 844, 'dark']]) {
    const context = await browser.newContext({ viewport: { width, height }, colorScheme });
    for (const page of pages) {
      const tab = await context.newPage();
      await tab.goto(pathToFileURL(path.resolve(page)).href);
      await tab.addScriptTag({ path: axeSource });
      const result = await tab.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
      for (const v of result.violations) {
        violations++;
        console.error(`FAIL ${page} ${width}px ${colorScheme}: ${v.id}: ${v.help} ` +
                      `(${v.nodes.map((n) => n.target).join(', ')})`);
      }
      console.log(`ok ${page} ${width}px ${colorScheme}: ${result.violations.length} violations`);
      await tab.close();
    }
    await context.close();
  }
} finally {
  await browser.close();
}
process.exit(violations === 0 ? 0 : 1);
