# A CardDAV server of the scenario's own for the sync scenarios: Radicale
# on a free port of 127.0.0.1 with no authentication and its own storage,
# an address book /u/book/ on it holding Jane's contact (an e-mail address,
# a birthday, a mixed-case name), and a trap that stops the server.
# Source after lib.sh, then call carddav_start; it sets port, srv (the
# server's folder), base (its URL) and dav (curl as user u, the answer's
# body in $srv/answer, its status printed). carddav_need_tools ends a
# scenario as skipped where the components are missing;
# carddav_vdirsyncer_config writes vdirsyncer's configuration for the vdir,
# which vsync runs vdirsyncer with; cards_sync runs morvane-cards sync
# ($cards_tool) on the vdir from the scenario's folder.

carddav_need_tools() {
  for tool in radicale vdirsyncer curl; do
    command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
  done
}

# carddav_vdirsyncer_config FILE RESOLUTION: vdirsyncer's configuration in
# FILE, the pair "book" between the vdir $E2E_DIR/vdir (vd, made here) and
# the address book, with RESOLUTION as its conflict_resolution (written as
# it stands: "a wins", or a command list); its status in $E2E_DIR/status.
carddav_vdirsyncer_config() {
  vd="$E2E_DIR/vdir"
  mkdir -p "$vd" "$E2E_DIR/status"
  vdirsyncer_conf=$1
  cat > "$1" << EOF_VDIRSYNCER
[general]
status_path = "$E2E_DIR/status/"
[pair book]
a = "local"
b = "remote"
collections = null
conflict_resolution = $2
[storage local]
type = "filesystem"
path = "$vd/"
fileext = ".vcf"
[storage remote]
type = "carddav"
url = "$base/u/book/"
username = "u"
password = "p"
EOF_VDIRSYNCER
}

vsync() {
  vdirsyncer -c "$vdirsyncer_conf" "$@" > "$E2E_DIR/vdirsyncer.out" 2>&1 ||
    e2e_fail "vdirsyncer $*: $(cat "$E2E_DIR/vdirsyncer.out")"
}
cards_sync() {
  (cd "$E2E_DIR" && "$cards_tool" sync vdir "$@") > "$E2E_DIR/sync.out" 2>&1 ||
    e2e_fail "morvane-cards sync: $(cat "$E2E_DIR/sync.out")"
}

carddav_start() {
  # A port of 127.0.0.1 that nothing listens on.
  port=
  for _ in $(seq 50); do
    candidate=$((20000 + RANDOM % 30000))
    if ! (exec 3<> "/dev/tcp/127.0.0.1/$candidate") 2> /dev/null; then port=$candidate; break; fi
  done
  [ -n "$port" ] || e2e_fail "no free port found"

  srv="$E2E_DIR/server"
  mkdir -p "$srv"
  cat > "$srv/config" << EOF_CONFIG
[server]
hosts = 127.0.0.1:$port
[auth]
type = none
[storage]
filesystem_folder = $srv/collections
[logging]
level = warning
EOF_CONFIG
  radicale --config "$srv/config" > "$srv/log" 2>&1 &
  server_pid=$!
  stop_server() {
    kill "$server_pid" 2> /dev/null
    wait "$server_pid" 2> /dev/null
  }
  trap 'stop_server; e2e_cleanup' EXIT
  base="http://127.0.0.1:$port"
  for _ in $(seq 100); do
    curl -s -o /dev/null "$base/" && break
    sleep 0.1
  done
  curl -s -o /dev/null "$base/" || e2e_fail "Radicale did not start: $(cat "$srv/log")"

  # The address book and the phone's contact on it.
  dav() { curl -s -u u:p -o "$srv/answer" -w '%{http_code}' "$@"; }
  # (The user's own collection may have been made at the first request.)
  code=$(dav -X MKCOL "$base/u/")
  [ "$code" = 201 ] || [ "$code" = 405 ] || e2e_fail "MKCOL /u/: $code $(cat "$srv/answer")"
  [ "$(dav -X MKCOL -H 'Content-Type: application/xml' --data-binary '<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype><collection/><C:addressbook/></resourcetype></prop></set></mkcol>' "$base/u/book/")" = 201 ] ||
    e2e_fail "MKCOL /u/book/: $(cat "$srv/answer")"
  printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:jane-e2e-0001\r\nFN:Jane van der Berg\r\nN:van der Berg;Jane;;;\r\nEMAIL;TYPE=INTERNET:jane@example.org\r\nBDAY:1980-04-01\r\nTEL;TYPE=CELL:+31 20 555 0100\r\nEND:VCARD\r\n' > "$srv/jane.vcf"
  code=$(dav -X PUT -H 'Content-Type: text/vcard' --data-binary "@$srv/jane.vcf" "$base/u/book/jane.vcf")
  [ "$code" = 201 ] || e2e_fail "PUT jane.vcf: $code $(cat "$srv/answer")"
}
