#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the benchmarks need.
# Packages already present are skipped; nothing is downloaded outside apt.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-multimedia-dev qt6-svg-dev qt6-tools-dev
  libxcb1-dev  # windows are placed by the frame the X11 window manager announced
  libgmime-3.0-dev libcurl4-openssl-dev libssl-dev openssl libzip-dev libpugixml-dev
  libhunspell-dev hunspell-en-us
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdg-utils poppler-utils
  openbox  # the window placement test runs the client under a real window manager
  x11-utils  # and reads where the window manager put the windows (xwininfo, xprop)
  xdotool  # and restores a maximised window with a double click on its title bar
  unzip  # the backup tests list a saved archive as a user would
  fonts-wqy-microhei  # CJK glyphs, so that pictures of real-world mail can be looked at
  dovecot-pop3d postfix fetchmail
  python3 ca-certificates
  tzdata  # the date tests run under named zones (half and quarter hours, summer time)
  clang-format-14  # .ci/run checks the sources' format with it
  mold  # links the test programs several times faster (used when present)
  ccache  # a second build of the same sources (another clone, CI's) takes what the first compiled
  locales  # the list-order tests sort under German and Swedish collation, the date tests
           # write dates in German, Swedish and US English forms
)

# Locales the tests sort and write dates under; made from the locales package's sources when
# absent.
LOCALES=(de_DE sv_SE en_US)

# The sanitizer build (--clang) and scripts/fuzz.sh (--fuzz) also need clang and its
# sanitizer and libFuzzer runtimes.
if [ "${1:-}" = "--fuzz" ] || [ "${1:-}" = "--clang" ]; then
  PKGS+=(clang libclang-rt-dev)
fi

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

make_locales() {
  local have
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '-')  # "de_DE.UTF-8" lists as "de_DE.utf8"
  for l in "${LOCALES[@]}"; do
    if ! grep -qix "$l.utf8" <<<"$have"; then
      echo "Making the locale $l.UTF-8"
      $SUDO localedef -i "$l" -f UTF-8 "$l.UTF-8"
    fi
  done
}

if [ ${#missing[@]} -eq 0 ]; then
  make_locales
  exit 0
fi

echo "Installing: ${missing[*]}"
# postfix asks questions during install; answer them non-interactively.
echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections || true
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
# The system's own mail services are not used: tests start private instances.
for svc in postfix dovecot; do
  if command -v systemctl >/dev/null 2>&1; then $SUDO systemctl stop "$svc" >/dev/null 2>&1 || true; fi
  $SUDO service "$svc" stop >/dev/null 2>&1 || true
done

make_locales
