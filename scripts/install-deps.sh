#!/usr/bin/env bash
# The one place that installs what the build, the app and the tests need.
# Returns at once when everything is present. `install-deps.sh fuzz` adds what `make fuzz` needs
# (clang with libFuzzer and its sanitizer runtimes); the build, the app and the tests never need it.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache mold lld pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxcb1-dev libfontconfig-dev
  qcoro-qt6-dev qt6-positioning-dev libqt6positioning6-plugins
  libsqlite3-dev libssl-dev nlohmann-json3-dev libicu-dev
  libmpv-dev ffmpeg pulseaudio libavdevice-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libqt6opengl6-dev libzip-dev zlib1g-dev qtkeychain-qt6-dev libpoppler-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji qt6-translations-l10n
  xvfb xauth x11-utils libgl1-mesa-dri dbus gnome-keyring libsecret-tools poppler-utils
  antiword unrtf
  libmd4c-dev qt6-image-formats-plugins qt6-webengine-dev
  pandoc libreoffice-writer-nogui
  unzip zip libxml2-utils cups-client ghostscript
  sqlite3 sqlite3-tools nodejs curl
  jq python3 python3-ephem python3-vobject diffutils mawk pngcheck openssl
  libavahi-client-dev avahi-daemon avahi-utils
  dovecot-core dovecot-imapd dovecot-pop3d dovecot-lmtpd libetpan-dev exim4-daemon-light
  libgeographiclib-dev geographiclib-tools
)
FUZZ_PACKAGES=(clang libclang-rt-14-dev libfuzzer-14-dev)
[ "${1:-}" = "fuzz" ] && PACKAGES+=("${FUZZ_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
