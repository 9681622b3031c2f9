#!/usr/bin/env python3
"""Writes a workbook table as .xlsx and .ods, and the table as the page reads it.

usage: make_workbooks.py FOLDER

FOLDER gets lead.xlsx and lead.ods (written here with the standard library:
the sheet's XML in a zip file, as a spreadsheet program saves it) and
lead-cells.csv, the comma-separated table of the cells' stored values that
the page hands to the table reader. Every number is stored with more digits
than the sheet shows (a number format of one decimal in the .xlsx, a shown
text of one decimal in the .ods): the page must read what is stored. The
first sheet holds the table; a second one holds other numbers.
"""
import os
import random
import sys
import zipfile
from xml.sax.saxutils import escape


def table():
    rng = random.Random(41)
    rows = [["Cu", "Pb", "Site", "Note"]]
    for site in range(1, 13):
        cu = rng.uniform(10, 60)
        pb = rng.uniform(1, 5)
        for k in range(4):
            rows.append([round(cu * rng.uniform(0.85, 1.15), 4), round(pb * rng.uniform(0.9, 1.1), 5),
                         "S%02d" % site, "a, \"b\"" if k == 0 else ""])
    return rows


def col(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s


def xlsx(path, rows, other):
    strings = []
    index = {}

    def sid(s):
        if s not in index:
            index[s] = len(strings)
            strings.append(s)
        return index[s]

    def sheet(rs):
        out = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
        for r, row in enumerate(rs):
            out.append('<row r="%d">' % (r + 1))
            for c, v in enumerate(row):
                ref = "%s%d" % (col(c), r + 1)
                if v == "":
                    continue
                if isinstance(v, (int, float)):
                    out.append('<c r="%s" s="1"><v>%r</v></c>' % (ref, v))
                else:
                    out.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, sid(v)))
            out.append("</row>")
        out.append("</sheetData></worksheet>")
        return "".join(out)

    s1, s2 = sheet(rows), sheet(other)
    sst = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">' % (len(strings), len(strings))
           + "".join("<si><t>%s</t></si>" % escape(s) for s in strings) + "</sst>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>')
        z.writestr("_rels/.rels", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Duplicates" sheetId="1" r:id="rId1"/><sheet name="Other" sheetId="2" r:id="rId2"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>')
        z.writestr("xl/styles.xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="0.0"/></numFmts><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs></styleSheet>')
        z.writestr("xl/worksheets/sheet1.xml", s1)
        z.writestr("xl/worksheets/sheet2.xml", s2)
        z.writestr("xl/sharedStrings.xml", sst)


def ods(path, rows, other):
    def table_xml(name, rs):
        out = ['<table:table table:name="%s">' % name]
        for row in rs:
            out.append("<table:table-row>")
            for v in row:
                if v == "":
                    out.append("<table:table-cell/>")
                elif isinstance(v, (int, float)):
                    out.append('<table:table-cell office:value-type="float" office:value="%r"><text:p>%.1f</text:p></table:table-cell>' % (v, v))
                else:
                    out.append('<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % escape(v))
            out.append("</table:table-row>")
        out.append("</table:table>")
        return "".join(out)

    content = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:spreadsheet>'
               + table_xml("Duplicates", rows) + table_xml("Other", other)
               + "</office:spreadsheet></office:body></office:document-content>")
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("META-INF/manifest.xml", '<?xml version="1.0" encoding="UTF-8"?>\n<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/><manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/></manifest:manifest>', zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)
        z.writestr("styles.xml", '<?xml version="1.0" encoding="UTF-8"?>\n<office:document-styles xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" office:version="1.2"/>', zipfile.ZIP_DEFLATED)


def csv_text(rows):
    def cell(v):
        if isinstance(v, (int, float)):
            return repr(v)
        return '"%s"' % v.replace('"', '""') if any(ch in v for ch in ',"\r\n') else v
    return "".join(",".join(cell(v) for v in row) + "\r\n" for row in rows)


def main():
    folder = sys.argv[1]
    rows = table()
    other = [["x", "y"], [1.25, 2.5]]
    xlsx(os.path.join(folder, "lead.xlsx"), rows, other)
    ods(os.path.join(folder, "lead.ods"), rows, other)
    with open(os.path.join(folder, "lead-cells.csv"), "w", newline="") as f:
        f.write(csv_text(rows))


if __name__ == "__main__":
    main()
