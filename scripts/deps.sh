#!/usr/bin/env bash
# Installs the Debian packages in scripts/debian-packages.txt (or in the list
# given as the argument) that are missing.
set -euo pipefail
# This script's folder, found through any links to it.
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
mapfile -t pkgs < <(grep -v '^\s*#' "${1:-$here/debian-packages.txt}" | grep -v '^\s*$')
# One query for the whole list (a query costs about a tenth of a second); it
# fails for names dpkg has never heard of, which are missing all the same.
declare -A installed=()
while read -r name status; do
  [ "$status" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${pkgs[@]}" 2>/dev/null || true)
missing=()
for p in "${pkgs[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
