#!/usr/bin/env bash
# Installs every Debian package Kelvane needs to build, run and test.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libzip-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libcpp-httplib-dev
  libsecret-1-dev libglib2.0-dev
  libsdl2-dev libimgui-dev libfreetype-dev libvulkan-dev mesa-vulkan-drivers
  libgl-dev libgl1-mesa-dri glslang-tools
  libstb-dev libwebp-dev libgif-dev libturbojpeg0-dev libpng-dev libmd4c-dev libicu-dev zlib1g-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libx11-dev
  fonts-noto-core fonts-noto-mono fonts-symbola fontconfig libfontconfig-dev
  openjdk-17-jdk-headless
  xvfb xauth x11-utils xdotool imagemagick curl time xdg-utils ffmpeg zip unzip python3 jq
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
