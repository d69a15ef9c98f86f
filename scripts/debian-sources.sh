# Shared by scripts/win64-deps.sh, scripts/web-deps.sh and scripts/linux-deps.sh (sourced, not
# run): the cached prefix they build into, and the fetching of the libraries' sources from Debian's
# own source packages.
#
# The sources come through apt from the archive this machine is already configured with: a private
# source list (deb-src lines made from the machine's deb lines) and private index and cache
# folders, so the machine's own apt set-up is neither read for writing nor changed. apt checks the
# sources against the archive's signed index. A cache folder is keyed by the upstream versions and
# the scripts that build it; a build happens in a temporary folder and is moved into place only
# once every library is installed, so a failed or cut-off run leaves nothing to be reused.

# Debian source package and the upstream version the Linux game is built against on Debian 12.
debian_sources=(
  "libsdl2 2.26.5"
  "freetype 2.12.1"
  "libsdl2-ttf 2.20.1"
  "libsdl2-mixer 2.6.2"
  "libsdl2-image 2.6.3"
)
deps_cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/quenly2

# deps_begin NAME FILE...: called first by a deps script. Sets deps_prefix, the cache folder for
# NAME keyed by the pinned versions, this file and the FILEs (the caller's script and whatever else
# decides how it builds). When that folder is complete, prints it and ends the calling script.
# Otherwise makes deps_work, a temporary folder beside it that is removed when the script ends, and
# deps_label, the start of the progress lines on standard error.
deps_begin() {
  local name=$1
  shift
  local key
  key=$( (printf '%s\n' "${debian_sources[@]}"; cat "${BASH_SOURCE[0]}" "$@") | sha256sum |
    cut -c1-16)
  deps_label="$name"
  deps_prefix=$deps_cache_root/$name-$key
  if [[ -f $deps_prefix/.complete ]]; then
    echo "$deps_prefix"
    exit 0
  fi
  mkdir -p "$deps_cache_root"
  deps_work=$(mktemp -d "$deps_cache_root/.$name-build.XXXXXX")
  # shellcheck disable=SC2064 # the folder is known now and must be the one removed
  trap "rm -rf '$deps_work'" EXIT
}

# deps_step NAME COMMAND...: runs one step with its output in a log; on failure names the step,
# shows the log's end and ends the calling script.
deps_step() {
  local name=$1
  shift
  echo "$deps_label: $name" >&2
  if ! "$@" >"$deps_work/step.log" 2>&1; then
    echo "$deps_label: FAILED: $name" >&2
    tail -n 60 "$deps_work/step.log" >&2
    exit 1
  fi
}

# fetch_debian_sources: downloads the pinned source packages through the private apt set-up and
# unpacks each into "$deps_work/src/PACKAGE". Sets deps_versions (PACKAGE=DEBIAN_VERSION each).
fetch_debian_sources() {
  local apt_dir=$deps_work/apt file
  mkdir -p "$apt_dir"/{lists/partial,cache/archives/partial,parts}
  # Every deb line of the machine's sources, as deb-src.
  : >"$apt_dir/sources.list"
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt_dir/sources.list"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/parts/$(basename "$file")"
  done
  local apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User=root
  )
  deps_step "reading the archive's source index" apt-get "${apt_options[@]}" update

  # The newest Debian revision of each pinned upstream version.
  local entry package upstream version
  deps_versions=()
  for entry in "${debian_sources[@]}"; do
    read -r package upstream <<<"$entry"
    version=$(apt-cache "${apt_options[@]}" showsrc "$package" 2>/dev/null |
      sed -n 's/^Version: //p' | grep -E "^([0-9]+:)?${upstream//./\\.}[+~-]" |
      sort -V | tail -n 1 || true)
    if [[ -z $version ]]; then
      echo "$deps_label: FAILED: the archive has no source of $package $upstream" >&2
      exit 1
    fi
    deps_versions+=("$package=$version")
  done
  local downloads=$deps_work/downloads
  mkdir -p "$downloads"
  deps_step "downloading ${deps_versions[*]}" \
    bash -c 'cd "$1" && shift && apt-get source --download-only "$@"' _ "$downloads" \
    "${apt_options[@]}" "${deps_versions[@]}"

  mkdir -p "$deps_work/src"
  local dsc
  for dsc in "$downloads"/*.dsc; do
    package=$(basename "$dsc")
    deps_step "unpacking ${package%.dsc}" dpkg-source -x "$dsc" "$deps_work/src/${package%%_*}"
  done
}

# deps_finish FOLDER: records the versions in FOLDER, marks it complete, moves it into place as
# deps_prefix and prints that.
deps_finish() {
  local out=$1
  printf '%s\n' "${deps_versions[@]}" >"$out/versions.txt"
  touch "$out/.complete"
  rm -rf "$deps_prefix"
  mv "$out" "$deps_prefix"
  echo "$deps_label: ready in $deps_prefix" >&2
  echo "$deps_prefix"
}
