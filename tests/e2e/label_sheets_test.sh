#!/usr/bin/env bash
# Mailing labels on label sheets: 31 cards printed with MORVANE_LABELS set
# to letter-30 (two pages: 30 labels, then 1) and to a4-21 (21, then 10).
# The PostScript is rendered (ps2pdf) and every word's box read back
# (pdftotext -bbox): each label's name stands in its own cell, in order
# across and then down, and no word of any label crosses its cell's edges,
# the longest lines the card file holds included.
#   $1 = the built program; morvane-cards lies beside it.
. "$(dirname "$0")/lib.sh"

command -v ps2pdf > /dev/null && command -v pdftotext > /dev/null ||
  e2e_fail "ps2pdf and pdftotext are needed (script/bootstrap installs them)"

cards=()
for ((i = 1; i <= 31; i++)); do
  n=$(printf '%02d' "$i")
  case $((i % 3)) in
    # The widest lines: a 35-character company and street, and a
    # 36-character place line.
    0) cards+=("Name$n,International Business Machines C,1234 Long Boulevard Of The Americas,Rancho Cucamonga Cty,CA,91730-1234,,,555-01$n,") ;;
    1) cards+=("Name$n,,$i Elm Rd,Boston,MA,02134,,,555-01$n,") ;;
    2) cards+=("Name$n,Acme,$i Oak Ave,Austin,TX,73301,,,555-01$n,") ;;
  esac
done

# print_sheet SHEET: prints every card's label by Mailing > Contact with
# MORVANE_LABELS=SHEET, into the file printer.
print_sheet() {
  export MORVANE_LABELS=$1
  e2e_import_cards "$E2E_CARDS_PROGRAM" "${cards[@]}"
  e2e_start "$E2E_CARDS_PROGRAM"
  e2e_past_title
  e2e_keys Right Right Right   # Create -> Mailing
  e2e_wait_text "Street Address"
  e2e_keys Enter               # Contact
  e2e_wait_text "Be sure labels are aligned. and follow prompts below." 10
  e2e_keys x
  e2e_wait_text "Which Contact?" 12
  e2e_keys Enter
  e2e_wait_text " 31  labels were printed." 20
  e2e_keys n
  e2e_wait_text "records in data-base"
  unset MORVANE_LABELS
}

# check_sheet COLUMNS ROWS LEFT TOP PITCH_X PITCH_Y WIDTH HEIGHT PAGE_W PAGE_H
# (points): the rendered labels against the sheet's cells.
check_sheet() {
  ps2pdf "$E2E_PRINTER" "$E2E_DIR/labels.pdf" || e2e_fail "ps2pdf could not render the labels"
  pdftotext -bbox "$E2E_DIR/labels.pdf" "$E2E_DIR/labels.html" || e2e_fail "pdftotext failed"
  python3 - "$E2E_DIR/labels.html" "$@" <<'PY' || e2e_fail "the labels do not fit the sheet ($*)"
import re, sys
html = open(sys.argv[1]).read()
cols, rows = int(sys.argv[2]), int(sys.argv[3])
left, top, px, py, w, h, pw, ph = map(float, sys.argv[4:12])
pages = re.findall(r'<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>', html, re.S)
word = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>')
errors = []
if len(pages) != (31 + cols * rows - 1) // (cols * rows):
    errors.append(f"{len(pages)} pages")
names = {}
for p, (width, height, body) in enumerate(pages):
    if abs(float(width) - pw) > 1 or abs(float(height) - ph) > 1:
        errors.append(f"page {p + 1} is {width} x {height}")
    for x0, y0, x1, y1, text in word.findall(body):
        x0, y0, x1, y1 = map(float, (x0, y0, x1, y1))
        inside = [(r, c) for r in range(rows) for c in range(cols)
                  if left + c * px - 0.5 <= x0 and x1 <= left + c * px + w + 0.5
                  and top + r * py - 0.5 <= y0 and y1 <= top + r * py + h + 0.5]
        if not inside:
            errors.append(f"page {p + 1}: {text!r} at {x0:.1f},{y0:.1f}-{x1:.1f},{y1:.1f} crosses a cell's edge")
        if text.startswith("NAME"):
            names[text] = (p, inside[0] if inside else None)
for i in range(31):
    name = f"NAME{i + 1:02d}"
    page, cell = divmod(i, cols * rows)
    expected = (page, (cell // cols, cell % cols))
    if names.get(name) != expected:
        errors.append(f"{name} is at {names.get(name)}, expected page/cell {expected}")
print("\n".join(errors), file=sys.stderr)
sys.exit(1 if errors else 0)
PY
}

E2E_CARDS_PROGRAM=$1
print_sheet letter-30
head -c 15 "$E2E_PRINTER" | grep -q '^%!PS-Adobe-3.0' || e2e_fail "letter-30 printed no PostScript"
check_sheet 3 10 13.5 36 198 72 189 72 612 792

e2e_fresh
print_sheet a4-21
mm=2.834645669
a4() { python3 -c "print(' '.join(str(float(v) * $mm) for v in '$*'.split()))"; }
check_sheet 3 7 $(a4 7.2 15.15 66.0 38.1 63.5 38.1 210 297)
echo "PASS"
