#!/bin/sh
# channel-call as a person runs it. $1: the program.
set -u
tool="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
fail() { echo "FAILED: $*"; exit 1; }

out=$("$tool" vexo/app_group containerPath '{"groupId": "group.tovik"}') || fail "answer: exit $?"
echo "$out" | grep -q "\"$home/data/.*groups/group.tovik\"" || fail "answer: $out"

out=$("$tool" vexo/app_group containerPath '{}'); status=$?
[ $status -eq 1 ] || fail "error reply: exit $status"
echo "$out" | grep -q '"code": "bad_args"' || fail "error reply: $out"

"$tool" vexo/app_group nothing 2>/dev/null; status=$?
[ $status -eq 3 ] || fail "not implemented: exit $status"

"$tool" vexo/app_group 2>/dev/null; status=$?
[ $status -eq 2 ] || fail "bad command line: exit $status"
echo "passed"
