#!/usr/bin/env bash
# Installs what is missing, builds Ormandel (Release) into build/ and starts it. The build also
# renders a short sample video of the pattern, build/sample/pattern.avi, for trying the program
# without a camera (Capture > Open Input Video File...).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target ormandel sample_video_file
echo "Sample video: $PWD/build/sample/pattern.avi"
exec build/app/ormandel
