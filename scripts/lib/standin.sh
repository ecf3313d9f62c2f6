# start_standin BUILD_FOLDER HOME [SAMPLE]: lays out HOME/config, from SAMPLE (config/ of the source unless named), and
# HOME/run the way the library expects them, changes to HOME/run, starts the stand-in server and sets $address. The
# server ends with its standard input, and so with the caller.
start_standin() {
    mkdir -p "$2/run"
    cp -r "${3:-$source_dir/config}" "$2"
    cd "$2/run"
    coproc standin { exec "$1/tools/standin/kv-standin" ../config/server.crt; }
    read -r -t 30 address <&"${standin[0]}"
}
