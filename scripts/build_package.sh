#!/usr/bin/env bash
# Installs what the build needs, then builds the programs in Release and makes the Debian
# package build-package/course-harvest_VERSION_ARCH.deb (the "package" workflow preset).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages
# A package of an earlier version must not be taken for this one.
rm -f build-package/*.deb
cmake --workflow --preset package
