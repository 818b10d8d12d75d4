# Sourced by the install scripts: apt_get runs apt-get and, while another package install (a
# second terminal, the system's own updates, the other script) holds apt's locks, waits for it
# to end rather than fail. Callers set SUDO and APT_WHO (the name their messages start with).
apt_log="$(mktemp)"
trap 'rm -f "$apt_log"' EXIT
apt_get() {
  for _ in $(seq 180); do
    if $SUDO apt-get -o DPkg::Lock::Timeout=900 "$@" 2>&1 | tee "$apt_log"; then return 0; fi
    grep -qiE "could not get lock|unable to (acquire|lock)" "$apt_log" || return 1
    echo "$APT_WHO: another package install is running; waiting for it to end"
    sleep 5
  done
  return 1
}
