# Debian packages the build, the tests and the program need; sourced by ./test, ./run and .ci/run.
course_harvest_packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  qt6-base-dev libcurl4-openssl-dev libpcre2-dev libcpp-httplib-dev libssl-dev
  libcli11-dev nlohmann-json3-dev python3
  openssl curl tinyproxy aria2
  ffmpeg libavformat-dev libavcodec-dev libavutil-dev nlohmann-json3-dev
  xvfb xauth xdotool xclip fonts-wqy-microhei libx11-dev libxcb1-dev iproute2
  librsvg2-bin desktop-file-utils appstream lintian man-db file
)

# Installs whichever of the packages are missing; needs no network when none is.
ensure_packages() {
  local missing=()
  local package
  for package in "${course_harvest_packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}
