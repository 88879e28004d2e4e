#!/usr/bin/env python3
"""Builds a product's user manual in two steps, both run by the build (tools/manual/CMakeLists.txt).

  kvmanual.py pictures --list <pictures.txt> --kvshot <kvshot> --plugin <module.vst3>
                       --product <name> --common-data <folder> --out <folder>
      Opens the module's window with kvshot once per "shot" line of the list (under the X server
      the caller provides) and cuts the "crop" lines out of those shots. The window runs in a
      scratch HOME whose preferences file holds the shot's --pref settings (views, ranges), so
      no user's settings are read or changed.

  kvmanual.py pdf --source <manual.md> --root <docs/manual> --pictures <folder> --style <css>
                  --out <file.pdf> [--var name=value]... [--font name=file]... [--logo <png>]
      Markdown (with "{{include file}}" lines and "{{name}}" variables) to HTML to PDF: a title
      page, the contents with page numbers, and the text with its pictures. A fenced code block
      ("```sh" ... "```", at the start of a line, outside lists and quotes) becomes a command
      line as typed; its language tag is only the class of its code, never text. Markup the
      converter would print as text (such a fence inside a list, an attribute list above its
      paragraph) stops the build. A table cell of several lines ("<br>") is marked for the
      style to keep each line whole: a value a line beside parameters one a line.

Picture list: one entry a line, '#' starts a comment.
  shot <name> [--pref Key=Value]... [--user-presets <bank.xml>]
              [kvshot options: --scale, --settle, --noise, --param, --state, --open]
  crop <name> <shot> <x> <y> <width> <height>      (in the window's own units, at 100 %)
  include <list>                                   (another list's entries, e.g. the common pictures)
A shot's --user-presets bank (with "{{product}}" standing for the product's name) becomes the
user presets of the scratch HOME; files are named from the folder of the list that names them.
"""

import argparse
import html
import os
import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path


def fail(message):
    print(f"kvmanual: {message}", file=sys.stderr)
    sys.exit(1)


# ---------------------------------------------------------------------------------------------
# Pictures


def read_picture_list(path, seen=()):
    shots, crops = [], []
    path = Path(path).resolve()
    if path in seen:
        fail(f"{path} includes itself")
    folder = path.parent
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        words = shlex.split(line)
        where = f"{path}:{number}"
        if words[0] == "include" and len(words) == 2:
            more_shots, more_crops = read_picture_list(folder / words[1], seen + (path,))
            shots += more_shots
            crops += more_crops
        elif words[0] == "shot" and len(words) >= 2:
            prefs, options, rest, presets = {}, [], words[2:], None
            i = 0
            while i < len(rest):
                if rest[i] == "--pref" and i + 1 < len(rest) and "=" in rest[i + 1]:
                    key, value = rest[i + 1].split("=", 1)
                    prefs[key] = value
                    i += 2
                elif rest[i] == "--user-presets" and i + 1 < len(rest):
                    presets = folder / rest[i + 1]
                    i += 2
                else:
                    # A state file is named from the list's folder.
                    options.append(str(folder / rest[i]) if i > 0 and rest[i - 1] == "--state" else rest[i])
                    i += 1
            scale = 100
            if "--scale" in options:
                scale = int(options[options.index("--scale") + 1])
            shots.append(
                {"name": words[1], "prefs": prefs, "presets": presets, "options": options, "scale": scale, "where": where}
            )
        elif words[0] == "crop" and len(words) == 7:
            try:
                box = [int(v) for v in words[3:7]]
            except ValueError:
                fail(f"{where}: a crop takes four whole numbers")
            crops.append({"name": words[1], "shot": words[2], "box": box, "where": where})
        else:
            fail(f"{where}: unreadable line '{raw.strip()}'")
    names = [s["name"] for s in shots] + [c["name"] for c in crops]
    if len(names) != len(set(names)):
        fail(f"{path}: two pictures of the same name")
    return shots, crops


def write_prefs(home, product, prefs, presets):
    folder = Path(home) / ".config" / "Korvane" / product
    folder.mkdir(parents=True, exist_ok=True)
    values = "".join(
        f'  <VALUE name="{html.escape(k, quote=True)}" val="{html.escape(v, quote=True)}"/>\n' for k, v in prefs.items()
    )
    (folder / f"{product} Prefs.xml").write_text(
        f'<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n{values}</PROPERTIES>\n', encoding="utf-8"
    )
    if presets is not None:
        bank = presets.read_text(encoding="utf-8").replace("{{product}}", html.escape(product))
        (folder / f"{product} Presets.xml").write_text(bank, encoding="utf-8")


def make_pictures(args):
    from PIL import Image

    shots, crops = read_picture_list(args.list)
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    by_name = {}
    for shot in shots:
        with tempfile.TemporaryDirectory(prefix="kvmanual-home-") as home:
            write_prefs(home, args.product, shot["prefs"], shot["presets"])
            env = dict(os.environ, HOME=home, KV_COMMON_DATA_DIR=str(Path(args.common_data).resolve()))
            target = out / f"{shot['name']}.png"
            command = [str(Path(args.kvshot).resolve()), "--plugin", str(Path(args.plugin).resolve()), "--window"]
            command += ["--out", str(target.resolve())] + shot["options"]
            result = subprocess.run(command, env=env, cwd=out, capture_output=True, text=True)
            if result.returncode != 0 or not target.exists():
                fail(f"{shot['where']}: kvshot failed ({result.returncode}):\n{result.stdout}{result.stderr}")
        by_name[shot["name"]] = shot
    for crop in crops:
        shot = by_name.get(crop["shot"])
        if shot is None:
            fail(f"{crop['where']}: no shot named '{crop['shot']}'")
        k = shot["scale"] / 100.0
        x, y, w, h = crop["box"]
        with Image.open(out / f"{shot['name']}.png") as image:
            box = (round(x * k), round(y * k), round((x + w) * k), round((y + h) * k))
            if box[2] > image.width or box[3] > image.height or w <= 0 or h <= 0 or x < 0 or y < 0:
                fail(f"{crop['where']}: {crop['box']} lies outside the {shot['name']} window")
            image.crop(box).save(out / f"{crop['name']}.png", optimize=True)
    (out / "pictures.stamp").write_text("\n".join(sorted(by_name) + [c["name"] for c in crops]) + "\n")


# ---------------------------------------------------------------------------------------------
# PDF

INCLUDE = re.compile(r"^\{\{include\s+([^}\s]+)\s*\}\}\s*$", re.M)
SETTING = re.compile(r"^\{\{set\s+(\w+)=([^}]*)\}\}\s*\n", re.M)
VARIABLE = re.compile(r"\{\{(\w+)\}\}")


def expand(text, root, variables, seen=()):
    def include(match):
        path = (root / match.group(1)).resolve()
        if path in seen:
            fail(f"{path} includes itself")
        if not path.is_file():
            fail(f"no file {path} to include")
        return expand(path.read_text(encoding="utf-8"), root, variables, seen + (path,))

    text = INCLUDE.sub(include, text)

    def variable(match):
        if match.group(1) not in variables:
            fail(f"no value for {{{{{match.group(1)}}}}}")
        return variables[match.group(1)]

    return VARIABLE.sub(variable, text)


def figures(body, pictures):
    """A paragraph that holds only a picture becomes a figure with its text as the caption; every
    picture must be one the picture step made."""
    images = re.findall(r"<img [^>]*>", body)
    sources = {m.group(1) for m in (re.search(r'src="([^"]+)"', i) for i in images) if m}
    missing = sorted(src for src in sources if not (pictures / src).is_file())
    if missing:
        fail("pictures named by the text but not made: " + ", ".join(missing))

    def figure(match):
        image = match.group(1)
        alt = re.search(r'alt="([^"]*)"', image)
        caption = f"<figcaption>{alt.group(1)}</figcaption>" if alt and alt.group(1) else ""
        return f"<figure>{image}{caption}</figure>"

    return re.sub(r"<p>\s*(<img [^>]*>)\s*</p>", figure, body)


# A fence line inside a list item or a quote: the converter takes fences only at the start of a
# line, so such a block would come out as inline code with its language tag as text.
NESTED_FENCE = re.compile(r"^([ \t>]+)(`{3,}|~{3,}).*$", re.M)


def check_fences(text):
    nested = NESTED_FENCE.search(text)
    if nested:
        line = nested.group(0).strip()
        fail(f"a fenced code block must start at the beginning of a line, outside lists and quotes: '{line}'")


# An attribute list the converter did not take (one above its paragraph rather than below it).
PRINTED_ATTRIBUTES = re.compile(r"\{:?[ \t]*[.#][A-Za-z][^}\n]*\}")


def check_printed_markup(body):
    """Refuses markup that would be printed as text: an attribute list outside code."""
    text = re.sub(r"<pre>.*?</pre>|<code[^>]*>.*?</code>", "", body, flags=re.S)
    text = html.unescape(re.sub(r"<[^>]+>", "", text))
    printed = PRINTED_ATTRIBUTES.search(text)
    if printed:
        fail(f"an attribute list would be printed as text (it belongs below its paragraph): '{printed.group(0)}'")


# A table cell of several lines: a value a line beside names a line, or settings one a line.
LINED_CELL = re.compile(r"<td([^>]*)>((?:(?!</td>).)*?<br\s*/?>(?:(?!</td>).)*?)</td>", re.S)


def mark_lined_cells(body):
    """Marks table cells of several lines, whose lines the style keeps whole, so that each value
    stays beside the name it belongs to."""
    return LINED_CELL.sub(lambda m: f'<td class="lines"{m.group(1)}>{m.group(2)}</td>', body)


def contents(tokens):
    items = []
    for token in tokens:
        sub = "".join(
            f'<li class="toc-sub"><a href="#{c["id"]}">{c["name"]}</a></li>' for c in token.get("children", [])
        )
        items.append(f'<li><a href="#{token["id"]}">{token["name"]}</a>{"<ul>" + sub + "</ul>" if sub else ""}</li>')
    return '<nav class="toc"><h2 class="toc-title">Contents</h2><ul>' + "".join(items) + "</ul></nav>"


def make_pdf(args):
    import markdown

    variables = dict(v.split("=", 1) for v in args.var)
    root = Path(args.root).resolve()
    pictures = Path(args.pictures).resolve()
    text = Path(args.source).read_text(encoding="utf-8")
    # "{{set name=value}}" lines give the product's own values to the shared chapters.
    variables.update((m.group(1), m.group(2).strip()) for m in SETTING.finditer(text))
    text = expand(SETTING.sub("", text), root, variables)
    md = markdown.Markdown(
        extensions=["tables", "attr_list", "toc", "def_list", "md_in_html", "sane_lists", "fenced_code"],
        extension_configs={"toc": {"toc_depth": "2-3"}},
    )
    check_fences(text)
    body = md.convert(text)
    check_printed_markup(body)
    body = mark_lined_cells(figures(body, pictures))
    product = html.escape(variables.get("product", ""))
    logo = f'<img class="logo" src="{Path(args.logo).resolve().as_uri()}">' if args.logo else ""
    title = (
        f'<section class="title-page">{logo}<h1 class="product">{product}</h1>'
        f'<p class="subtitle">User Manual</p><p class="version">Version {html.escape(variables.get("version", ""))}</p>'
        f'<p class="maker">Korvane</p></section>'
    )
    document = (
        f'<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>{product} User Manual</title>'
        f'<meta name="author" content="Korvane"></head><body>{title}{contents(md.toc_tokens)}'
        f'<main>{body}</main></body></html>'
    )
    fonts = "".join(
        f'@font-face {{ font-family: "{name}"; src: url("{Path(file).resolve().as_uri()}"); }}\n'
        for name, file in (f.split("=", 1) for f in args.font)
    )
    accent = variables.get("accent", "#808080")
    page_css = fonts + f":root {{ --accent: {accent}; }}\n" + f'@page {{ @top-right {{ content: "{product} User Manual"; }} }}\n'
    out = Path(args.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    scratch = out.with_name(out.name + ".part")
    import weasyprint  # slow to load: only once the text is sound
    from weasyprint.text.fonts import FontConfiguration

    font_config = FontConfiguration()  # @font-face rules load only through one
    stylesheets = [
        weasyprint.CSS(filename=args.style, font_config=font_config),
        weasyprint.CSS(string=page_css, font_config=font_config),
    ]
    weasyprint.HTML(string=document, base_url=str(pictures) + "/").write_pdf(
        scratch, stylesheets=stylesheets, font_config=font_config
    )
    # Whole or not at all: an interrupted build leaves no half-written manual to install.
    os.replace(scratch, out)
    if args.html:
        Path(args.html).write_text(document, encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description="Builds a product's user manual.")
    steps = parser.add_subparsers(dest="step", required=True)
    p = steps.add_parser("pictures")
    p.add_argument("--list", required=True)
    p.add_argument("--kvshot", required=True)
    p.add_argument("--plugin", required=True)
    p.add_argument("--product", required=True)
    p.add_argument("--common-data", required=True)
    p.add_argument("--out", required=True)
    d = steps.add_parser("pdf")
    d.add_argument("--source", required=True)
    d.add_argument("--root", required=True)
    d.add_argument("--pictures", required=True)
    d.add_argument("--style", required=True)
    d.add_argument("--out", required=True)
    d.add_argument("--var", action="append", default=[])
    d.add_argument("--font", action="append", default=[])
    d.add_argument("--logo")
    d.add_argument("--html", help="also write the HTML the PDF is made from")
    args = parser.parse_args()
    if args.step == "pictures":
        make_pictures(args)
    else:
        make_pdf(args)


if __name__ == "__main__":
    main()
