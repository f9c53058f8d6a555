# Sourced by scripts/test and scripts/run: configures and builds one tree.

# Source files per unity batch, wherever a tree merges them. Each batch parses
# the same heavy headers again: two batches of the interface's tests merged
# compile in two thirds of their time (at 4 GB of memory rather than 3.4).
unity_batch=32

# build <tree> <target, empty for all> <cmake options...>
# Configures the tree with the options and builds the target with $jobs jobs.
# In a unity build, a target whose merged files fail to compile is built once
# more file by file, with a warning: two files declaring the same name in an
# anonymous namespace cost time then, not the run.
build() {
  local dir=$1 target=$2; shift 2
  local targets=()
  [ -n "$target" ] && targets=(--target "$target")
  cmake -S . -B "$dir" -G Ninja "$@" -DZAN_NO_UNITY= >/dev/null
  # An option given on the command line is cached without a type.
  if ! grep -qiE '^CMAKE_UNITY_BUILD:[A-Z]+=(ON|TRUE|YES|1)$' "$dir/CMakeCache.txt"; then
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
    return
  fi
  local log="$dir/unity-build.log" status=0
  cmake --build "$dir" -j "$jobs" "${targets[@]}" -- -k 0 2>&1 | tee "$log" || status=$?
  [ $status -eq 0 ] && return
  local failed
  failed=$(sed -nE 's|^FAILED: .*CMakeFiles/([^/]+)\.dir/Unity/unity_.*|\1|p' "$log" | sort -u | paste -sd ';')
  [ -n "$failed" ] || return $status
  echo "warning: [$dir] $failed did not compile as one unit; building it file by file" \
    "(give clashing anonymous-namespace names in it distinct names)" >&2
  cmake -S . -B "$dir" -DZAN_NO_UNITY="$failed" >/dev/null
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}
