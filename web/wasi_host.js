// A WASI (preview 1) host for the program's WebAssembly build, with its
// files in memory: the calls the program imports and no more. The same file
// serves the page's worker and node (web/run_node.mjs).
//
//   const host = wasiHost({ args: ['VELMARO4B_EN', 'lead.csv'], files: { 'lead.csv': bytes },
//                           stdout: (bytes) => ..., stderr: (bytes) => ..., stdin: bytes });
//   const status = host.run(module);       // the exit status
//   host.files()                           // { 'lead/summary.csv': Uint8Array, ... }
//
// Every path is relative to one folder, "/", which the program sees as its
// current folder. Names are byte strings (one character a byte, as the
// program's names are bytes): byteName('µg.csv') makes one of a text, in
// UTF-8, and nameText() turns one back. Standard error is a terminal unless stderrTerminal is
// false (so that the program draws its progress line there); standard output
// and input are not.
(function (root) {
  'use strict';

  const E = { SUCCESS: 0, ACCES: 2, BADF: 8, EXIST: 20, INVAL: 28, IO: 29, ISDIR: 31, NOENT: 44,
              NOSYS: 52, NOTDIR: 54, NOTEMPTY: 55 };
  const FT = { UNKNOWN: 0, CHAR: 2, DIR: 3, REG: 4 };
  const RIGHTS_ALL = 0x1fffffffn;
  const RIGHT_SEEK = 1n << 2n;
  const RIGHT_TELL = 1n << 5n;

  // Bytes as a byte string, and back.
  function latin1(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return s;
  }
  function bytesOf(name) {
    const b = new Uint8Array(name.length);
    for (let i = 0; i < name.length; ++i) b[i] = name.charCodeAt(i) & 0xff;
    return b;
  }
  const byteName = (t) => latin1(new TextEncoder().encode(t));
  const nameText = (n) => new TextDecoder().decode(bytesOf(n));

  class Exit {
    constructor(code) { this.code = code; }
  }

  function wasiHost(options) {
    const enc = new TextEncoder();
    let nextIno = 1;
    const dir = (parent) => {
      const d = { type: 'dir', entries: new Map(), ino: nextIno++, parent: null };
      d.parent = parent || d;
      return d;
    };
    const file = (bytes) => ({ type: 'file', data: bytes ? bytes.slice() : new Uint8Array(0),
                               size: bytes ? bytes.length : 0, flatSize: bytes ? bytes.length : 0,
                               chunks: [], ino: nextIno++ });
    const top = dir(null);

    function place(path, bytes) {
      const parts = path.split('/').filter((p) => p !== '' && p !== '.');
      let d = top;
      for (let i = 0; i + 1 < parts.length; ++i) {
        let next = d.entries.get(parts[i]);
        if (!next) { next = dir(d); d.entries.set(parts[i], next); }
        d = next;
      }
      d.entries.set(parts[parts.length - 1], file(bytes));
    }
    for (const [name, bytes] of Object.entries(options.files || {})) place(name, bytes);
    for (const name of options.folders || []) {
      const parts = name.split('/').filter((p) => p !== '' && p !== '.');
      let d = top;
      for (const p of parts) {
        let next = d.entries.get(p);
        if (!next) { next = dir(d); d.entries.set(p, next); }
        d = next;
      }
    }

    const args = (options.args || ['program']).map((a) => enc.encode(a + '\0'));
    const stdin = options.stdin || new Uint8Array(0);
    let stdinAt = 0;
    const fds = new Map();
    fds.set(3, { node: top, pos: 0, append: false, preopen: '/' });
    let nextFd = 4;
    let memory = null;

    const view = () => new DataView(memory.buffer);
    const bytesAt = (ptr, len) => new Uint8Array(memory.buffer, ptr, len);
    const text = (ptr, len) => latin1(bytesAt(ptr, len));

    // The node at `path` from folder `base`: { parent, name, node } (node
    // null where the last part does not exist), or an errno value.
    function resolve(base, path) {
      const parts = path.split('/');
      let d = path.startsWith('/') ? top : base;
      const named = [];
      for (const p of parts) if (p !== '' && p !== '.') named.push(p);
      if (named.length === 0) return { parent: d.parent, name: '.', node: d };
      for (let i = 0; i + 1 < named.length; ++i) {
        const p = named[i];
        if (p === '..') { d = d.parent; continue; }
        const next = d.entries.get(p);
        if (!next) return E.NOENT;
        if (next.type !== 'dir') return E.NOTDIR;
        d = next;
      }
      const last = named[named.length - 1];
      if (last === '..') return { parent: d.parent.parent, name: '..', node: d.parent };
      return { parent: d, name: last, node: d.entries.get(last) || null };
    }
    function dirOf(fd) {
      const f = fds.get(fd);
      if (!f) return E.BADF;
      if (f.node.type !== 'dir') return E.NOTDIR;
      return f.node;
    }
    function putStat(ptr, node) {
      const v = view();
      for (let i = 0; i < 64; i += 8) v.setBigUint64(ptr + i, 0n, true);
      v.setBigUint64(ptr + 0, 1n, true);
      v.setBigUint64(ptr + 8, BigInt(node.ino), true);
      v.setUint8(ptr + 16, node.type === 'dir' ? FT.DIR : FT.REG);
      v.setBigUint64(ptr + 24, 1n, true);
      v.setBigUint64(ptr + 32, BigInt(node.type === 'dir' ? 0 : node.size), true);
    }
    // A file written at its end keeps the pieces written (copies), and
    // joins them when it is read, written elsewhere or handed out: no copy
    // of the whole file for each piece.
    function flat(n) {
      if (n.chunks && n.chunks.length) {
        const all = new Uint8Array(Math.max(n.size, 4096));
        let at = 0;
        if (n.flatSize) { all.set(n.data.subarray(0, n.flatSize)); at = n.flatSize; }
        for (const c of n.chunks) { all.set(c, at); at += c.length; }
        n.data = all;
        n.chunks = [];
      }
      n.flatSize = n.size;
      return n.data;
    }
    function grow(f, end) {
      const n = f.node;
      flat(n);
      if (end > n.data.length) {
        const bigger = new Uint8Array(Math.max(end, n.data.length * 2, 4096));
        bigger.set(n.data.subarray(0, n.size));
        n.data = bigger;
      }
    }
    function iovecs(ptr, count) {
      const v = view();
      const out = [];
      for (let i = 0; i < count; ++i) out.push([v.getUint32(ptr + 8 * i, true), v.getUint32(ptr + 8 * i + 4, true)]);
      return out;
    }

    const wasi = {
      args_sizes_get(argcPtr, sizePtr) {
        const v = view();
        v.setUint32(argcPtr, args.length, true);
        v.setUint32(sizePtr, args.reduce((s, a) => s + a.length, 0), true);
        return E.SUCCESS;
      },
      args_get(argvPtr, bufPtr) {
        const v = view();
        let at = bufPtr;
        args.forEach((a, i) => {
          v.setUint32(argvPtr + 4 * i, at, true);
          bytesAt(at, a.length).set(a);
          at += a.length;
        });
        return E.SUCCESS;
      },
      environ_sizes_get(countPtr, sizePtr) {
        const v = view();
        v.setUint32(countPtr, 0, true);
        v.setUint32(sizePtr, 0, true);
        return E.SUCCESS;
      },
      environ_get() {
        return E.SUCCESS;
      },
      fd_fdstat_set_flags(fd) {
        return fd <= 2 || fds.has(fd) ? E.SUCCESS : E.BADF;
      },
      clock_time_get(id, precision, timePtr) {
        const ns = id === 0 ? BigInt(Date.now()) * 1000000n
                            : BigInt(Math.round((typeof performance !== 'undefined' ? performance.now() : Date.now()) * 1e6));
        view().setBigUint64(timePtr, ns, true);
        return E.SUCCESS;
      },
      fd_close(fd) {
        if (fd <= 2) return E.SUCCESS;
        if (!fds.has(fd)) return E.BADF;
        fds.delete(fd);
        return E.SUCCESS;
      },
      fd_fdstat_get(fd, ptr) {
        const v = view();
        let type;
        let rights = RIGHTS_ALL;
        if (fd === 2 && options.stderrTerminal !== false) { type = FT.CHAR; rights &= ~(RIGHT_SEEK | RIGHT_TELL); }
        else if (fd <= 1) type = FT.UNKNOWN;
        else {
          const f = fds.get(fd);
          if (!f) return E.BADF;
          type = f.node.type === 'dir' ? FT.DIR : FT.REG;
        }
        v.setUint8(ptr, type);
        v.setUint16(ptr + 2, 0, true);
        v.setBigUint64(ptr + 8, rights, true);
        v.setBigUint64(ptr + 16, RIGHTS_ALL, true);
        return E.SUCCESS;
      },
      fd_filestat_get(fd, ptr) {
        if (fd <= 2) {
          const v = view();
          for (let i = 0; i < 64; i += 8) v.setBigUint64(ptr + i, 0n, true);
          v.setUint8(ptr + 16, FT.CHAR);
          return E.SUCCESS;
        }
        const f = fds.get(fd);
        if (!f) return E.BADF;
        putStat(ptr, f.node);
        return E.SUCCESS;
      },
      fd_filestat_set_size(fd, size) {
        const f = fds.get(fd);
        if (!f) return E.BADF;
        if (f.node.type !== 'file') return E.ISDIR;
        const n = Number(size);
        grow(f, n);
        if (n > f.node.size) f.node.data.fill(0, f.node.size, n);
        f.node.size = n;
        f.node.flatSize = n;
        return E.SUCCESS;
      },
      fd_prestat_get(fd, ptr) {
        const f = fds.get(fd);
        if (!f || !f.preopen) return E.BADF;
        const v = view();
        v.setUint8(ptr, 0);
        v.setUint32(ptr + 4, f.preopen.length, true);
        return E.SUCCESS;
      },
      fd_prestat_dir_name(fd, ptr, len) {
        const f = fds.get(fd);
        if (!f || !f.preopen) return E.BADF;
        bytesAt(ptr, len).set(bytesOf(f.preopen).subarray(0, len));
        return E.SUCCESS;
      },
      fd_read(fd, iovPtr, iovCount, readPtr) {
        let total = 0;
        if (fd === 0) {
          for (const [buf, len] of iovecs(iovPtr, iovCount)) {
            const n = Math.min(len, stdin.length - stdinAt);
            bytesAt(buf, n).set(stdin.subarray(stdinAt, stdinAt + n));
            stdinAt += n;
            total += n;
            if (n < len) break;
          }
        } else {
          const f = fds.get(fd);
          if (!f) return E.BADF;
          if (f.node.type !== 'file') return E.ISDIR;
          const data = flat(f.node);
          for (const [buf, len] of iovecs(iovPtr, iovCount)) {
            const n = Math.max(0, Math.min(len, f.node.size - f.pos));
            bytesAt(buf, n).set(data.subarray(f.pos, f.pos + n));
            f.pos += n;
            total += n;
            if (n < len) break;
          }
        }
        view().setUint32(readPtr, total, true);
        return E.SUCCESS;
      },
      fd_write(fd, iovPtr, iovCount, writtenPtr) {
        let total = 0;
        if (fd === 1 || fd === 2) {
          for (const [buf, len] of iovecs(iovPtr, iovCount)) {
            if (len > 0) (fd === 1 ? options.stdout : options.stderr)(bytesAt(buf, len).slice());
            total += len;
          }
        } else {
          const f = fds.get(fd);
          if (!f) return E.BADF;
          if (f.node.type !== 'file') return E.ISDIR;
          for (const [buf, len] of iovecs(iovPtr, iovCount)) {
            if (f.append) f.pos = f.node.size;
            if (f.pos === f.node.size) {
              if (!f.node.chunks) f.node.chunks = [];
              if (f.node.chunks.length === 0) f.node.flatSize = f.node.size;
              f.node.chunks.push(bytesAt(buf, len).slice());
            } else {
              grow(f, f.pos + len);
              f.node.data.set(bytesAt(buf, len), f.pos);
            }
            f.pos += len;
            if (f.pos > f.node.size) f.node.size = f.pos;
            total += len;
          }
        }
        view().setUint32(writtenPtr, total, true);
        return E.SUCCESS;
      },
      fd_seek(fd, offset, whence, newPtr) {
        const f = fds.get(fd);
        if (!f) return fd <= 2 ? E.INVAL : E.BADF;
        const base = whence === 0 ? 0 : whence === 1 ? f.pos : f.node.size;
        const at = base + Number(offset);
        if (at < 0) return E.INVAL;
        f.pos = at;
        view().setBigUint64(newPtr, BigInt(at), true);
        return E.SUCCESS;
      },
      fd_readdir(fd, buf, bufLen, cookie, usedPtr) {
        const d = dirOf(fd);
        if (typeof d === 'number') return d;
        const names = ['.', '..', ...[...d.entries.keys()].sort()];
        const v = view();
        let at = 0;
        for (let i = Number(cookie); i < names.length && at < bufLen; ++i) {
          const name = bytesOf(names[i]);
          const node = i === 0 ? d : i === 1 ? d.parent : d.entries.get(names[i]);
          const head = new Uint8Array(24);
          const hv = new DataView(head.buffer);
          hv.setBigUint64(0, BigInt(i + 1), true);
          hv.setBigUint64(8, BigInt(node.ino), true);
          hv.setUint32(16, name.length, true);
          hv.setUint8(20, node.type === 'dir' ? FT.DIR : FT.REG);
          const entry = new Uint8Array(24 + name.length);
          entry.set(head);
          entry.set(name, 24);
          const n = Math.min(entry.length, bufLen - at);
          bytesAt(buf + at, n).set(entry.subarray(0, n));
          at += n;
        }
        v.setUint32(usedPtr, at, true);
        return E.SUCCESS;
      },
      path_create_directory(fd, pathPtr, pathLen) {
        const d = dirOf(fd);
        if (typeof d === 'number') return d;
        const r = resolve(d, text(pathPtr, pathLen));
        if (typeof r === 'number') return r;
        if (r.node) return E.EXIST;
        r.parent.entries.set(r.name, dir(r.parent));
        return E.SUCCESS;
      },
      path_filestat_get(fd, flags, pathPtr, pathLen, ptr) {
        const d = dirOf(fd);
        if (typeof d === 'number') return d;
        const r = resolve(d, text(pathPtr, pathLen));
        if (typeof r === 'number') return r;
        if (!r.node) return E.NOENT;
        putStat(ptr, r.node);
        return E.SUCCESS;
      },
      path_open(fd, dirflags, pathPtr, pathLen, oflags, rightsBase, rightsInh, fdflags, fdPtr) {
        const d = dirOf(fd);
        if (typeof d === 'number') return d;
        const r = resolve(d, text(pathPtr, pathLen));
        if (typeof r === 'number') return r;
        const CREAT = 1, DIRECTORY = 2, EXCL = 4, TRUNC = 8;
        let node = r.node;
        if (node && (oflags & EXCL) && (oflags & CREAT)) return E.EXIST;
        if (!node) {
          if (!(oflags & CREAT)) return E.NOENT;
          if (oflags & DIRECTORY) return E.NOENT;
          node = file(null);
          r.parent.entries.set(r.name, node);
        }
        if ((oflags & DIRECTORY) && node.type !== 'dir') return E.NOTDIR;
        if (node.type === 'dir' && (oflags & (CREAT | TRUNC))) return E.ISDIR;
        if ((oflags & TRUNC) && node.type === 'file') { node.size = 0; node.chunks = []; node.flatSize = 0; }
        const n = nextFd++;
        fds.set(n, { node, pos: 0, append: (fdflags & 1) !== 0 });
        view().setUint32(fdPtr, n, true);
        return E.SUCCESS;
      },
      path_remove_directory(fd, pathPtr, pathLen) {
        const d = dirOf(fd);
        if (typeof d === 'number') return d;
        const r = resolve(d, text(pathPtr, pathLen));
        if (typeof r === 'number') return r;
        if (!r.node) return E.NOENT;
        if (r.node.type !== 'dir') return E.NOTDIR;
        if (r.node.entries.size > 0) return E.NOTEMPTY;
        r.parent.entries.delete(r.name);
        return E.SUCCESS;
      },
      path_rename(fd, oldPtr, oldLen, newFd, newPtr, newLen) {
        const d1 = dirOf(fd);
        const d2 = dirOf(newFd);
        if (typeof d1 === 'number') return d1;
        if (typeof d2 === 'number') return d2;
        const a = resolve(d1, text(oldPtr, oldLen));
        const b = resolve(d2, text(newPtr, newLen));
        if (typeof a === 'number') return a;
        if (typeof b === 'number') return b;
        if (!a.node) return E.NOENT;
        if (b.node === a.node) return E.SUCCESS;
        if (b.node) {
          if (a.node.type === 'dir' && b.node.type !== 'dir') return E.NOTDIR;
          if (a.node.type !== 'dir' && b.node.type === 'dir') return E.ISDIR;
          if (b.node.type === 'dir' && b.node.entries.size > 0) return E.NOTEMPTY;
        }
        for (let p = b.parent; ; p = p.parent) {
          if (p === a.node) return E.INVAL;
          if (p === top) break;
        }
        a.parent.entries.delete(a.name);
        b.parent.entries.set(b.name, a.node);
        if (a.node.type === 'dir') a.node.parent = b.parent;
        return E.SUCCESS;
      },
      path_unlink_file(fd, pathPtr, pathLen) {
        const d = dirOf(fd);
        if (typeof d === 'number') return d;
        const r = resolve(d, text(pathPtr, pathLen));
        if (typeof r === 'number') return r;
        if (!r.node) return E.NOENT;
        if (r.node.type === 'dir') return E.ISDIR;
        r.parent.entries.delete(r.name);
        return E.SUCCESS;
      },
      proc_exit(code) {
        throw new Exit(code);
      },
    };

    return {
      imports: { wasi_snapshot_preview1: wasi },
      // Runs the module's _start; returns the exit status.
      run(module) {
        // A call this host does not have is one the system does not offer.
        for (const i of WebAssembly.Module.imports(module))
          if (i.module === 'wasi_snapshot_preview1' && i.kind === 'function' && !(i.name in wasi))
            wasi[i.name] = () => E.NOSYS;
        const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: wasi });
        memory = instance.exports.memory;
        try {
          instance.exports._start();
          return 0;
        } catch (e) {
          if (e instanceof Exit) return e.code;
          throw e;
        }
      },
      // Every file, by its path from the top folder, and every folder.
      files() {
        const out = {};
        const walk = (d, prefix) => {
          for (const [name, node] of d.entries) {
            const path = prefix + name;
            if (node.type === 'dir') walk(node, path + '/');
            else out[path] = flat(node).slice(0, node.size);
          }
        };
        walk(top, '');
        return out;
      },
      folders() {
        const out = [];
        const walk = (d, prefix) => {
          for (const [name, node] of d.entries)
            if (node.type === 'dir') { out.push(prefix + name); walk(node, prefix + name + '/'); }
        };
        walk(top, '');
        return out;
      },
    };
  }

  root.wasiHost = wasiHost;
  root.byteName = byteName;
  root.nameText = nameText;
  if (typeof module !== 'undefined' && module.exports) module.exports = { wasiHost, byteName, nameText };
})(typeof self !== 'undefined' ? self : globalThis);
