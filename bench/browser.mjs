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
               rows: '1000,10000', search: '100000', body: '0', runs: '5', keep: '' };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in args) || process.argv[i + 1] === undefined) {
    console.error('usage: node bench/browser.mjs [--bin B] [--chromium C] [--rows N,N] [--search N] [--body BYTES] [--runs N] [--keep DIR]');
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

// About bytes of body text of document n: words drawn with Zipf's law from a vocabulary of
// 50,000 made-up words (as text is: a few words everywhere, most words rare), the same each run.
function bodyText(n, bytes) {
  let seed = (n * 2654435761 + 1) >>> 0;
  const random = () => (seed = (seed * 1103515245 + 12345) >>> 0) / 4294967296;
  const words = [];
  for (let length = 0; length < bytes;) {
    const rank = Math.floor(Math.exp(random() * Math.log(50000)));
    const w = 'w' + rank.toString(36);
    words.push(w);
    length += w.length + 1;
  }
  return words.join(' ');
}

function writeDocuments(dir, count, offset = 0) {
  fs.mkdirSync(dir, { recursive: true });
  const body = Number(args.body);
  for (let i = 0; i < count; i++) {
    const n = i + offset;
    const title = `${word(n)} ${word(n * 7 + 3)} ${n}`;
    const description = `How ${word(n * 3 + 1)} works with ${word(n * 11 + 5)} and ${word(n * 13)}`;
    const day = String(1 + (n % 28)).padStart(2, '0');
    fs.writeFileSync(path.join(dir, `doc${String(n).padStart(6, '0')}.html`),
      `<html><head><title>${title}</title><meta name="description" content="${description}">` +
      `<meta name="date" content="${day}/06/2025"></head><body><p>${title}</p>` +
      (body ? `<p>${bodyText(n, body)}</p>` : '') + '</body></html>\n');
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
    // Each keystroke timed inside the page from the key to the frame after its query's results
    // are shown (the results list says which query it answers), whatever pieces of the index it
    // had to load first.
    const answer = async (page, key, times, name) => {
      await page.keyboard.press(key);
      await page.waitForFunction(() => window.__shown > 0, null, { polling: 'raf' });
      times[name] = await page.evaluate(() => window.__shown - window.__key);
    };
    const listen = (page) => page.evaluate(() => {
      addEventListener('keydown', (e) => { window.__key = e.timeStamp; window.__shown = 0; }, true);
      const out = document.getElementById('search-results');
      new MutationObserver(() => {
        if (window.__shown !== 0 || out.dataset.answered !== document.getElementById('search').value ||
            !out.querySelector('li')) return;
        window.__shown = -1;
        requestAnimationFrame(() => setTimeout(() => { window.__shown = performance.now(); }, 0));
      }).observe(out, { attributes: true, attributeFilter: ['data-answered'] });
    });
    // What a query loaded of the index: scripts and bytes.
    const loaded = (page) => page.$$eval('script[src]', (list) => list.map((x) => x.src)
        .filter((src) => /search-index/.test(src))).then((sources) => [sources.length,
      sources.reduce((sum, src) => sum + fs.statSync(new URL(src)).size, 0)]);
    const searchRuns = [];
    let scripts = 0;
    let bytes = 0;
    for (let r = 0; r < runs; r++) {
      const times = {};
      await measure(url, { steps: [
        ['load', async (page) => {
          await page.focus('#search');
          await listen(page);
          await answer(page, 'v', times, 'loaded');
        }],
        ['word', async (page) => {
          await answer(page, 'e', times, 'word');
          [scripts, bytes] = await loaded(page);
        }],
        ['space', async (page) => { await page.keyboard.press(' '); }],
        ['second', async (page) => { await answer(page, 'r', times, 'second'); }],
      ] });
      searchRuns.push(times);
    }
    // A rarer word, in some 4% of the documents, put into the box of a fresh page at once: its
    // best documents are spread over the tree, unlike the first ones of a word in many titles.
    let rare = [0, 0];
    await measure(url, { steps: [
      ['load', async (page) => {
        await page.focus('#search');
        await page.keyboard.press('Shift');
        await page.fill('#search', 'w1jk');
        await page.waitForFunction(() => document.getElementById('search-results').dataset.answered ===
                                   'w1jk', null, { polling: 50 });
        rare = await loaded(page);
      }],
    ] });
    let phoneLoaded = 0;
    await measure(url, { phone: true, throttle: 4, steps: [
      ['load', async (page) => {
        await page.focus('#search');
        await listen(page);
        const times = {};
        await answer(page, 'v', times, 'loaded');
        phoneLoaded = times.loaded;
      }],
    ] });
    const ms = (key) => `${Math.round(median(searchRuns.map((f) => f[key])))} ms`;
    console.log(`search over ${documents} documents, 1280x800: first keystroke to results ` +
                `(loading the index) ${ms('loaded')}, next keystroke ${ms('word')}, ` +
                `keystroke of a second word ${ms('second')}; "v" then "e" loaded ${scripts} index ` +
                `scripts, ${bytes} bytes ("w1jk" at once ${rare[0]}, ${rare[1]} bytes); first ` +
                `keystroke at 390x844, 4x CPU throttling ${Math.round(phoneLoaded)} ms`);
  }
} finally {
  await browser.close();
  if (!args.keep) fs.rmSync(scratch, { recursive: true, force: true });
}
