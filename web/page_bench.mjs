// Times the page against the native program on one core, in one sitting:
//
//   node web/page_bench.mjs PAGE.html NATIVE_PROGRAM TABLE [RUNS] [-- ARGS...]
//
// Each run: the native program under `taskset -c CORE` (one core, as the
// page has; CORE from the environment, else the machine's last) in a fresh
// folder, the WebAssembly build in node (web/run_node.mjs),
// and the page in headless Chromium, from picking the table to its result.
// Prints the median of RUNS (default 3) runs of each, in seconds.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const argv = process.argv.slice(2);
const cut = argv.indexOf('--');
const [pagePath, native, table, runsText] = (cut < 0 ? argv : argv.slice(0, cut));
const args = cut < 0 ? [] : argv.slice(cut + 1);
const runs = Number(runsText || 3);
const here = path.dirname(new URL(import.meta.url).pathname);
const wasm = path.join(path.dirname(path.resolve(pagePath)), 'VELMARO4B_EN.wasm');
const core = process.env.CORE || String(os.cpus().length - 1);
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function timed(command, commandArgs) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-bench-'));
  fs.copyFileSync(table, path.join(dir, path.basename(table)));
  const t0 = process.hrtime.bigint();
  const r = spawnSync(command, [...commandArgs, ...args, path.basename(table)], { cwd: dir, stdio: 'ignore' });
  const s = Number(process.hrtime.bigint() - t0) / 1e9;
  fs.rmSync(dir, { recursive: true, force: true });
  if (r.status !== 0) throw new Error(command + ' ended with status ' + r.status);
  return s;
}

const nativeTimes = [];
const nodeTimes = [];
for (let i = 0; i < runs; ++i) {
  nativeTimes.push(timed('taskset', ['-c', core, path.resolve(native)]));
  nodeTimes.push(timed('node', [path.join(here, 'run_node.mjs'), wasm]));
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const page = await browser.newPage();
await page.goto('file://' + path.resolve(pagePath));
await page.waitForFunction(() => document.getElementById('state').textContent.startsWith('Ready'));
const opt = (flag, fallback) => { const i = args.indexOf(flag); return i < 0 ? fallback : args[i + 1]; };
await page.fill('#opt-k', opt('-k', '2'));
await page.fill('#opt-p', opt('-c', '95'));
await page.fill('#opt-b', opt('--bootstrap', '0'));
const pageTimes = [];
for (let i = 0; i < runs; ++i) {
  const before = (await page.$$('section.result')).length;
  const t0 = Date.now();
  await page.setInputFiles('#pick', path.resolve(table));
  await page.waitForFunction((n) => {
    const s = document.querySelectorAll('section.result');
    return s.length > n && /^(Analysed|Refused|Not)/.test(s[0].querySelector('.status').textContent);
  }, before, { timeout: 600000, polling: 20 });
  pageTimes.push((Date.now() - t0) / 1000);
  await page.evaluate(() => { document.getElementById('results').textContent = ''; });
}
await browser.close();
const f = (x) => x.toFixed(2) + ' s';
console.log(`${path.basename(table)} ${args.join(' ')}: native one core ${f(median(nativeTimes))}, ` +
            `node ${f(median(nodeTimes))}, page in Chromium ${f(median(pageTimes))} ` +
            `(${(median(pageTimes) / median(nativeTimes)).toFixed(2)} x native), medians of ${runs}`);
