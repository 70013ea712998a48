#!/usr/bin/env bash
# Runs the keyring test of the preferences inside a private session bus with a gnome-keyring of its
# own (throw-away home, unlocked with a fixed word), so the user's own keyring is never touched.
# Usage: PreferencesKeyring.sh TEST_WINDOWS_GUI
set -euo pipefail
tests=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
  printf %s chromlet-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 50); do
    secret-tool search --all application Chromlet-probe >/dev/null 2>&1 && break
    sleep 0.1
  done
  CHROMLET_TEST_KEYRING=1 QT_QPA_PLATFORM=offscreen "$0" --gtest_filter="PreferencesTest.*"
' "$tests"
