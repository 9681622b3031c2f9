// The page's worker: the program's WebAssembly build, run once a table with
// its files in memory (wasi_host.js), and the workbooks read into a table
// (SheetJS, bundled before this file). Messages:
//   in:  {type: 'module', bytes}            the program, compiled once
//        {type: 'run', id, name, bytes, args, sheet}   sheet: a workbook's, by name or number
//   out: {type: 'progress', id, text}       the program's progress line
//        {type: 'done', id, status, stdout, stderr, files, sheet}
'use strict';

let program = null;

// A workbook's sheet (the first, or the one asked for) as a comma-separated table: each cell as it is
// stored (a number in full, not as the sheet shows it), empty rows kept so
// that the reader's line numbers are the sheet's row numbers.
function workbookTable(bytes, wanted) {
  const book = XLSX.read(bytes, { type: 'array', cellDates: false, cellNF: false, cellText: false,
                                  cellFormula: false, cellHTML: false });
  // The sheet named, or the one of that number (from 1), or the first.
  let name = book.SheetNames[0];
  if (wanted) {
    const number = /^\d+$/.test(wanted) ? Number(wanted) : 0;
    name = book.SheetNames.includes(wanted) ? wanted : number >= 1 ? book.SheetNames[number - 1] : undefined;
    if (name === undefined)
      throw new Error('it has no sheet "' + wanted + '" (its sheets: ' +
                      book.SheetNames.map((n, i) => (i + 1) + ' "' + n + '"').join(', ') + ')');
  }
  const sheet = book.Sheets[name];
  const rows = XLSX.utils.sheet_to_json(sheet, { header: 1, raw: true, blankrows: true, defval: '' });
  const cell = (v) => {
    if (typeof v === 'number') return Number.isFinite(v) ? String(v) : '';
    if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
    const s = String(v);
    return /[",\r\n]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
  };
  const text = rows.map((row) => row.map(cell).join(',')).join('\r\n') + '\r\n';
  return { bytes: new TextEncoder().encode(text), sheet: name };
}

const isWorkbook = (name) => /\.(xlsx|xlsm|ods)$/i.test(name);

self.onmessage = async (e) => {
  const m = e.data;
  if (m.type === 'module') {
    program = await WebAssembly.compile(m.bytes);
    self.postMessage({ type: 'ready' });
    return;
  }
  if (m.type !== 'run') return;
  const out = [];
  const err = [];
  let bytes = new Uint8Array(m.bytes);
  let sheet = null;
  if (isWorkbook(m.name)) {
    try {
      const read = workbookTable(bytes, m.sheet);
      bytes = read.bytes;
      sheet = read.sheet;
    } catch (x) {
      const text = 'Error: cannot read the workbook "' + m.name + '": ' + (x && x.message ? x.message : x) +
                   ' (name another sheet, or save the sheet as a .csv file and drop that)\n';
      self.postMessage({ type: 'done', id: m.id, status: 1, stdout: new Uint8Array(0),
                         stderr: new TextEncoder().encode(text), files: {} });
      return;
    }
  }
  const name = byteName(m.name);
  let lastProgress = 0;
  let progressNext = false;
  let progressDrawn = false;
  const decoder = new TextDecoder();
  const host = wasiHost({
    args: ['VELMARO4B_EN', ...m.args, name],
    files: { [name]: bytes },
    stdout: (b) => out.push(b),
    stderr: (b) => {
      // A progress line: a carriage return, the line, and at the end of the
      // variable a line end; shown, not kept.
      if (b.length === 1 && b[0] === 13) { progressNext = true; return; }
      if (b[0] === 13) { progressNext = true; b = b.subarray(1); }
      if (progressNext) {
        progressNext = false;
        progressDrawn = true;
        const now = Date.now();
        if (now - lastProgress > 100) {
          lastProgress = now;
          self.postMessage({ type: 'progress', id: m.id, text: decoder.decode(b) });
        }
        return;
      }
      if (progressDrawn && b.length === 1 && b[0] === 10) { progressDrawn = false; return; }
      progressDrawn = false;
      err.push(b);
    },
  });
  const status = host.run(program);
  const join = (parts) => {
    const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) { all.set(p, at); at += p.length; }
    return all;
  };
  const files = {};
  for (const [path, data] of Object.entries(host.files())) if (path !== name) files[nameText(path)] = data;
  // The files' memory goes to the page as it is (transferred, not copied).
  const stdout = join(out);
  const stderr = join(err);
  const transfer = [stdout.buffer, stderr.buffer, ...Object.values(files).map((f) => f.buffer)];
  self.postMessage({ type: 'done', id: m.id, status, stdout, stderr, files, sheet }, transfer);
};
