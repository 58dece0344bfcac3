#!/usr/bin/env bash
# Installs the Debian packages Ormandel needs to build, run and test; does nothing when all are there.
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # GUI toolkit layer: FLTK with OpenGL, GLU and GLUT's teapot
  libfltk1.3-dev libgl-dev libglu1-mesa-dev freeglut3-dev libgl1-mesa-dri
  # 2D drawing layer
  libcairo2-dev
  # imaging layer: video and image files, TIFF, capture
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libtiff-dev libv4l-dev
  # virtual display and desktop driving for GUI and end-to-end tests
  xvfb xauth xdotool x11-utils imagemagick ffmpeg
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
