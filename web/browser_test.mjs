// The page in a real browser: Debian's headless Chromium driven by
// playwright-core. The page's files must be the native program's.
//
//   node web/browser_test.mjs PAGE.html NATIVE_PROGRAM OUT_DIR
//
// In the page: a table picked with the file button; a table dropped; two
// workbooks (.xlsx, .ods) dropped at once; a refused table; a bootstrap with
// its progress bar moving. Each saved file (summary.csv, summary.json,
// report.html, the zip of the text reports) is compared with the files of
// the native program run on the same table with the same options (the
// program's name, build line and time aside), the console's lines and
// messages with the native ones. No request may leave the page, and no
// console message of level warning or error may appear. Screenshots at a
// laptop's and a phone's width go to OUT_DIR.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');
const fflate = require('fflate');

const [pagePath, native, outDir] = process.argv.slice(2).map((p) => path.resolve(p));
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-test-'));
const failures = [];
const fail = (text) => { failures.push(text); console.log('FAIL ' + text); };
const ok = (text) => console.log('ok   ' + text);

// The tables.
const example = path.join(root, 'examples', 'nitrate-lettuce.csv');
const tables = path.join(work, 'tables');
fs.mkdirSync(tables);
const make = (args) => execFileSync('python3', [path.join(root, 'bench', 'make_table.py'), ...args]);
// Long layout, semicolons and decimal commas.
{
  const lines = make(['--sites', '25', '--vars', '3', '--seed', '4']).toString().trim().split('\n');
  const head = lines[0].split(',');
  const out = ['Site;Sample;Rep;' + head.slice(0, 3).join(';')];
  const pos = [['1', '1'], ['1', '2'], ['2', '1'], ['2', '2']];
  for (let i = 1; i < lines.length; i += 4)
    for (let k = 0; k < 4; ++k) {
      const f = lines[i + k].split(',');
      out.push([f[3], pos[k][0], pos[k][1], ...f.slice(0, 3).map((v) => v.replace('.', ','))].join(';'));
    }
  fs.writeFileSync(path.join(tables, 'long-semicolon.csv'), out.join('\r\n') + '\r\n');
}
// Refused: a stacked table one row short.
{
  const lines = make(['--sites', '6', '--vars', '2', '--seed', '8']).toString().split('\n');
  fs.writeFileSync(path.join(tables, 'short.csv'), lines.slice(0, lines.length - 2).join('\n') + '\n');
}
// Bootstrap: long enough for the progress line (drawn after a second;
// 6000 replicates of 2000 sites take about three in the lanes).
fs.writeFileSync(path.join(tables, 'boot.csv'), make(['--sites', '2000', '--vars', '1', '--seed', '12']));
execFileSync('python3', [path.join(root, 'tests', 'wasm', 'make_workbooks.py'), tables]);
fs.copyFileSync(example, path.join(tables, 'nitrate-lettuce.csv'));

// The native runs: one folder a table, the table under the name the page
// gives the program (a workbook: the table of its cells, lead-cells.csv).
function nativeRun(name, source, args) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  fs.copyFileSync(source, path.join(dir, name));
  const r = spawnSync(native, [...args, name], { cwd: dir });
  const files = {};
  const walk = (d, prefix) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      if (e.isDirectory()) walk(path.join(d, e.name), prefix + e.name + '/');
      else if (prefix !== '') files[prefix + e.name] = fs.readFileSync(path.join(d, e.name));
    }
  };
  walk(dir, '');
  return { status: r.status, stdout: r.stdout.toString(), stderr: r.stderr.toString(), files };
}
const stamp = (b) => Buffer.from(b).toString('latin1')
  .replace(/VELMARO4B_EN(-64|-32)?/g, 'PROGRAM')
  .replace(/(64|32)-bit (Linux|Windows|WebAssembly)/g, 'BUILD')
  .replace(/\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ/g, 'TIME');

const requests = [];
const messages = [];
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1366, height: 900 } });
const page = await context.newPage();
const pageUrl = 'file://' + pagePath;
page.on('request', (r) => { if (r.url() !== pageUrl && !/^(blob|data):/.test(r.url())) requests.push(r.url()); });
page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') messages.push(m.type() + ': ' + m.text()); });
page.on('pageerror', (e) => messages.push('page error: ' + e.message));
await page.goto(pageUrl);
await page.waitForFunction(() => document.getElementById('state').textContent.startsWith('Ready'), null,
                           { timeout: 60000 });

async function setOptions(k, p, b) {
  await page.fill('#opt-k', k);
  await page.fill('#opt-p', p);
  await page.fill('#opt-b', b);
}
// Waits for `count` results more than `before`; returns the newest `count`
// sections (the page shows the newest first).
async function results(before, count, timeout = 120000) {
  await page.waitForFunction((n) => [...document.querySelectorAll('section.result')]
    .filter((s) => !s.querySelector('.status').textContent.startsWith('analysing') &&
                   s.querySelector('.status').textContent !== '').length >= n, before + count, { timeout });
  return (await page.$$('section.result')).slice(0, count);
}
const sectionCount = async () => (await page.$$('section.result')).length;

async function drop(names) {
  const files = names.map((n) => ({ name: n, data: fs.readFileSync(path.join(tables, n)).toString('base64') }));
  await page.evaluate((fs2) => {
    const dt = new DataTransfer();
    for (const f of fs2) {
      const bin = atob(f.data);
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
      dt.items.add(new File([bytes], f.name));
    }
    const zone = document.getElementById('drop');
    zone.dispatchEvent(new DragEvent('dragenter', { bubbles: true, dataTransfer: dt }));
    zone.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }));
  }, files);
}

// Saves every file of a result section and compares it with the native run.
async function compare(title, section, expected) {
  const problems = [];
  const h = await section.$eval('h2', (e) => e.textContent);
  const out = await section.$eval('pre.stdout', (e) => e.textContent).catch(() => '');
  const err = await section.$eval('pre.stderr', (e) => e.textContent).catch(() => '');
  if (out !== expected.stdout) problems.push('console lines differ:\n' + out + '\n---native---\n' + expected.stdout);
  if (err !== expected.stderr) problems.push('messages differ:\n' + err + '\n---native---\n' + expected.stderr);
  const folder = Object.keys(expected.files).length ? Object.keys(expected.files)[0].split('/')[0] : null;
  const buttons = await section.$$('button.save');
  const saved = {};
  for (const b of buttons) {
    const label = await b.textContent();
    // A second click where the first one gave no download (a click that
    // landed while the page was still laying out).
    let done = false;
    for (let attempt = 0; attempt < 2 && !done; ++attempt) {
      try {
        const [dl] = await Promise.all([page.waitForEvent('download', { timeout: 10000 }), b.click()]);
        saved[dl.suggestedFilename()] = fs.readFileSync(await dl.path());
        done = true;
      } catch (e) {
        if (attempt === 1) problems.push('"' + label + '" saved nothing: ' + e.message.split('\n')[0]);
      }
    }
  }
  if (folder) {
    const zipName = folder + '.zip';
    for (const n of ['summary.csv', 'summary.json', 'report.html']) {
      if (!saved[n]) { problems.push('no ' + n + ' to save'); continue; }
      if (stamp(saved[n]) !== stamp(expected.files[folder + '/' + n])) problems.push(n + ' differs from the native one');
    }
    if (!saved[zipName]) problems.push('no ' + zipName + ' to save');
    else {
      const entries = fflate.unzipSync(new Uint8Array(saved[zipName]));
      const want = Object.keys(expected.files).filter((p) => !/\/(summary\.csv|summary\.json|report\.html)$/.test(p));
      const got = Object.keys(entries);
      if (want.sort().join() !== got.sort().join()) problems.push('zip holds ' + got.join(' ') + ', native ' + want.join(' '));
      for (const p of want)
        if (entries[p] && Buffer.compare(Buffer.from(entries[p]), expected.files[p]) !== 0) problems.push(p + ' in the zip differs');
    }
    const frame = await section.$('iframe');
    if (!frame) problems.push('no report shown');
    else if ((await frame.getAttribute('sandbox')) !== '') problems.push('the report frame is not sandboxed');
    else {
      // The report shown is the one saved: its text holds every variable's name.
      const inside = await (await frame.contentFrame()).evaluate(() => document.body.innerText);
      const names = [...stamp(expected.files[folder + '/summary.json']).matchAll(/^      "name": "([^"]*)"/gm)].map((m) => m[1]);
      if (inside.length === 0 || names.some((n) => !inside.includes(n))) problems.push('the report frame does not show the report');
    }
  } else if (buttons.length) problems.push('files to save for a table that made none');
  if (problems.length) fail(title + ' (' + h + '): ' + problems.join('; '));
  else ok(title + ' (' + h + '): ' + (folder ? Object.keys(saved).length + ' files saved, each the native one' : 'the native message'));
  return saved;
}

// 1. A table picked with the file button; the page at a laptop's width.
let before = await sectionCount();
await setOptions('2', '95', '0');
await page.setInputFiles('#pick', path.join(tables, 'nitrate-lettuce.csv'));
let [s] = await results(before, 1);
await compare('picked table', s, nativeRun('nitrate-lettuce.csv', example, []));
await page.screenshot({ path: path.join(outDir, 'page-laptop.png'), fullPage: false });

// 2. A table dropped, with other k and P.
before = await sectionCount();
await setOptions('3', '90', '0');
await drop(['long-semicolon.csv']);
[s] = await results(before, 1);
await compare('dropped table', s, nativeRun('long-semicolon.csv', path.join(tables, 'long-semicolon.csv'), ['-k', '3', '-c', '90']));

// 3. Two workbooks dropped at once: each read from its cells' stored values.
before = await sectionCount();
await setOptions('2', '95', '0');
await drop(['lead.xlsx', 'lead.ods']);
const [ods, xlsx] = await results(before, 2);
await compare('dropped workbook .xlsx', xlsx, nativeRun('lead.xlsx', path.join(tables, 'lead-cells.csv'), []));
await compare('dropped workbook .ods', ods, nativeRun('lead.ods', path.join(tables, 'lead-cells.csv'), []));

// A sheet chosen by its name; then one the workbook does not have.
before = await sectionCount();
await page.fill('#opt-sheet', 'Duplicates');
await drop(['lead.xlsx']);
[s] = await results(before, 1);
await compare('workbook sheet chosen by name', s, nativeRun('lead.xlsx', path.join(tables, 'lead-cells.csv'), []));
before = await sectionCount();
await page.fill('#opt-sheet', 'Lead');
await drop(['lead.ods']);
[s] = await results(before, 1);
{
  const err = await s.$eval('pre.stderr', (e) => e.textContent).catch(() => '');
  const want = 'Error: cannot read the workbook "lead.ods": it has no sheet "Lead" (its sheets: 1 "Duplicates", 2 "Other")';
  if (!err.startsWith(want) || (await s.$$('button.save')).length) fail('a missing sheet: ' + err);
  else ok('a missing sheet: ' + err.trim());
}
await page.fill('#opt-sheet', '');

// 4. A refused table: its message as the command line gives it.
before = await sectionCount();
await drop(['short.csv']);
[s] = await results(before, 1);
const refused = nativeRun('short.csv', path.join(tables, 'short.csv'), []);
if (refused.status !== 3) fail('the short table is not refused natively (status ' + refused.status + ')');
await compare('refused table', s, refused);
if (!(await s.evaluate((e) => e.classList.contains('refused')))) fail('the refused table is not shown as refused');

// 5. A bootstrap: the progress bar moves, then the same files.
before = await sectionCount();
await setOptions('2', '95', '6000');
await drop(['boot.csv']);
const seen = new Set();
const started = Date.now();
while (Date.now() - started < 120000) {
  const state = await page.evaluate(() => ({ text: document.getElementById('progress-text').textContent,
                                             value: document.getElementById('progress').value }));
  if (/bootstrap \d+ %/.test(state.text)) seen.add(state.value);
  if ((await sectionCount()) > before &&
      !(await page.$eval('section.result .status', (e) => e.textContent)).startsWith('analysing')) break;
  await page.waitForTimeout(100);
}
if (seen.size >= 2) ok('bootstrap progress: the bar took ' + seen.size + ' values, ' + [...seen].slice(0, 6).join(', ') + ' …');
else fail('bootstrap progress: the bar took ' + seen.size + ' values');
[s] = await results(before, 1);
await compare('bootstrap 6000', s, nativeRun('boot.csv', path.join(tables, 'boot.csv'), ['--bootstrap', '6000']));

// 6. The page at a phone's width, with results.
await page.setViewportSize({ width: 390, height: 844 });
await page.evaluate(() => window.scrollTo(0, 0));
await page.waitForTimeout(500);
await page.screenshot({ path: path.join(outDir, 'page-phone.png'), fullPage: false });
await page.setViewportSize({ width: 1366, height: 900 });
await page.evaluate(() => document.querySelector('section.result:last-of-type iframe').scrollIntoView());
await page.waitForTimeout(500);
await page.screenshot({ path: path.join(outDir, 'page-laptop-report.png'), fullPage: false });

// The policy itself: every request refused, whatever a script would try
// (after the counts above: the refusals log console errors of their own).
const csp = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (e) => e.content);
if (!/default-src 'none'/.test(csp) || !/connect-src 'none'/.test(csp) || /https?:|\*/.test(csp))
  fail('the page\'s policy allows requests: ' + csp);
const counted = [...messages];
const requested = requests.length;
const tried = await page.evaluate(async () => {
  const out = [];
  try { await fetch('https://example.org/'); out.push('fetch sent'); } catch (e) { out.push('fetch refused'); }
  await new Promise((done) => {
    const img = new Image();
    img.onload = () => { out.push('image loaded'); done(); };
    img.onerror = () => { out.push('image refused'); done(); };
    img.src = 'https://example.org/x.png';
  });
  return out;
});
const refusals = messages.slice(counted.length).filter((m) => /Content Security Policy/.test(m)).length;
messages.length = 0;
messages.push(...counted);
// The image refused is still announced as a request (that the policy then
// blocks): the canary's own are not counted.
requests.length = requested;
if (tried.join() !== 'fetch refused,image refused' || refusals < 2)
  fail('a script could reach out: ' + tried.join(', ') + '; ' + refusals + ' refusals by the policy');
else ok('the policy refuses a fetch and a remote image: ' + csp.split(';')[0] + '; connect-src \'none\' …');
await browser.close();
if (requests.length) fail('requests left the page: ' + requests.join(' '));
else ok('no request left the page');
if (messages.length) fail('console messages: ' + messages.join(' | '));
else ok('no console warning or error');
fs.rmSync(work, { recursive: true, force: true });
console.log(failures.length ? failures.length + ' failed' : 'All page checks passed.');
process.exitCode = failures.length ? 1 : 0;
