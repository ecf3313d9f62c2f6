# The Debian 12 packages behind each job, and the means to get them. Sourced by the scripts.

build_packages=(g++ cmake ninja-build pkg-config python3 libboost-dev libboost-regex-dev libssl-dev libbson-dev
    zlib1g-dev liblzma-dev liblog4cxx-dev libgtest-dev libgmock-dev libbenchmark-dev)
test_packages=(xz-utils zip tinyproxy-bin microsocks dante-server)
fuzz_packages=(clang libclang-rt-14-dev)
lint_packages=(clang-format clang-tidy git)

# The services that packages would enable and start as they install. The tests start their own, on loopback, and
# the machine is left with none of them running or enabled.
declare -A package_services=([dante-server]=danted)
# While packages install, this policy refuses every service's start. One that the machine has already stays.
service_policy=/usr/sbin/policy-rc.d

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
    local placed=false status=0
    if [[ ! -e $service_policy ]]; then
        printf '#!/bin/sh\n# Refuses every service start while packages install.\nexit 101\n' |
            "${as_root[@]}" tee "$service_policy" >/dev/null
        "${as_root[@]}" chmod 755 "$service_policy"
        placed=true
    fi
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 || status=$?
    if $placed; then
        "${as_root[@]}" rm -f "$service_policy"
    fi
    ((status == 0)) || return "$status"

    local service
    for package in "${missing[@]}"; do
        service=${package_services[$package]:-}
        [[ -n $service ]] || continue
        echo "Disabling the $service service that $package installs; the tests start their own" >&2
        "${as_root[@]}" deb-systemd-helper disable "$service.service" >&2
        "${as_root[@]}" update-rc.d "$service" disable >&2
        if [[ -d /run/systemd/system ]]; then
            "${as_root[@]}" systemctl stop "$service.service" >&2
        fi
    done
}
