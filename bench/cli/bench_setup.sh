# Sourced by the detint-cli bench scripts, from the project's root: the built program in $cli (from
# $DETINT_BUILD_DIR, default build), each tool of $needs ("command:package") checked, and a
# temporary folder $work, removed on exit.
build=${DETINT_BUILD_DIR:-build}
cli="$build/cli/detint-cli"
[ -x "$cli" ] || { echo "build detint-cli first (cmake --build $build)"; exit 1; }
for need in "${needs[@]}"; do
  command -v "${need%%:*}" >/dev/null || { echo "needs ${need%%:*}: apt-get install -y ${need#*:}"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
