// Times the modern page in headless Chromium: how soon a big list can be filtered, how long a
// keystroke, clearing the filter and a sort click take until painted, a sort on a phone-class CPU,
// and the tree search over many documents. Prints one line per figure (median of the runs).
//
//   node bench/browser.mjs [--bin build/release/brindlemap] [--chromium chromium]
//                          [--rows 1000,10000] [--search 100000] [--runs 5] [--keep DIR]
//
// Needs the browser test's npm packages (tests/browser/setup). Each corpus is generated into a
// fresh temporary directory: documents with a title, a description and a meta date, written by
// the program with --layout=modern (a tree run with -r for the search corpus).
import { spawnSync, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '..', 'tests', 'browser', 'package.json'));
const { chromium } = require('playwright-core');

const args = { bin: path.join(here, '..', 'build', 'release', 'brindlemap'), chromium: 'chromium',
               rows: '1000,10000', search: '100000', runs: '5', keep: '' };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in args) || process.argv[i + 1] === undefined) {
    console.error('usage: node bench/browser.mjs [--bin B] [--chromium C] [--rows N,N] [--search N] [--runs N] [--keep DIR]');
    process.exit(2);
  }
  args[name] = process.argv[i + 1];
}
const runs = Number(args.runs);
const executablePath = args.chromium.includes('/') ? args.chromium
    : execFileSync('sh', ['-c', `command -v ${args.chromium}`], { encoding: 'utf8' }).trim();

const WORDS = ['alpha', 'vector', 'string', 'buffer', 'reserve', 'iterator', 'slice', 'option',
  'result', 'thread', 'channel', 'mutex', 'atomic', 'borrow', 'cell', 'hash', 'map', 'set',
  'queue', 'heap', 'path', 'file', 'socket', 'stream', 'format', 'parse', 'error', 'panic'];
const word = (n) => WORDS[n % WORDS.length];

function writeDocuments(dir, count, offset = 0) {
  fs.mkdirSync(dir, { recursive: true });
  for (let i = 0; i < count; i++) {
    const n = i + offset;
    const title = `${word(n)} ${word(n * 7 + 3)} ${n}`;
    const description = `How ${word(n * 3 + 1)} works with ${word(n * 11 + 5)} and ${word(n * 13)}`;
    const day = String(1 + (n % 28)).padStart(2, '0');
    fs.writeFileSync(path.join(dir, `doc${String(n).padStart(6, '0')}.html`),
      `<html><head><title>${title}</title><meta name="description" content="${description}">` +
      `<meta name="date" content="${day}/06/2025"></head><body><p>${title}</p></body></html>\n`);
  }
}

function runProgram(dir, extra) {
  const result = spawnSync(args.bin, ['--layout=modern', '-q', '-f', ...extra], { cwd: dir });
  if (result.status !== 0) {
    console.error(`brindlemap failed in ${dir}: ${result.stderr}`);
    process.exit(1);
  }
}

const median = (list) => {
  const sorted = [...list].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const browser = await chromium.launch({
  executablePath, headless: true, chromiumSandbox: process.geteuid() !== 0,
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});

// Recorded inside the page: when the filter box first shows and a frame has been painted after
// it, and for every keydown or click the time from the event to the frame after its handlers.
const probe = () => {
  window.__bench = { ready: 0, done: [] };
  const afterPaint = (start) => requestAnimationFrame(() => setTimeout(() => {
    window.__bench.done.push(performance.now() - start);
  }, 0));
  const poll = () => {
    const tools = document.getElementById('tools');
    if (tools && !tools.hidden) {
      requestAnimationFrame(() => setTimeout(() => { window.__bench.ready = performance.now(); }, 0));
    } else {
      requestAnimationFrame(poll);
    }
  };
  requestAnimationFrame(poll);
  addEventListener('keydown', (e) => afterPaint(e.timeStamp), true);
  addEventListener('click', (e) => afterPaint(e.timeStamp), true);
};

async function measure(url, { phone = false, throttle = 1, steps }) {
  const context = await browser.newContext(phone
    ? { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true }
    : { viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  page.setDefaultTimeout(120000);
  await page.addInitScript(probe);
  if (throttle !== 1) {
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  }
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForFunction(() => window.__bench && window.__bench.ready > 0, null, { polling: 50 });
  const figures = { ready: await page.evaluate(() => window.__bench.ready) };
  const next = async () => {
    const before = await page.evaluate(() => window.__bench.done.length);
    return async () => {
      await page.waitForFunction((n) => window.__bench.done.length > n, before, { polling: 20 });
      return page.evaluate(() => window.__bench.done[window.__bench.done.length - 1]);
    };
  };
  for (const [name, action] of steps) {
    const wait = await next();
    await action(page);
    figures[name] = await wait();
    await page.waitForTimeout(100);
  }
  await context.close();
  return figures;
}

const sortHeading = (page) => page.locator('#documents thead th button').first();
// The keystroke narrows the list to about a quarter (the rows with a "v"), clearing shows all again.
const listSteps = [
  ['keystroke', async (page) => { await page.focus('#filter'); await page.keyboard.press('v'); }],
  ['clear', async (page) => { await page.keyboard.press('Backspace'); }],
  ['sort', async (page) => { await sortHeading(page).click(); }],
];

const scratch = args.keep || fs.mkdtempSync(path.join(os.tmpdir(), 'brindlemap-browser-bench-'));
try {
  for (const count of args.rows.split(',').map(Number).filter((n) => n > 0)) {
    const dir = path.join(scratch, `rows-${count}`);
    if (!fs.existsSync(path.join(dir, 'index.html'))) {
      writeDocuments(dir, count);
      runProgram(dir, ['-d']);
    }
    const url = pathToFileURL(path.join(dir, 'index.html')).href;
    const desk = [];
    for (let r = 0; r < runs; r++) desk.push(await measure(url, { steps: listSteps }));
    const phoneRuns = [];
    for (let r = 0; r < Math.min(runs, 3); r++) {
      phoneRuns.push(await measure(url, { phone: true, throttle: 4,
        steps: [['sort', async (page) => { await sortHeading(page).click(); }]] }));
    }
    const ms = (list, key) => `${Math.round(median(list.map((f) => f[key])))} ms`;
    console.log(`${count} rows, 1280x800: ready to filter ${ms(desk, 'ready')}, ` +
                `keystroke ${ms(desk, 'keystroke')}, clear ${ms(desk, 'clear')}, sort ${ms(desk, 'sort')}`);
    console.log(`${count} rows, 390x844 at 4x CPU throttling: ready ${ms(phoneRuns, 'ready')}, ` +
                `sort ${ms(phoneRuns, 'sort')}`);
  }
  const documents = Number(args.search);
  if (documents > 0) {
    // A tree of 100 folders; the search runs from a page deep in it.
    const dir = path.join(scratch, `search-${documents}`);
    const folders = 100;
    if (!fs.existsSync(path.join(dir, 'index.html'))) {
      for (let f = 0; f < folders; f++) {
        writeDocuments(path.join(dir, `part${Math.floor(f / 10)}`, `folder${f}`),
                       documents / folders, f * (documents / folders));
      }
      runProgram(dir, ['-r']);
    }
    const url = pathToFileURL(path.join(dir, 'part3', 'folder35', 'index.html')).href;
    const searchRuns = [];
    for (let r = 0; r < runs; r++) {
      let loaded = 0;
      searchRuns.push(await measure(url, { steps: [
        // The first keystroke loads the index: timed from the key to the first results shown.
        ['load', async (page) => {
          await page.focus('#search');
          await page.evaluate(() => {
            window.__firstKey = 0;
            addEventListener('keydown', (e) => { window.__firstKey = window.__firstKey || e.timeStamp; }, true);
          });
          await page.keyboard.press('v');
          await page.waitForFunction(() => document.querySelectorAll('#search-results li').length > 0,
                                     null, { polling: 'raf' });
          loaded = await page.evaluate(() => performance.now() - window.__firstKey);
        }],
        ['word', async (page) => { await page.keyboard.press('e'); }],
        ['space', async (page) => { await page.keyboard.press(' '); }],
        ['second', async (page) => { await page.keyboard.press('r'); }],
      ] }));
      searchRuns[searchRuns.length - 1].loaded = loaded;
    }
    const ms = (key) => `${Math.round(median(searchRuns.map((f) => f[key])))} ms`;
    console.log(`search over ${documents} documents, 1280x800: first keystroke to results ` +
                `(loading the index) ${ms('loaded')}, next keystroke ${ms('word')}, ` +
                `keystroke of a second word ${ms('second')}`);
  }
} finally {
  await browser.close();
  if (!args.keep) fs.rmSync(scratch, { recursive: true, force: true });
}
