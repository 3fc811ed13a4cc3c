#!/usr/bin/env python3
"""Checks the message catalogue, docs/messages.md, against the message test files.

Every file in tests/data/bad/ gives the exact message in its NAME.message, every file in
tests/data/warnings/ its warning lines in NAME.warnings; the tests of the program hold both
to what it prints. The catalogue lists each of them as

    Example (`tests/data/bad/NAME.txt`):

        the message, indented four more places than the line above

and this check fails when a file is not listed, is listed twice, is listed but does not
exist, or its listed text differs from the file's. So a message that changes without the
catalogue fails here.

Usage: message_catalogue.py CATALOGUE TESTS_DATA_DIR
"""
import pathlib
import re
import sys

EXAMPLE = re.compile(r"^( *)Example \(`tests/data/(bad|warnings)/([^`/]+)\.txt`\):$")
EXPECTED_SUFFIX = {"bad": ".message", "warnings": ".warnings"}


def listed_examples(catalogue_text, problems):
    """The examples of the catalogue: {(folder, name): [lines]}."""
    lines = catalogue_text.split("\n")
    examples = {}
    i = 0
    while i < len(lines):
        match = EXAMPLE.match(lines[i])
        if not match:
            i += 1
            continue
        key = (match.group(2), match.group(3))
        where = f"docs/messages.md:{i + 1}"
        if i + 1 >= len(lines) or lines[i + 1].strip():
            problems.append(f"{where}: the example of {key[0]}/{key[1]} needs an empty line "
                            "and then its text, indented")
        indent = " " * (len(match.group(1)) + 4)
        block = []
        j = i + 2
        while j < len(lines) and lines[j].startswith(indent) and lines[j].strip():
            block.append(lines[j][len(indent):])
            j += 1
        if not block:
            problems.append(f"{where}: the example of {key[0]}/{key[1]} has no text")
        if key in examples:
            problems.append(f"{where}: {key[0]}/{key[1]} is listed a second time")
        examples[key] = block
        i = j
    return examples


def fixture_texts(data_dir):
    """The expected texts of the test files: {(folder, name): [lines]}."""
    texts = {}
    for folder, suffix in EXPECTED_SUFFIX.items():
        for path in sorted((data_dir / folder).glob("*" + suffix)):
            text = path.read_text(encoding="utf-8")
            if text.endswith("\n"):
                text = text[:-1]
            texts[(folder, path.name[: -len(suffix)])] = text.split("\n")
    return texts


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    catalogue = pathlib.Path(argv[1])
    data_dir = pathlib.Path(argv[2])
    problems = []
    examples = listed_examples(catalogue.read_text(encoding="utf-8"), problems)
    fixtures = fixture_texts(data_dir)
    if not fixtures:
        problems.append(f"no message files found under {data_dir}")

    for key, expected in fixtures.items():
        folder, name = key
        shown = f"tests/data/{folder}/{name}{EXPECTED_SUFFIX[folder]}"
        if key not in examples:
            problems.append(f"{shown} is not in docs/messages.md: add "
                            f"'Example (`tests/data/{folder}/{name}.txt`):' and its text")
        elif examples[key] != expected:
            problems.append(f"{shown} and docs/messages.md differ:\n"
                            f"  file:    {' / '.join(expected)}\n"
                            f"  listed:  {' / '.join(examples[key])}")
    for folder, name in examples:
        if (folder, name) not in fixtures:
            problems.append(f"docs/messages.md lists tests/data/{folder}/{name}.txt, "
                            f"which has no {EXPECTED_SUFFIX[folder]} file")

    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        return 1
    print(f"{len(fixtures)} messages of the test files are listed in docs/messages.md as they are")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
