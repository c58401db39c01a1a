#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian 12 machine (run as root).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
  build-essential cmake pkg-config git python3 \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  libvterm-dev libsodium-dev libtelnet-dev \
  tmux socat telnet expect sox lrzsz toilet caca-utils procps crashmail \
  zip unzip arj arc lhasa p7zip-full
