# What every script starts with: strict mode, the project's root as working directory, and the build step.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source_dir=$PWD
source scripts/lib/packages.sh

# build PRESET [TARGET...]. Progress goes to standard error, so that a script's own output stays clean.
build() {
    local preset=$1
    shift
    install_missing "${build_packages[@]}"
    cmake --preset "$preset" --log-level=WARNING >&2
    cmake --build "build/$preset" --parallel "$(nproc)" --target "${@:-all}" >&2
}
