// Runs the program's WebAssembly build in node as the native program runs:
//   node web/run_node.mjs build-wasm/VELMARO4B_EN.wasm [arguments...]
// The files of the current folder (and of the folders in it) are handed to
// the program in memory, standard input and output are node's, and what the
// run leaves is written back: new and changed files, new folders, and the
// removal of what the run removed. For comparing the build with the native
// one, in the tests and by hand.
import fs from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { wasiHost } = require('./wasi_host.js');

const [wasmPath, ...args] = process.argv.slice(2);
const module = new WebAssembly.Module(fs.readFileSync(wasmPath));

const files = {};
const folders = [];
// Names as byte strings (see wasi_host.js), so that a name that is not
// UTF-8 stays as it is.
const disk = (name) => Buffer.from(name, 'latin1');
const walk = (prefix) => {
  for (const e of fs.readdirSync(disk(prefix === '' ? '.' : prefix), { withFileTypes: true, encoding: 'buffer' })) {
    const rel = prefix + e.name.toString('latin1');
    if (e.isDirectory()) { folders.push(rel); walk(rel + '/'); }
    else if (e.isFile()) files[rel] = new Uint8Array(fs.readFileSync(disk(rel)));
  }
};
walk('');

let stdin = new Uint8Array(0);
if (!process.stdin.isTTY) {
  try { stdin = new Uint8Array(fs.readFileSync(0)); } catch { stdin = new Uint8Array(0); }
}
const host = wasiHost({
  args: ['VELMARO4B_EN', ...args], files, folders, stdin,
  stdout: (b) => fs.writeSync(1, b), stderr: (b) => fs.writeSync(2, b),
  stderrTerminal: Boolean(process.stderr.isTTY),
});
const status = host.run(module);

const after = host.files();
const afterFolders = host.folders();
for (const f of afterFolders) fs.mkdirSync(disk(f), { recursive: true });
for (const [name, bytes] of Object.entries(after)) {
  const old = files[name];
  if (!old || Buffer.compare(Buffer.from(old), Buffer.from(bytes)) !== 0) fs.writeFileSync(disk(name), bytes);
}
for (const name of Object.keys(files)) if (!(name in after)) fs.rmSync(disk(name), { force: true });
for (const f of folders.slice().reverse()) if (!afterFolders.includes(f)) fs.rmSync(disk(f), { recursive: true, force: true });
process.exitCode = status;
