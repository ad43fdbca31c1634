#!/usr/bin/env bash
# The first start in a folder where no file can be made: the program says
# that the folder is read-only, names the card file it could not make, ends
# with status 1 and leaves the terminal as it found it. Needs a user other
# than root (for whom no folder is read-only): run as root, the program is
# started as nobody with setpriv.
. "$(dirname "$0")/lib.sh"
program=$(realpath -- "$1")

if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null || { echo "SKIP: setpriv is needed to start the program as another user"; exit 0; }
  as_user=("$(command -v setpriv)" --reuid=65534 --regid=65534 --clear-groups)
else
  as_user=()
fi
chmod 0555 "$E2E_DIR"
trap 'chmod 0755 "$E2E_DIR"; e2e_cleanup' EXIT
# The exit status goes to a folder the shell can write.
status_dir=$(mktemp -d "${TMPDIR:-/tmp}/morvane-ro-XXXXXX")
trap 'chmod 0755 "$E2E_DIR"; rm -rf "$status_dir"; e2e_cleanup' EXIT

_e2e_tmux new-session -d -x 80 -y 25 -c "$E2E_DIR" -e TERM=tmux-256color -e LANG=C.UTF-8 \
  "$(printf '%q ' "${as_user[@]}" "$program"); echo \$? > $(printf '%q' "$status_dir/status"); exec sleep 600" ||
  e2e_fail "tmux did not start"
_e2e_tmux set -g status off
deadline=$((SECONDS + E2E_TIMEOUT))
until [ -s "$status_dir/status" ]; do
  ((SECONDS <= deadline)) || e2e_fail "the program did not end"
  sleep 0.05
done
[ "$(cat "$status_dir/status")" = 1 ] || e2e_fail "exit status $(cat "$status_dir/status"), not 1"
message=$(_e2e_tmux capture-pane -p -J -t 0)
expected="morvane: The card file Listings.dat cannot be made: the folder $(realpath "$E2E_DIR") is read-only (Permission denied)."
grep -qF -- "$expected" <<<"$message" || e2e_fail "the message, not \"$expected\""
grep -q "left as it is" <<<"$message" && e2e_fail "a file that does not exist was \"left as it is\""
[ -z "$(ls -A "$E2E_DIR")" ] || e2e_fail "files were made: $(ls -A "$E2E_DIR")"
e2e_expect_restored
