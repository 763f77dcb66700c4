#!/usr/bin/env bash
# Installs everything the build needs on a fresh Debian 12 machine:
# system packages from the machine's own apt sources, and JUCE 9 (modules,
# bundled VST3 SDK, CMake package) extracted into a cache outside the tree.
set -euo pipefail

CACHE_DIR="${VANDEL_CACHE:-$HOME/.cache/vandel}"
JUCE_MIN_VERSION="9.0"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

log() { printf '[setup] %s\n' "$*"; }

install_packages() {
    local pkgs=(
        build-essential cmake ninja-build pkg-config ccache git openssl
        libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
        libxi-dev libxrender-dev libxcomposite-dev libfreetype-dev
        libfontconfig1-dev libasound2-dev libcurl4-openssl-dev
        libpng-dev libjpeg-dev libwebp-dev zlib1g-dev
        libgtest-dev libgmock-dev libbenchmark-dev
        xvfb xauth x11-apps imagemagick python3
        clang-22 libclang-rt-22-dev lld-22
    )
    local missing=()
    for p in "${pkgs[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        log "installing: ${missing[*]}"
        $SUDO apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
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
    [ -n "$uri" ] || { echo "no Debian mirror found in the apt configuration" >&2; exit 1; }
    echo "$uri"
}

# apt-get with a private sources list, so the machine's own lists stay untouched.
private_apt() {
    local suite="$1"; shift
    local dir="$CACHE_DIR/apt-$suite"
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(debian_mirror) $suite main" > "$dir/sources.list"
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
    log "fetching JUCE 9 from Debian unstable"
    private_apt unstable update >/dev/null
    local version
    version=$(private_apt unstable -qq --print-uris download juce-modules-source 2>/dev/null \
        | sed -n "s/.*juce-modules-source_\([^_]*\)_.*/\1/p" | head -n1)
    [ -n "$version" ] || { echo "juce-modules-source not found in unstable" >&2; exit 1; }
    local upstream="${version%%+*}"
    if ! printf '%s\n%s\n' "$JUCE_MIN_VERSION" "$upstream" | sort -V -C; then
        echo "JUCE $upstream is older than $JUCE_MIN_VERSION" >&2; exit 1
    fi
    local work="$CACHE_DIR/download"
    rm -rf "$work" "$CACHE_DIR/juce"
    mkdir -p "$work" "$CACHE_DIR/juce"
    (cd "$work" && private_apt unstable -qq download juce-modules-source juce-modules-source-data)
    # juceaide of JUCE 9 needs a newer C library; the bookworm one does the same binary-data job.
    (cd "$work" && apt-get -qq -o APT::Sandbox::User=root download juce-modules-source)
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
FONT_PACKAGE="@expo-google-fonts/readex-pro@0.4.1"
FONT_INTEGRITY="sha512-BADsKySd3E/KIHvm5rHNvaRGTM2WmJ6EgnLAaj3ksgV+wyBbRaOSvqik2gYh00vb74AUSZGmvei/YeAv3Korsw=="
FONT_DIR="$(cd "$(dirname "$0")/.." && pwd)/resources/fonts"

fetch_fonts() {
    local cache="$CACHE_DIR/fonts-0.4.1"
    if [ ! -f "$cache/.complete" ]; then
        if ! command -v npm >/dev/null 2>&1; then
            log "installing npm"
            $SUDO apt-get update -qq
            DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm
        fi
        log "fetching $FONT_PACKAGE"
        local work="$CACHE_DIR/fonts-download"
        rm -rf "$work" "$cache"
        mkdir -p "$work" "$cache"
        (cd "$work" && npm pack --silent "$FONT_PACKAGE" >/dev/null)
        local tarball actual
        tarball=$(ls "$work"/*.tgz | head -n1)
        actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
        if [ "$actual" != "$FONT_INTEGRITY" ]; then
            echo "[setup] $FONT_PACKAGE: the tarball's digest $actual is not the pinned $FONT_INTEGRITY; stopping" >&2
            exit 1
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

# Debian's Ardour 7 for the DAW check (tests/daw). Without it the build goes on and that check
# fails, saying why.
install_ardour() {
    dpkg-query -W -f='${Status}' ardour 2>/dev/null | grep -q "install ok installed" && return
    log "installing Debian's ardour for the DAW check"
    mkdir -p "$CACHE_DIR"
    if ! { $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq \
            --no-install-recommends ardour; } > "$CACHE_DIR/ardour-install.log" 2>&1; then
        log "ardour could not be installed (see $CACHE_DIR/ardour-install.log): the Ardour check will fail"
    fi
}

install_packages
install_ardour
fetch_juce
fetch_fonts
