# What every script starts with: strict mode, the project's root as working directory, and the build step.

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source_dir=$PWD
source scripts/lib/packages.sh

# At most this many compilers, tests or clang-tidy runs at once: JOBS=4 in front of a script caps them. Unset, the
# build and clang-tidy take every processor, and the tests run as many at once as their preset says.
job_limit=${JOBS:-$(nproc)}
[[ $job_limit =~ ^[1-9][0-9]*$ ]] || { echo "JOBS must be a whole number above 0, not '$job_limit'" >&2; exit 2; }

# build PRESET [TARGET...]. Progress goes to standard error, so that a script's own output stays clean.
build() {
    local preset=$1
    shift
    install_missing "${build_packages[@]}"
    cmake --preset "$preset" --log-level=WARNING >&2
    cmake --build "build/$preset" --parallel "$job_limit" --target "${@:-all}" >&2
}
