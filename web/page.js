// The page: tables picked or dropped, each analysed in the worker by the
// program's WebAssembly build with the options set here, and per table the
// console's lines, the report and the files to save. Nothing leaves the
// computer: the page's policy forbids every request.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const decodeBase64 = (text) => {
    const bin = atob(text.replace(/\s+/g, ''));
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; ++i) out[i] = bin.charCodeAt(i);
    return out;
  };

  const worker = new Worker(URL.createObjectURL(new Blob([decodeBase64($('worker-code').textContent)],
                                                         { type: 'text/javascript' })));
  const wasm = decodeBase64($('program').textContent);
  worker.postMessage({ type: 'module', bytes: wasm }, [wasm.buffer]);

  const queue = [];
  let running = null;
  let nextId = 1;
  let lastTables = [];

  function options() {
    const args = [];
    const k = $('opt-k').value.trim();
    const p = $('opt-p').value.trim();
    const b = $('opt-b').value.trim();
    if (k !== '') args.push('-k', k);
    if (p !== '') args.push('-c', p);
    if (b !== '' && b !== '0') args.push('--bootstrap', b);
    return args;
  }

  async function add(files) {
    const tables = [];
    for (const f of files) tables.push({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) });
    lastTables = tables;
    $('again').disabled = tables.length === 0;
    for (const t of tables) enqueue(t);
  }

  function enqueue(t) {
    const id = nextId++;
    const view = resultView(t.name);
    queue.push({ id, table: t, args: options(), sheet: $('opt-sheet').value.trim(), view });
    pump();
  }

  function pump() {
    if (running || queue.length === 0) return;
    running = queue.shift();
    running.view.status.textContent = 'analysing…';
    setProgress('Analysing ' + running.table.name, null);
    const copy = running.table.bytes.slice();
    worker.postMessage({ type: 'run', id: running.id, name: running.table.name, bytes: copy.buffer,
                         args: running.args, sheet: running.sheet }, [copy.buffer]);
  }

  function setProgress(text, percent) {
    $('progress-box').hidden = false;
    $('progress-text').textContent = text;
    const bar = $('progress');
    if (percent === null) bar.removeAttribute('value');
    else bar.value = percent;
  }

  worker.onmessage = (e) => {
    const m = e.data;
    if (m.type === 'ready') { $('state').textContent = 'Ready: drop a table.'; return; }
    if (!running || m.id !== running.id) return;
    if (m.type === 'progress') {
      const found = /(\d+) %$/.exec(m.text);
      setProgress(m.text, found ? Number(found[1]) : null);
      return;
    }
    if (m.type === 'done') {
      show(running, m);
      running = null;
      if (queue.length === 0) {
        setProgress('Done.', 100);
      }
      pump();
    }
  };
  worker.onerror = (e) => {
    if (running) {
      running.view.status.textContent = 'The analysis stopped: ' + (e.message || 'an error in the worker');
      running.view.section.classList.add('refused');
      running = null;
    }
    pump();
  };

  function resultView(name) {
    const section = document.createElement('section');
    section.className = 'result';
    const h = document.createElement('h2');
    h.textContent = name;
    const status = document.createElement('p');
    status.className = 'status';
    section.append(h, status);
    $('results').prepend(section);
    return { section, status };
  }

  const text = (bytes) => new TextDecoder().decode(bytes);

  function save(name, bytes, type) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type }));
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  }

  function button(label, action, cls) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    if (cls) b.className = cls;
    b.addEventListener('click', action);
    return b;
  }

  function show(job, m) {
    const { section, status } = job.view;
    const out = text(m.stdout);
    const err = text(m.stderr);
    const refused = m.status !== 0;
    status.textContent = refused
      ? (m.status === 3 ? 'Refused (status 3): the table was not analysed.' : 'Not analysed (status ' + m.status + ').')
      : 'Analysed' + (job.args.length ? ' with ' + job.args.join(' ') : '') + '.';
    if (m.sheet !== null && m.sheet !== undefined) status.textContent += ' Read from the sheet "' + m.sheet + '".';
    section.classList.toggle('refused', refused);
    if (err !== '') {
      const pre = document.createElement('pre');
      pre.className = 'stderr';
      pre.textContent = err;
      section.append(pre);
    }
    if (out !== '') {
      const pre = document.createElement('pre');
      pre.className = 'stdout';
      pre.textContent = out;
      section.append(pre);
    }
    // The results folder: the one folder the run made.
    const paths = Object.keys(m.files);
    if (paths.length === 0) return;
    const folder = paths[0].split('/')[0];
    const inFolder = (n) => m.files[folder + '/' + n];
    const bar = document.createElement('div');
    bar.className = 'saves';
    const kinds = [['summary.csv', 'text/csv'], ['summary.json', 'application/json'], ['report.html', 'text/html']];
    for (const [n, type] of kinds)
      if (inFolder(n)) bar.append(button('Save ' + n, () => save(n, inFolder(n), type), 'save'));
    const reports = paths.filter((p) => !kinds.some(([n]) => p === folder + '/' + n));
    if (reports.length) {
      bar.append(button('Save the text reports (.zip)', () => {
        const entries = {};
        for (const p of reports) entries[p] = [m.files[p], { mtime: new Date(1980, 0, 1) }];
        save(folder + '.zip', fflate.zipSync(entries, { level: 6 }), 'application/zip');
      }, 'save'));
    }
    section.append(bar);
    if (inFolder('report.html')) {
      const frame = document.createElement('iframe');
      frame.setAttribute('sandbox', '');
      frame.title = 'Report of ' + job.table.name;
      frame.srcdoc = text(inFolder('report.html'));
      section.append(frame);
    }
  }

  $('pick').addEventListener('change', (e) => { add([...e.target.files]); e.target.value = ''; });
  $('again').addEventListener('click', () => { for (const t of lastTables) enqueue(t); });
  const zone = $('drop');
  for (const ev of ['dragenter', 'dragover'])
    document.addEventListener(ev, (e) => { e.preventDefault(); zone.classList.add('over'); });
  for (const ev of ['dragleave', 'dragend'])
    document.addEventListener(ev, () => zone.classList.remove('over'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    zone.classList.remove('over');
    if (e.dataTransfer && e.dataTransfer.files.length) add([...e.dataTransfer.files]);
  });
})();
