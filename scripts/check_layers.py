#!/usr/bin/env python3
"""Checks the direction of includes between the source folders.

core is the floor (no widgets, nothing above it), gui stands on core, the subsystems stand on
both, app stands on everything and nothing stands on app. Between any two folders includes run
one way only. Prints every include that breaks a rule and exits 1 when there is one.
"""
import os
import re
import sys

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.M)

# Folders each folder may not include from, beyond the cycle rule.
FORBIDDEN = {
    'core': {'gui', 'app', '*subsystem*'},
    'gui': {'app', '*subsystem*'},
    'cli': {'gui', 'app'},
}
LOWER = {'core', 'gui'}
# The flat files of a data folder and the server's tables implement the customer book's stores:
# only the folder that chooses the book may see them; everything else sees the stores' interfaces.
PRIVATE_TO = {'flatstore': {'book'}, 'serverstore': {'book'}}
# Folders that may include from these folders only: search keys stand on the record and numbers,
# so every book and every window can use them.
ONLY_FROM = {'search': {'core', 'store'}}


def widget_headers(qt_widgets_dir):
    if not qt_widgets_dir or not os.path.isdir(qt_widgets_dir):
        return set()
    return {name for name in os.listdir(qt_widgets_dir) if name.startswith('Q')} | {'QtWidgets'}


def core_sources():
    """Files of every folder that go into the core library (no widgets there)."""
    files = set()
    for folder in os.listdir(SRC):
        cmake = os.path.join(SRC, folder, 'CMakeLists.txt')
        if not os.path.isfile(cmake):
            continue
        text = open(cmake, encoding='utf-8').read()
        for block in re.findall(r'target_sources\(velmora_core PRIVATE(.*?)\)', text, re.S):
            files.update(os.path.join(folder, name) for name in block.split())
    return files


def main():
    widgets = widget_headers(sys.argv[1] if len(sys.argv) > 1 else '')
    folders = sorted(d for d in os.listdir(SRC) if os.path.isdir(os.path.join(SRC, d)))
    subsystems = set(folders) - LOWER - {'app', 'cli'}
    in_core = core_sources()
    problems = []
    edges = {}  # (from folder, to folder) -> first include seen
    for folder in folders:
        for root, _, names in os.walk(os.path.join(SRC, folder)):
            for name in sorted(names):
                if not name.endswith(('.h', '.cpp')):
                    continue
                path = os.path.join(root, name)
                rel = os.path.relpath(path, SRC)
                text = open(path, encoding='utf-8').read()
                for kind, target in INCLUDE.findall(text):
                    if kind == '<':
                        if target.split('/')[-1] in widgets and (folder == 'core' or rel in in_core):
                            problems.append(f'{rel}: <{target}> is a widget header in window-independent code')
                        continue
                    if '/' not in target:
                        continue
                    to = target.split('/')[0]
                    if to not in folders or to == folder:
                        continue
                    banned = FORBIDDEN.get(folder, set())
                    if to in banned or ('*subsystem*' in banned and to in subsystems) or \
                            (to == 'app' and folder != 'app'):
                        problems.append(f'{rel}: includes {target} from a layer above {folder}/')
                    if folder in ONLY_FROM and to not in ONLY_FROM[folder]:
                        problems.append(f'{rel}: includes {target}; {folder}/ stands on {", ".join(sorted(ONLY_FROM[folder]))}/ only')
                    if to in PRIVATE_TO and folder not in PRIVATE_TO[to]:
                        problems.append(f'{rel}: includes {target}, which only {", ".join(sorted(PRIVATE_TO[to]))}/ may')
                    if rel in in_core and to in ('gui', 'app'):
                        problems.append(f'{rel}: core file includes {target}')
                    edges.setdefault((folder, to), f'{rel} -> {target}')
    # Between two folders includes run one way: no circle through the folder graph.
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
    state = {}

    def visit(node, trail):
        state[node] = 'open'
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 'open':
                circle = trail[trail.index(nxt):] + [nxt]
                steps = [edges[(circle[i], circle[i + 1])] for i in range(len(circle) - 1)]
                problems.append('include circle ' + ' -> '.join(circle) + ': ' + '; '.join(steps))
            elif nxt not in state:
                visit(nxt, trail + [nxt])
        state[node] = 'done'

    for folder in folders:
        if folder not in state:
            visit(folder, [folder])
    for problem in problems:
        print(problem)
    if not problems:
        print(f'{len(edges)} folder dependencies, all downward')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
