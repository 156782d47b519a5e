#!/usr/bin/python3
"""An independent reader and writer of workbooks for the journal tests, on openpyxl.

  read PATH          the workbook as JSON: active sheet, every sheet's values and types
  describe PATH      also the formatting the tests check (fonts, fills, widths, panes)
  entries PATH       each zip entry's SHA-256, as JSON
  make-styled PATH   a workbook as a user would keep it: two sheets, the second active,
                     a styled header, a frozen pane, a column width and formulas
  make-last-row PATH a workbook whose one row is the last a sheet can have (1,048,576)
  append PATH N      load, append N news rows to the active sheet, save; prints seconds
"""
import hashlib
import json
import sys
import time
import zipfile

import openpyxl
from openpyxl.styles import Font, PatternFill


def sheet_values(ws):
    rows, types = [], []
    for row in ws.iter_rows():
        rows.append([c.value for c in row])
        types.append([c.data_type for c in row])
    return {"rows": rows, "types": types}


def read(path, details=False):
    wb = openpyxl.load_workbook(path)
    out = {"active": wb.active.title, "sheets": {}}
    for ws in wb.worksheets:
        sheet = sheet_values(ws)
        if details:
            a1 = ws["A1"]
            sheet["a1_bold"] = bool(a1.font.bold)
            sheet["a1_fill"] = a1.fill.fgColor.rgb if a1.fill.fill_type else None
            sheet["width_c"] = ws.column_dimensions["C"].width
            sheet["freeze"] = ws.freeze_panes
        out["sheets"][ws.title] = sheet
    print(json.dumps(out, ensure_ascii=False, default=str))


def entries(path):
    with zipfile.ZipFile(path) as z:
        print(json.dumps({i.filename: hashlib.sha256(z.read(i)).hexdigest() for i in z.infolist()}))


def make_styled(path):
    wb = openpyxl.Workbook()
    notes = wb.active
    notes.title = "Notas"
    notes.append(["item", "valor"])
    notes.append(["a", 2])
    notes.append(["b", 3])
    notes["B4"] = "=SUM(B2:B3)"
    data = wb.create_sheet("Dados")
    data.append(["ts", "fonte", "manchete", "resumo", "sentimento", "impacto", "link"])
    for cell in data[1]:
        cell.font = Font(bold=True)
        cell.fill = PatternFill("solid", fgColor="FFFFCC00")
    data.append(["2025-01-02T10:00:00Z", "Fonte", "Antiga", "", "neutro", 10, ""])
    data["H2"] = "=F2*2"
    data.column_dimensions["C"].width = 60
    data.freeze_panes = "A2"
    wb.active = 1
    wb.save(path)


def make_last_row(path):
    wb = openpyxl.Workbook()
    wb.active.cell(row=1048576, column=1, value="last")
    wb.save(path)


def news_row(i):
    return [
        "2025-03-14T13:%02d:%02dZ" % (i // 60 % 60, i % 60),
        "Agência de Notícias",
        "Manchete %d: Banco central sinaliza nova alta de juros após inflação acima do esperado" % i,
        "Resumo %d: O comitê de política monetária indicou que pode elevar a taxa básica na próxima "
        "reunião, citando expectativas desancoradas e pressão de preços de serviços." % i,
        "negativo",
        i % 101,
        "https://example.com/noticias/%d" % i,
    ]


def append(path, count):
    start = time.monotonic()
    wb = openpyxl.load_workbook(path)
    ws = wb.active
    for i in range(count):
        ws.append(news_row(i))
    wb.save(path)
    print(json.dumps({"seconds": time.monotonic() - start}))


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "read":
        read(path)
    elif command == "describe":
        read(path, details=True)
    elif command == "entries":
        entries(path)
    elif command == "make-styled":
        make_styled(path)
        print("{}")
    elif command == "make-last-row":
        make_last_row(path)
        print("{}")
    elif command == "append":
        append(path, int(sys.argv[3]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
