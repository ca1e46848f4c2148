#!/usr/bin/env python3
"""Reads a running program's accessible tree over AT-SPI and checks it against expectations.

Usage: read_tree.py PID EXPECTATIONS.json

The expectations are a list of nodes that must be in the tree, each {"role": AT-SPI role name
(or a list of the names it may have),
"name": exact name, or "prefix": start of the name, optional "description", optional
"states": states it must have, optional "absent": states it must not have, optional "actions":
actions it must offer, optional "value": the number its value interface gives, optional "do": an
action to run on it once every check holds, as a screen reader's user would; or "missing": true
for a node that must not be in the tree, such as one a dialog covers}. Besides those,
every node of the program must be visible: a hidden widget is never read out (the scroll bars
that Qt's text areas list, shown or not, are the toolkit's and left aside). The tree is printed,
one node a line, and the exit status is 0 when every check holds and every action ran.
"""

import json
import sys
import time

import pyatspi


def find_application(pid, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that went away meanwhile
                continue
        time.sleep(0.2)
    return None


def walk(node, depth, into, in_text=False):
    if node is None or len(into) > 20000:
        return
    states = node.getState()
    role = node.getRoleName()
    into.append({
        "node": node,
        "depth": depth,
        # Qt's text areas list their scroll bars, shown or not: the toolkit's, not the program's.
        "in_text": in_text,
        "role": role,
        "name": node.name or "",
        "description": node.description or "",
        "states": {pyatspi.stateToString(s) for s in states.getStates()},
        "actions": action_names(node),
        "value": current_value(node),
    })
    for index in range(node.childCount):
        walk(node.getChildAtIndex(index), depth + 1, into, in_text or role in ("text", "entry"))


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def current_value(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def run_action(node, name):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == name:
            return action.doAction(index)
    return False


def matches(node, expected):
    roles = expected["role"] if isinstance(expected["role"], list) else [expected["role"]]
    if node["role"] not in roles:
        return False
    if "name" in expected and node["name"] != expected["name"]:
        return False
    if "prefix" in expected and not node["name"].startswith(expected["prefix"]):
        return False
    if "description" in expected and node["description"] != expected["description"]:
        return False
    if not set(expected.get("states", [])) <= node["states"]:
        return False
    if set(expected.get("absent", [])) & node["states"]:
        return False
    if "value" in expected and node["value"] != expected["value"]:
        return False
    return all(a in node["actions"] for a in expected.get("actions", []))


def main():
    pid = int(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as source:
        expectations = json.load(source)
    app = find_application(pid)
    if app is None:
        print(f"no application with process id {pid} on the accessibility bus")
        return 1
    nodes = []
    walk(app, 0, nodes)
    for node in nodes:
        print("  " * node["depth"] + f'{node["role"]}: "{node["name"]}"'
              + (f' ({node["description"]})' if node["description"] else "")
              + (f' = {node["value"]:g}' if node["value"] is not None else "")
              + (" [" + ", ".join(sorted(node["states"] & {"checked", "sensitive", "focusable",
                                                          "visible", "showing"})) + "]"))
    failures = []
    for expected in expectations:
        found = any(matches(node, expected) for node in nodes)
        if found == bool(expected.get("missing")):
            what = "in the tree" if found else "missing"
            failures.append(f"{what}: {json.dumps(expected, ensure_ascii=False)}")
    for node in nodes[1:]:
        if node["depth"] > 0 and not node["in_text"] and "visible" not in node["states"]:
            failures.append(f'hidden in the tree: {node["role"]} "{node["name"]}"')
    if not failures:
        for expected in (e for e in expectations if not e.get("missing")):
            if "do" in expected:
                node = next(node for node in nodes if matches(node, expected))
                if not run_action(node["node"], expected["do"]):
                    failures.append(f'{expected["do"]} did not run on {node["role"]} "{node["name"]}"')
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
