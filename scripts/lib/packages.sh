# The Debian 12 packages behind each job, and the means to get them. Sourced by the scripts.

build_packages=(g++ cmake ninja-build pkg-config python3 libboost-dev libboost-regex-dev libssl-dev libbson-dev
    zlib1g-dev liblzma-dev liblog4cxx-dev libgtest-dev libgmock-dev libbenchmark-dev)
test_packages=(xz-utils zip tinyproxy-bin microsocks dante-server)
fuzz_packages=(clang libclang-rt-14-dev)
lint_packages=(clang-format clang-tidy git)

# Installs those of the named packages that the machine lacks.
install_missing() {
    local package missing=() as_root=()
    for package in "$@"; do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    echo "Installing ${missing[*]}" >&2
    ((EUID == 0)) || as_root=(sudo)
    "${as_root[@]}" apt-get update -qq >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}
