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

# make_photos DIR COUNT: COUNT photo-sized JPEGs (3000 x 2000, a gradient with noise, as a camera
# gives) in DIR, named photo1.jpg ... photoCOUNT.jpg.
make_photos() {
  local dir=$1 count=$2
  vips xyz "$work/xyz.v" 3000 2000
  vips extract_band "$work/xyz.v" "$work/x.v" 0
  vips extract_band "$work/xyz.v" "$work/y.v" 1
  for k in $(seq 1 "$count"); do
    vips gaussnoise "$work/noise.v" 3000 2000 --sigma 12 --mean $((60 + k))
    vips linear "$work/x.v" "$work/r.v" 0.05 "$((k % 7))"
    vips linear "$work/y.v" "$work/g.v" 0.08 "$((k % 5))"
    vips bandjoin "$work/r.v $work/g.v $work/noise.v" "$work/rgb.v"
    vips add "$work/rgb.v" "$work/noise.v" "$work/sum.v"
    vips cast "$work/sum.v" "$dir/photo$k.jpg[Q=92]" uchar
  done
  rm -f "$work"/*.v
}
