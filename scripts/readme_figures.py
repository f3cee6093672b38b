#!/usr/bin/env python3
"""Prints what the README quotes for one benchmark program, to read beside its run's figures.

    readme_figures.py <README.md> <program name, e.g. CoreBenchmark>

Each part of the README's "Performance" section (a heading and the text up to the next one) that
names <program>.exe gives its tables and the sentences of its text that quote a figure."""
import re
import sys

UNIT = re.compile(r"\d[\d,.]*\s*(?:µs|ms|ns|s\b|MB/s|M\w+/s|/s|times|%)")


def sections(text):
    """The Performance section's parts: (heading, lines)."""
    parts, heading, lines, inside = [], None, [], False
    for line in text.splitlines():
        if line.startswith("## "):
            if inside and heading:
                parts.append((heading, lines))
            inside = line.strip() == "## Performance"
            heading, lines = (line, []) if inside else (None, [])
        elif inside and line.startswith("### "):
            parts.append((heading, lines))
            heading, lines = line, []
        elif inside:
            lines.append(line)
    if inside and heading:
        parts.append((heading, lines))
    return parts


def paragraphs(lines):
    block = []
    for line in lines + [""]:
        if line.strip():
            block.append(line)
        elif block:
            yield block
            block = []


def main():
    readme, program = sys.argv[1], sys.argv[2]
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    printed = False
    for heading, lines in sections(text):
        if not any(program + ".exe" in line for line in lines):
            continue
        print("  " + heading.lstrip("# "))
        for block in paragraphs(lines):
            if block[0].startswith("|"):
                for row in block:
                    if not re.fullmatch(r"\|[-| ]+\|", row.strip()):
                        print("    " + row)
            else:
                # Of the text, the sentences that quote a figure.
                prose = " ".join(line.strip() for line in block)
                for sentence in re.split(r"(?<=[.;])\s+(?=[A-Z(])", prose):
                    if UNIT.search(sentence):
                        print("    " + sentence)
        printed = True
    if not printed:
        print("  (the README quotes no figure of %s)" % program)


if __name__ == "__main__":
    main()
