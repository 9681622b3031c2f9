#!/usr/bin/env python3
"""The summary pages in a real browser.

usage: check_pages.py <summary_pages> <example.csv> <build folder>

Runs the test program summary_pages, which writes summary.csv, summary.json
and report.html for the bundled example table (one variable, analysed by the
program's own analyses) and for 50 generated variables (hostile names,
special values, intervals), then loads each report.html in Debian's headless
Chromium:

- --dump-dom, with the browser's log on standard error: no console message
  at all (a script that ran, a blocked script or fetch, a policy violation);
  a canary page first shows that such a message is caught;
- the DOM: one section per CSV row, each with the variable's name as text,
  every figure of its CSV row, and its notes; no script, image, frame or
  handler attribute; every link inside the page;
- --screenshot to <build>/report-1.png and <build>/report-50.png.

Exits 77 (skipped) when /usr/bin/chromium is missing.
"""

import csv
import html.parser
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

CHROMIUM = "/usr/bin/chromium"
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"]

failures = []
DIGITS = 4  # the report's significant digits


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def chromium(page, *extra):
    """Runs the browser on a page with a fresh profile; returns (stdout, stderr)."""
    profile = tempfile.mkdtemp(prefix="chromium-profile-")
    try:
        r = subprocess.run([CHROMIUM, *FLAGS, "--user-data-dir=" + profile, "--enable-logging=stderr",
                            "--v=0", *extra, "file://" + os.path.abspath(page)],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def console_lines(log):
    return [line for line in log.splitlines() if ":CONSOLE" in line]


class Dom(html.parser.HTMLParser):
    """The parts of the dumped DOM that the checks need."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.sections = {}    # id -> {"texts": [...], "titles": [...], "h2": str, "notes": [...]}
        self.forbidden = []   # elements and attributes that must not be there
        self.hrefs = []
        self.stack = []
        self.current = None   # the section being read
        self.in_h2 = self.in_li = self.in_no = self.in_design = False
        self.text = ""

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("script", "img", "iframe", "object", "embed", "link", "base", "form"):
            self.forbidden.append("<%s>" % tag)
        for name, value in attrs:
            if name.startswith("on") or name in ("src", "srcset", "action", "formaction"):
                self.forbidden.append("%s=%r on <%s>" % (name, value, tag))
            if name == "href":
                self.hrefs.append(value)
        if tag == "section" and a.get("class") == "var":
            self.current = {"texts": [], "titles": [], "h2": "", "notes": []}
            self.sections[a.get("id")] = self.current
        if self.current is not None:
            if "title" in a:
                self.current["titles"].append(a["title"])
            if tag == "h2":
                self.in_h2 = True
            if tag == "span" and a.get("class") == "no":
                self.in_no = True
            if tag == "small" and a.get("class") == "design":
                self.in_design = True
            if tag == "li":
                self.in_li, self.text = True, ""

    def handle_endtag(self, tag):
        if tag == "section":
            self.current = None
        if tag == "h2":
            self.in_h2 = False
        if tag == "span":
            self.in_no = False
        if tag == "small":
            self.in_design = False
        if tag == "li" and self.in_li and self.current is not None:
            self.current["notes"].append(self.text)
            self.in_li = False

    def handle_data(self, data):
        if self.current is None:
            return
        self.current["texts"].append(data.strip())
        if self.in_h2 and not self.in_no and not self.in_design:
            self.current["h2"] += data
        if self.in_li:
            self.text += data


def significant(cell, digits):
    """A CSV figure as the page shows it: the float's own value rounded to
    `digits` significant digits by Python's correctly rounded formatting,
    plain below 1e15 and from 1e-5 on, trailing zeros kept."""
    try:
        x = struct.unpack("f", struct.pack("f", float(cell)))[0]
    except ValueError:
        return cell  # a word: as it stands
    if x == 0:
        return "0"
    text = "%.*e" % (digits - 1, x)
    mantissa, exponent = text.split("e")
    exponent = int(exponent)
    if exponent < -5 or exponent >= 15:
        return "%se%s%02d" % (mantissa, "-" if exponent < 0 else "+", abs(exponent))
    sign = "-" if mantissa.startswith("-") else ""
    d = mantissa.lstrip("-").replace(".", "")
    if exponent < 0:
        return sign + "0." + "0" * (-exponent - 1) + d
    whole = exponent + 1
    if len(d) <= whole:
        return sign + d + "0" * (whole - len(d))
    return sign + d[:whole] + "." + d[whole:]


def shown_name(name):
    """A name as the page shows it: control characters as their pictures."""
    if name == "":
        return "(no name)"
    return "".join(chr(0x2400 + ord(c)) if ord(c) < 0x20 else "\u2421" if c == "\x7f" else c for c in name)


def check_page(folder, label):
    page = os.path.join(folder, "report.html")
    with open(os.path.join(folder, "summary.csv"), encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    with open(os.path.join(folder, "summary.json"), encoding="utf-8") as f:
        data = json.load(f)
    header, rows = rows[0], rows[1:]

    dom_text, log = chromium(page, "--dump-dom")
    for line in console_lines(log):
        fail("%s: console: %s" % (label, line))
    dom = Dom()
    dom.feed(dom_text)
    for what in dom.forbidden:
        fail("%s: %s in the DOM" % (label, what))
    for href in dom.hrefs:
        if not href.startswith("#"):
            fail("%s: link out of the page: %s" % (label, href))
    if len(dom.sections) != len(rows):
        fail("%s: %d sections for %d CSV rows" % (label, len(dom.sections), len(rows)))

    checked = 0
    for i, row in enumerate(rows):
        sec = dom.sections.get("v%d" % (i + 1))
        if sec is None:
            fail("%s: no section v%d" % (label, i + 1))
            continue
        variable = data["variables"][i]
        if sec["h2"] != shown_name(variable["name"]):
            fail("%s: v%d shows the name %r, not %r" % (label, i + 1, sec["h2"], variable["name"]))
        texts = set(sec["texts"])
        ends = set()
        for text in sec["texts"]:
            ends.update(text.split(" \u2013 "))
        # The figures up to the bootstrap's counts (the notes and the
        # design's columns after them are checked on their own).
        last = header.index("bootstrap_replicates")
        for column, cell in zip(header[4:last], row[4:last]):
            if cell == "" or column.startswith("bootstrap_"):
                continue
            shown = {"inf": "Infinity", "-inf": "-Infinity"}.get(cell, cell)
            rounded = shown if shown != cell else significant(cell, DIGITS)
            if shown not in texts and shown not in ends and rounded not in texts and rounded not in ends:
                fail("%s: v%d lacks %s = %s" % (label, i + 1, column, cell))
            checked += 1
        if sec["notes"] != variable["notes"]:
            fail("%s: v%d notes %r, not %r" % (label, i + 1, sec["notes"], variable["notes"]))
    print("%s: %d sections, %d figures found, %d console lines" %
          (label, len(dom.sections), checked, len(console_lines(log))))
    dom.text = dom_text
    dom.data = data
    return dom


def check_meaning(dom, label):
    """The 30-site page: the picture of every site (120 values drawn, the
    planted outliers large), the outliers' table, the counts, the badge."""
    text = dom.text
    variable = dom.data["variables"][0]
    outliers = variable["outliers"]
    if '<figure class="sites">' not in text:
        fail("%s: no picture of the sites" % label)
    picture = text[text.find('<figure class="sites">'):]
    picture = picture[:picture.find("</figure>")]
    if "<script" in picture or "<image" in picture:
        fail("%s: the picture holds a script or an image" % label)
    drawn = picture.count("h0")
    # Every value once (ringed and large ones twice: outline and fill), the
    # key's four symbols (six paths) besides.
    if drawn < 120:
        fail("%s: %d dots drawn, fewer than the 120 values" % (label, drawn))
    levels = sorted({o["level"] for o in outliers})
    if levels != ["analytical", "geochemical", "sampling"]:
        fail("%s: planted outliers at %s, not at every level" % (label, levels))
    found = {(o["level"], o["site"]) for o in outliers}
    for want in (("analytical", 4), ("sampling", 12), ("geochemical", 27)):
        if want not in found:
            fail("%s: planted outlier %s not found" % (label, want))
    table = text[text.find('<table class="ol">'):]
    table = table[:table.find("</table>")]
    rows = table.count("<tr>") - 1
    if rows != min(5, len(outliers)) + (1 if len(outliers) > 5 else 0):
        fail("%s: %d rows in the outliers' table for %d outliers" % (label, rows, len(outliers)))
    if 'class="fit' not in text:
        fail("%s: no badge of fitness for purpose" % label)
    print("%s: picture with %d dots, %d outliers listed, badge %s" %
          (label, drawn, rows, variable["fit_for_purpose"]))


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    pages, example, build = sys.argv[1:]
    if not os.path.exists(CHROMIUM):
        print("SKIP: %s is missing" % CHROMIUM)
        return 77
    out = os.path.join(build, "browser")
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run([pages, example, out], check=True)

    # 1. The console check is not blind: a page whose inline script the
    #    policy blocks leaves a console line.
    canary = os.path.join(out, "canary.html")
    with open(canary, "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
                "content=\"default-src 'none'\"><script>document.title='ran'</script>")
    if not console_lines(chromium(canary, "--dump-dom")[1]):
        fail("canary: a blocked script left no console line; the console check sees nothing")

    # 2. The pages, and the hostile names shown as their characters.
    check_page(os.path.join(out, "example"), "example")
    dom = check_page(os.path.join(out, "generated"), "generated")
    check_meaning(check_page(os.path.join(out, "sites30"), "sites30"), "sites30")
    names = [s["h2"] for s in dom.sections.values()]
    for hostile in ("<script>alert(1)</script>", "<img src=x onerror=alert(1)>"):
        if hostile not in names:
            fail("generated: the name %s is not shown as text" % hostile)

    # 3. Screenshots, to be looked at.
    for folder, shot in (("example", "report-1.png"), ("generated", "report-50.png"),
                         ("sites30", "report-30.png")):
        target = os.path.join(build, shot)
        if os.path.exists(target):
            os.remove(target)
        chromium(os.path.join(out, folder, "report.html"), "--screenshot=" + os.path.abspath(target),
                 "--window-size=1280,2000")
        with open(target, "rb") if os.path.exists(target) else io.BytesIO() as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                fail("no screenshot %s" % target)
        print("screenshot: " + target)

    print("browser check: %s" % ("%d failures" % len(failures) if failures else "all passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
