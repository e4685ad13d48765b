#!/usr/bin/env python3
"""Holds the manual pages to what the programs say and do.

usage: check_manpages.py VELMORA VELMORA_CLI MANDIR [COMPLETION]

MANDIR holds velmora.1 and velmora-cli.1, plain or gzipped (the source folder or an installed
/usr/share/man/man1). Every option that --help names is in its page, every option of a page's
OPTIONS section is in --help, velmora-cli's commands are the same in both, and every exit status
the programs give for a table of calls is explained in the page's EXIT STATUS section. With
COMPLETION (velmora-cli's bash completion), the commands it completes are those of --help.
"""
import gzip
import os
import re
import subprocess
import sys
import tempfile


def read_page(mandir, name):
    for candidate in (name, name + ".gz"):
        path = os.path.join(mandir, candidate)
        if os.path.exists(path):
            opener = gzip.open if path.endswith(".gz") else open
            with opener(path, "rt", encoding="utf-8") as f:
                # Dashes as typed, font changes left out: "\\fB\\-\\-date\\fR" is "--date".
                return re.sub(r"\\f[BIRP]", "", f.read().replace("\\-", "-"))
    sys.exit(f"check_manpages: no manual page {name} in {mandir}")


def sections(page):
    """The page's sections by heading: {'OPTIONS': text, ...}."""
    parts = re.split(r"^\.SH +(.+)$", page, flags=re.M)
    return {parts[i].strip().strip('"'): parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def long_options(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))


def run(program, args, env=None):
    result = subprocess.run([program, *args], capture_output=True, text=True, env=env, timeout=60)
    return result.returncode, result.stdout + result.stderr


def page_commands(section):
    """The first word of each tagged paragraph's tag: the command it explains."""
    commands = set()
    lines = section.splitlines()
    for i, line in enumerate(lines[:-1]):
        if line.strip() == ".TP":
            tag = re.sub(r"\\f[BIRP]|^\.[BIR]+ ", "", lines[i + 1]).strip().strip('"')
            if tag:
                commands.add(tag.split()[0])
    return commands


def help_commands(text):
    """Commands of velmora-cli's usage: the first word of each line indented by two."""
    body = text.split("commands:", 1)[1]
    return {m.group(1) for m in re.finditer(r"^  ([a-z][a-z-]*)", body, flags=re.M)}


def exit_statuses(section):
    return set(int(s) for s in re.findall(r"(?<![\d.])([0-9])(?![\d.])", section))


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    velmora, cli, mandir = sys.argv[1:4]
    failures = []
    pages = {"velmora": read_page(mandir, "velmora.1"), "velmora-cli": read_page(mandir, "velmora-cli.1")}
    programs = {"velmora": velmora, "velmora-cli": cli}

    for name, program in programs.items():
        status, help_text = run(program, ["--help"])
        if status != 0:
            failures.append(f"{name} --help exits {status}")
        page = pages[name]
        for option in sorted(long_options(help_text) - long_options(page)):
            failures.append(f"{name} --help names {option}, its manual page does not")
        options_section = sections(page).get("OPTIONS", "")
        for option in sorted(long_options(options_section) - long_options(help_text)):
            failures.append(f"the manual page of {name} names {option}, --help does not")

    cli_help = run(cli, ["--help"])[1]
    in_help, in_page = help_commands(cli_help), page_commands(sections(pages["velmora-cli"]).get("COMMANDS", ""))
    for command in sorted(in_help ^ in_page):
        where = "--help" if command in in_help else "the manual page"
        failures.append(f"velmora-cli command {command} is only in {where}")
    if len(sys.argv) > 4:
        with open(sys.argv[4], encoding="utf-8") as f:
            found = re.search(r'^\s*local commands="([^"]*)"', f.read(), re.M)
        completed = set(found.group(1).split()) if found else set()
        for command in sorted(in_help ^ completed):
            where = "--help" if command in in_help else "the bash completion"
            failures.append(f"velmora-cli command {command} is only in {where}")

    # The statuses a user meets, with no display and no running program, in a folder of their own.
    with tempfile.TemporaryDirectory() as home:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        data = os.path.join(home, "Data")
        unreadable = os.path.join(home, "Unreadable")
        os.makedirs(os.path.join(unreadable, "Person.txt"))  # a folder where the contact file belongs
        calls = [
            ("velmora", ["--version"], 0),
            ("velmora", ["--bogus"], 2),
            ("velmora", ["--phone", "fax"], 2),
            ("velmora", ["--data", data], 1),  # no display
            ("velmora-cli", ["--version"], 0),
            ("velmora-cli", ["--bogus"], 2),
            ("velmora-cli", ["--data", data, "lookup", "123"], 1),
            ("velmora-cli", ["--data", unreadable, "list"], 2),
            ("velmora-cli", ["phone", "hangup"], 3),
        ]
        for name, args, expected in calls:
            status, output = run(programs[name], args, env)
            if status != expected:
                failures.append(f"{name} {' '.join(args)} exits {status}, expected {expected}: {output.strip()[:200]}")
            explained = exit_statuses(sections(pages[name]).get("EXIT STATUS", ""))
            if status not in explained:
                failures.append(f"{name} {' '.join(args)} exits {status}, which its manual page does not explain")

    for failure in failures:
        print("check_manpages:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("check_manpages: the manual pages agree with --help and the exit statuses")


if __name__ == "__main__":
    main()
