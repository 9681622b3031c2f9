#!/usr/bin/env python3
"""Makes the one-file page VELMARO4B_EN.html.

usage: make_page.py PROGRAM.wasm VERSION OUTPUT.html

The template web/page.html gets the program (the WebAssembly build, base64),
the worker's code (base64: the WASI host, SheetJS for the workbooks, and
worker.js) and the page's own script (fflate for the zip file, and page.js);
its Content-Security-Policy allows that one script by its hash, WebAssembly,
a worker from a blob: URL and inline styles, and forbids every request.
The libraries come from web/node_modules (npm ci in web/, with its lock file).
"""
import base64
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MODULES = os.path.join(HERE, "node_modules")
LIBRARIES = {
    "xlsx": os.path.join(MODULES, "@e965", "xlsx", "dist", "xlsx.mini.min.js"),
    "fflate": os.path.join(MODULES, "fflate", "umd", "index.js"),
}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    wasm_path, version, out_path = sys.argv[1:]
    for name, path in LIBRARIES.items():
        if not os.path.exists(path):
            print("make_page.py: %s is missing: run `npm ci` in %s (scripts/setup.sh does)" % (path, HERE),
                  file=sys.stderr)
            return 1
    worker = b"\n;\n".join([read(os.path.join(HERE, "wasi_host.js")), read(LIBRARIES["xlsx"]),
                            read(os.path.join(HERE, "worker.js"))])
    main_script = (read(LIBRARIES["fflate"]) + b"\n;\n" + read(os.path.join(HERE, "page.js"))).decode()
    if "</script" in main_script.lower() or "<!--" in main_script:
        print("make_page.py: the page's script holds </script or <!--", file=sys.stderr)
        return 1
    digest = base64.b64encode(hashlib.sha256(main_script.encode()).digest()).decode()
    csp = ("default-src 'none'; script-src 'sha256-%s' 'wasm-unsafe-eval'; worker-src blob:; "
           "style-src 'unsafe-inline'; img-src data:; connect-src 'none'; font-src 'none'; "
           "frame-src 'none'; object-src 'none'; form-action 'none'; base-uri 'none'" % digest)
    page = read(os.path.join(HERE, "page.html")).decode()
    for key, value in (("{{CSP}}", csp), ("{{VERSION}}", version),
                       ("{{WASM}}", base64.b64encode(read(wasm_path)).decode()),
                       ("{{WORKER}}", base64.b64encode(worker).decode()), ("{{MAIN}}", main_script)):
        assert page.count(key) == 1, key
        page = page.replace(key, value)
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    os.replace(tmp, out_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
