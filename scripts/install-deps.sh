#!/usr/bin/env bash
# Installs everything the build, the tests and the program need, from Debian's packages.
# Runs as root (or through sudo) on a fresh Debian 12 machine; safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  googletest libgtest-dev libbenchmark-dev
  juce-modules-source
  duktape-dev libdxflib-dev libpolyclipping-dev
  libusb-1.0-0-dev libhidapi-dev nettle-dev
  libfreetype-dev libx11-dev libxrandr-dev libxcursor-dev libxinerama-dev libxext-dev
  libgl-dev libglu1-mesa-dev libasound2-dev
  libgl1-mesa-dri
  libjpeg-dev libpng-dev libgif-dev zlib1g-dev
  xvfb xauth locales
  libxss1 xdotool x11-apps x11-utils
  fonts-dejavu-core
  # the display panels' numbers (Courier Prime Sans Bold, embedded at build time)
  fonts-courier-prime
  # the program listing's and the input line's typefaces, embedded at build time
  fonts-inconsolata fonts-liberation2
  # gerbv: its examples (/usr/share/doc/gerbv/examples) are real input of the import tests
  gerbv
  # ezdxf writes and measures the DXF fixtures and reads the DXF exports back in
  # the import tests; hp2xx gives HP-GL test files and a second reader,
  # librecad-data real drawings
  python3-ezdxf hp2xx librecad-data
  # zipinfo lists the profile backup archives in the backup tests
  unzip
  # the IEEE OUI registry (oui.csv): the log window names network adapters' makers
  ieee-data
)

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The number tests run under a locale whose decimal point is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  if [ -f /etc/locale.gen ] && grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
