#!/usr/bin/env bash
# Installs what building Vandel needs on a fresh Debian 12 machine and, with --tests, what its tests
# need on top: system packages from the machine's own apt sources, JUCE 9 (modules, bundled VST3 SDK,
# CMake package) extracted into a cache outside the tree, and the editor's fonts from npm.
set -Eeuo pipefail

CACHE_DIR="${VANDEL_CACHE:-$HOME/.cache/vandel}"
JUCE_MIN_VERSION="9.0"
FONT_PACKAGE="@expo-google-fonts/readex-pro@0.4.1"
FONT_INTEGRITY="sha512-BADsKySd3E/KIHvm5rHNvaRGTM2WmJ6EgnLAaj3ksgV+wyBbRaOSvqik2gYh00vb74AUSZGmvei/YeAv3Korsw=="
FONT_DIR="$(cd "$(dirname "$0")/.." && pwd)/resources/fonts"

# What building the plug-in and vandel-render needs.
BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config openssl
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libxi-dev libxrender-dev libxcomposite-dev libfreetype-dev
    libfontconfig1-dev libasound2-dev libcurl4-openssl-dev
    libpng-dev libjpeg-dev libwebp-dev zlib1g-dev
)

# What the tests need on top: the test and benchmark libraries, a display for the window tests
# (xvfb-run needs xauth), clang-22 with its sanitizer and libFuzzer runtimes, Ardour 7 and the
# Python that drives it, and ccache for the five builds the test command makes.
TEST_PACKAGES=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    clang-22 libclang-rt-22-dev
    ardour python3
    ccache
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

usage() {
    cat <<USAGE
usage: scripts/setup.sh [--tests]

Installs what building Vandel needs (scripts/build.sh runs it so) and, with --tests, what
its tests need on top (scripts/test.sh runs it so). Whatever is already there is kept.

Build layer:
$(wrap "Debian packages: ${BUILD_PACKAGES[*]}")
    npm (Debian's), only when no npm is on the PATH
    JUCE 9 from Debian's unstable suite, extracted (not installed) into $CACHE_DIR/juce
$(wrap "the Readex Pro fonts ($FONT_PACKAGE from npm, checked against a pinned SHA-512), kept in $CACHE_DIR and copied into resources/fonts")

Test layer (--tests), on top:
$(wrap "Debian packages: ${TEST_PACKAGES[*]}")

The cache is \$VANDEL_CACHE when set, else ~/.cache/vandel.
USAGE
}

wrap() { fold -s -w 92 <<< "$1" | sed 's/^/    /; s/ *$//'; }

log() { printf '[setup] %s\n' "$*"; }

# The step under way, named by the line that ends a failed run.
STEP="starting"
begin() { STEP="$1"; log "$1"; }

fail() {
    printf '[setup] failed: %s: %s\n' "$1" "$2" >&2
    exit 1
}

# Whatever else stops the script names the step and the command.
trap 'status=$?; [ "$BASH_SUBSHELL" -ne 0 ] || fail "$STEP" "\`$BASH_COMMAND\` exited $status"' ERR

STEP_LOG=$(mktemp)
trap 'rm -f "$STEP_LOG"' EXIT

# The line of a tool's output that says why it failed: apt's first error, npm's reason or status,
# else the last line.
tool_reason() {
    local patterns=()
    case "$1" in
        apt) patterns=('^E: ') ;;
        npm) patterns=('reason: ' '^npm (ERR!|error) [0-9]{3} ' '^npm (ERR!|error) code ') ;;
    esac
    local line="" p
    for p in "${patterns[@]}"; do
        line=$(grep -m1 -E -- "$p" "$STEP_LOG") && break
    done
    [ -n "$line" ] || line=$(grep -v '^[[:space:]]*$' "$STEP_LOG" | tail -n1)
    sed -E 's/^(E: |npm (ERR!|error) )//; s/^FetchError: //' <<< "$line"
}

# Runs one command of the current step with its output kept aside; if it fails, shows the output's
# last lines (without npm's stack and error object) and stops with the step and the tool's own reason.
run() {
    local tool="$1"; shift
    if ! "$@" > "$STEP_LOG" 2>&1; then
        grep -vE '^npm (ERR!|error)( ( |\}|$)|$)' "$STEP_LOG" | tail -n 12 >&2
        fail "$STEP" "$(tool_reason "$tool")"
    fi
}

# install_packages WHAT PACKAGE...: installs the packages that are not installed yet.
install_packages() {
    local what="$1" missing=() p
    shift
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ "${#missing[@]}" -gt 0 ] || return 0
    STEP="installing $what with apt"
    log "installing $what: ${missing[*]}"
    run apt $SUDO apt-get update -qq
    run apt $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The mirror is whatever the machine's apt configuration already uses.
debian_mirror() {
    local uri=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; ++i) if ($i ~ /^https?:/) { print $i; exit } }' /etc/apt/sources.list)
    fi
    echo "$uri"
}

# apt-get with a private sources list, so the machine's own lists stay untouched.
private_apt() {
    local suite="$1"; shift
    local dir="$CACHE_DIR/apt-$suite"
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $MIRROR $suite main" > "$dir/sources.list"
    apt-get -q -o Dir::Etc::sourcelist="$dir/sources.list" -o Dir::Etc::sourceparts=- \
        -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" \
        -o APT::Get::List-Cleanup=0 -o APT::Sandbox::User=root "$@"
}

fetch_juce() {
    local marker="$CACHE_DIR/juce/.complete"
    if [ -f "$marker" ]; then
        log "JUCE $(cat "$marker") already in $CACHE_DIR/juce"
        return
    fi
    begin "fetching JUCE 9 from Debian unstable"
    MIRROR=$(debian_mirror)
    [ -n "$MIRROR" ] || fail "$STEP" "no Debian mirror found in the apt configuration"
    run apt private_apt unstable update
    local version
    run apt private_apt unstable -qq --print-uris download juce-modules-source
    version=$(sed -n "s/.*juce-modules-source_\([^_]*\)_.*/\1/p" "$STEP_LOG" | head -n1)
    [ -n "$version" ] || fail "$STEP" "juce-modules-source not found in unstable"
    local upstream="${version%%+*}"
    if ! printf '%s\n%s\n' "$JUCE_MIN_VERSION" "$upstream" | sort -V -C; then
        fail "$STEP" "JUCE $upstream is older than $JUCE_MIN_VERSION"
    fi
    local work="$CACHE_DIR/download"
    rm -rf "$work" "$CACHE_DIR/juce"
    mkdir -p "$work" "$CACHE_DIR/juce"
    cd "$work"
    run apt private_apt unstable -qq download juce-modules-source juce-modules-source-data
    # juceaide of JUCE 9 needs a newer C library; the bookworm one does the same binary-data job.
    run apt apt-get -qq -o APT::Sandbox::User=root download juce-modules-source
    cd - > /dev/null
    for deb in "$work"/juce-modules-source*_9*.deb "$work"/juce-modules-source-data_*.deb; do
        dpkg -x "$deb" "$CACHE_DIR/juce/root"
    done
    mkdir -p "$work/aide"
    dpkg -x "$(ls "$work"/juce-modules-source_7*.deb | head -n1)" "$work/aide"
    cp "$work/aide/usr/lib/x86_64-linux-gnu/juce/juceaide" "$CACHE_DIR/juce/juceaide"

    # Make the CMake package relocatable: its files name /usr paths.
    local cmakedir
    cmakedir=$(ls -d "$CACHE_DIR/juce/root/usr/lib/x86_64-linux-gnu/cmake/JUCE-"*)
    local prefix="$CACHE_DIR/juce/root"
    find "$cmakedir" -name '*.cmake' -exec sed -i \
        -e "s#\"/usr/lib/x86_64-linux-gnu/juce/juceaide\"#\"$CACHE_DIR/juce/juceaide\"#g" \
        -e "s#\"/usr/share/juce#\"$prefix/usr/share/juce#g" \
        -e "s#\"/usr/lib/x86_64-linux-gnu#\"$prefix/usr/lib/x86_64-linux-gnu#g" \
        -e "s#set(PACKAGE_PREFIX_DIR \"/usr\")#set(PACKAGE_PREFIX_DIR \"$prefix/usr\")#g" {} +
    ln -sfn "$cmakedir" "$CACHE_DIR/juce/cmake"
    rm -rf "$work"
    echo "$upstream" > "$marker"
    log "JUCE $upstream ready in $CACHE_DIR/juce"
}

# Readex Pro from the npm registry (the machine's configured one), checked against a pinned digest.
fetch_fonts() {
    local cache="$CACHE_DIR/fonts-0.4.1"
    if [ ! -f "$cache/.complete" ]; then
        if ! command -v npm >/dev/null 2>&1; then
            install_packages "npm, to fetch the fonts" npm
        fi
        begin "fetching $FONT_PACKAGE with npm"
        local work="$CACHE_DIR/fonts-download"
        rm -rf "$work" "$cache"
        mkdir -p "$work" "$cache"
        cd "$work"
        run npm npm pack "$FONT_PACKAGE"
        cd - > /dev/null
        begin "checking the font tarball against its pinned digest"
        local tarball actual
        tarball=$(ls "$work"/*.tgz | head -n1)
        actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
        if [ "$actual" != "$FONT_INTEGRITY" ]; then
            fail "$STEP" "$FONT_PACKAGE's tarball has the digest $actual, not the pinned $FONT_INTEGRITY"
        fi
        tar -xzf "$tarball" -C "$work"
        cp "$work/package/200ExtraLight/ReadexPro_200ExtraLight.ttf" "$cache/ReadexPro-ExtraLight.ttf"
        cp "$work/package/300Light/ReadexPro_300Light.ttf" "$cache/ReadexPro-Light.ttf"
        cp "$work/package/400Regular/ReadexPro_400Regular.ttf" "$cache/ReadexPro-Regular.ttf"
        cp "$work/package/500Medium/ReadexPro_500Medium.ttf" "$cache/ReadexPro-Medium.ttf"
        cp "$work/package/LICENSE_FONT" "$cache/OFL.txt"
        rm -rf "$work"
        touch "$cache/.complete"
    fi
    mkdir -p "$FONT_DIR"
    cp "$cache"/*.ttf "$cache/OFL.txt" "$FONT_DIR/"
    log "fonts in $FONT_DIR"
}

layers="build"
case "${1:-}" in
    "") ;;
    --tests) layers="build test" ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
esac

install_packages "the build layer" "${BUILD_PACKAGES[@]}"
if [ "$layers" = "build test" ]; then
    install_packages "the test layer" "${TEST_PACKAGES[@]}"
fi
fetch_juce
fetch_fonts
