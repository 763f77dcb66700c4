#!/usr/bin/env python3
"""Vandel in a real DAW: Debian 12's Ardour 7, headless, in a home directory of its own.

The bundle of this build is scanned, put on a stereo and on a mono track playing the voice
fixture, and each session is exported with ardour7-export: the exports must carry the plug-in's
learned correction, as it sounds under JUCE's hosting. Then each session is reloaded, played
until the plug-in has learned the voice, saved, and exported again: the parameter set before
saving and the learned voice come back, and the correction applies from the first sample.
"""
import argparse
import array
import base64
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ARDOUR_LIB = "/usr/lib/ardour7"
RATE = 48000
SECONDS = 80
PLAY_SECONDS = 42                           # holds 30 s of singing
SUPERCLOCK_PER_SAMPLE = 282240000 // RATE   # Ardour 7's time unit at 48 kHz
PARAMETER, VALUE, VALUE_ID = "Air", 0.7, "96586"
TRACKS = (("stereo", 2), ("mono", 1))

EARLY = (0.3, 1.0)                          # sung, before any learning
LATE = [(30.0, 31.0), (55.0, 56.0), (79.0, 80.0)]


class CheckFailed(Exception):
    pass


def check(condition, text):
    if not condition:
        raise CheckFailed(text)


def log(text):
    print("[ardour] " + text, flush=True)


# ---------------------------------------------------------------------------------------------
# Ardour's tools

def ardour_home(home):
    """A home of Ardour's own. One DSP thread: with more, Ardour 7.3's headless export now and
    then aborts while tearing down its export channels."""
    config = os.path.join(home, ".config", "ardour7")
    os.makedirs(config)
    with open(os.path.join(config, "config"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                '    <Option name="processor-usage" value="1"/>\n  </Config>\n</Ardour>\n')
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"))
    env.pop("DISPLAY", None)
    return env


class Tool:
    """One run of one of Ardour's tools, its output in a log file of its own."""

    def __init__(self, cmd, env, log_file):
        self.cmd, self.log_file = cmd, log_file
        with open(log_file, "w") as out:
            self.proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.STDOUT)
        self.started = time.monotonic()

    def output(self):
        with open(self.log_file, errors="replace") as f:
            return f.read().replace("\r", "\n")

    def kill(self):
        self.proc.kill()
        self.proc.wait()

    def finish(self, timeout=120):
        try:
            self.proc.wait(timeout=max(1.0, timeout - (time.monotonic() - self.started)))
        except subprocess.TimeoutExpired:
            self.kill()
            raise CheckFailed("%s did not finish within %d s:\n%s" % (" ".join(self.cmd), timeout, self.output()))
        check(self.proc.returncode == 0, "%s failed (exit %d):\n%s"
              % (" ".join(self.cmd), self.proc.returncode, self.output()))
        return self.output()


def run(cmd, env, log_file, timeout=120):
    return Tool(cmd, env, log_file).finish(timeout)


def export_session(export, session_dir, name, wav, env):
    """ardour7-export now and then stalls before the first sample (Ardour's butler, also
    without any plug-in): a file that does not grow for 15 s is such a stall, and is retried."""
    for attempt in (1, 2, 3):
        if os.path.exists(wav):
            os.remove(wav)
        tool = Tool([export, "-b", "float", "-o", wav, session_dir, name], env, wav + ".log")
        size, grown = -1, time.monotonic()
        while tool.proc.poll() is None and time.monotonic() - grown < 15.0:
            time.sleep(0.2)
            now_size = os.path.getsize(wav) if os.path.exists(wav) else 0
            if now_size != size:
                size, grown = now_size, time.monotonic()
        if tool.proc.poll() is None:
            tool.kill()
            check(attempt < 3 and size < 1024, "ardour7-export stopped writing %s:\n%s" % (wav, tool.output()))
            log("ardour7-export stalled before the first sample; once more")
            continue
        return tool.finish()


# ---------------------------------------------------------------------------------------------
# Session file: the region and the session range, placed as Ardour 7 writes them

def place_region(session_dir, name, voice, samples):
    audio_dir = glob.glob(os.path.join(session_dir, "interchange", "*", "audiofiles"))
    check(len(audio_dir) == 1, "no audio folder in " + session_dir)
    audio_file = os.path.join(audio_dir[0], os.path.basename(voice))
    shutil.copy(voice, audio_file)

    session_file = os.path.join(session_dir, name + ".ardour")
    tree = ET.parse(session_file)
    session = tree.getroot()
    next_id = int(session.get("id-counter")) + 1
    route = next(r for r in session.iter("Route") if r.get("name") == "Voice")
    channels = sum(1 for io in route.iter("IO") if io.get("direction") == "Input" for _ in io.iter("Port"))
    clock = lambda s: "a%d" % (s * SUPERCLOCK_PER_SAMPLE)

    sources = []
    for _ in range(channels):
        sources.append(str(next_id))
        ET.SubElement(session.find("Sources"), "Source", {
            "name": os.path.basename(audio_file), "type": "audio", "flags": "", "id": str(next_id),
            "captured-for": "", "take-id": "", "channel": "0", "origin": "", "gain": "1"})
        next_id += 1

    def region(parent, whole):
        nonlocal next_id
        attrs = {"name": "voice" if whole else "voice.1", "muted": "0", "opaque": "1", "locked": "0",
                 "video-locked": "0", "automatic": "0", "whole-file": "1" if whole else "0", "import": "0",
                 "external": "0", "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
                 "position-locked": "0", "valid-transients": "0", "start": "a0", "length": clock(samples) + "@a0",
                 "sync-position": "a0", "ancestral-start": "a0", "ancestral-length": clock(samples) + "@a0",
                 "stretch": "1", "shift": "1", "layering-index": "0", "envelope-active": "0",
                 "default-fade-in": "0", "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0",
                 "scale-amplitude": "1", "id": str(next_id), "type": "audio", "first-edit": "nothing",
                 "channels": str(channels)}
        for c, s in enumerate(sources):
            attrs["source-%d" % c] = attrs["master-source-%d" % c] = s
        ET.SubElement(parent, "Region", attrs)
        next_id += 1

    region(session.find("Regions"), True)
    playlist = next(p for p in session.iter("Playlist") if p.get("id") == route.get("audio-playlist"))
    region(playlist, False)
    ET.SubElement(session.find("Locations"), "Location", {
        "id": str(next_id), "name": "session", "start": "a0", "end": clock(samples),
        "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})
    session.set("id-counter", str(next_id + 1))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)
    return channels


def saved_plugin_state(session_file):
    """Ardour's value of the parameter, and the plug-in's own state text from its chunk."""
    proc = next(p for p in ET.parse(session_file).iter("Processor") if p.get("name") == "Vandel")
    port = next(p for p in proc.iter("Port") if p.get("id") == VALUE_ID)
    chunk = base64.b64decode(proc.find(".//chunk").text)
    return float(port.get("value")), chunk.decode("latin-1")


# ---------------------------------------------------------------------------------------------
# Audio

def read_wav(path):
    """Channels of a WAV file as float arrays: 32-bit float or 16/24-bit PCM."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:4] == b"RIFF" and data[8:12] == b"WAVE", path + " is not a WAV file")
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, bits = int.from_bytes(body[0:2], "little"), body[2], body[14]
            if tag == 0xFFFE:
                tag = int.from_bytes(body[24:26], "little")
            fmt = (tag, channels, bits)
        elif cid == b"data" and fmt:
            tag, channels, bits = fmt
            if tag == 3 and bits == 32:
                samples = array.array("f", body)
            elif tag == 1 and bits in (16, 24):
                width = bits // 8
                padded = bytearray(len(body) // width * 4)
                for b in range(width):
                    padded[4 - width + b::4] = body[b::width]
                samples = array.array("f", (v / 2147483648.0 for v in array.array("i", padded)))
            else:
                raise CheckFailed("%s: unsupported WAV format %r" % (path, fmt))
            return [samples[c::channels] for c in range(channels)]
        pos += 8 + size + (size & 1)
    raise CheckFailed(path + " has no audio data")


def alignment(out, dry):
    """Offset and gain that best map the dry input onto the output, from a sung stretch."""
    i0, i1 = RATE, RATE + 4800
    best = None
    for lag in range(-64, 65):
        xy = math.fsum(out[i] * dry[i + lag] for i in range(i0, i1))
        yy = math.fsum(dry[i + lag] ** 2 for i in range(i0, i1))
        err = math.fsum(out[i] ** 2 for i in range(i0, i1)) - xy * xy / yy
        if best is None or err < best[0]:
            best = (err, lag, xy / yy)
    return best[1], best[2]


def difference_db(out, other, lag, gain, span):
    """How far the output lies from the other signal (offset and scaled), in dB of the output."""
    i0, i1 = int(span[0] * RATE), min(int(span[1] * RATE), len(out) - 130)
    err = math.fsum((out[i] - gain * other[i + lag]) ** 2 for i in range(i0, i1))
    ref = math.fsum(out[i] ** 2 for i in range(i0, i1))
    return 10.0 * math.log10(max(err, 1e-30) / max(ref, 1e-30))


def exported(path, label):
    """The left channel of an export of the master bus, once both channels are sound."""
    chans = read_wav(path)
    check(len(chans) == 2, "%s: %d channels, expected the master bus's 2" % (label, len(chans)))
    for c, x in enumerate(chans):
        check(len(x) == SECONDS * RATE, "%s: %d samples, expected %d" % (label, len(x), SECONDS * RATE))
        check(all(map(math.isfinite, x)), "%s: channel %d has samples that are not finite" % (label, c + 1))
        check(max(map(abs, x)) > 0.01, "%s: channel %d is silent" % (label, c + 1))
    return chans[0]


# ---------------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--render", required=True, help="the vandel-render tool of this build")
    parser.add_argument("--version", required=True, help="the version the bundle must report")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    lua, export = shutil.which("ardour7-lua"), shutil.which("ardour7-export")
    scanner = os.path.join(ARDOUR_LIB, "ardour-vst3-scanner")
    if not (lua and export and os.access(scanner, os.X_OK)):
        print("ardour check: cannot run: Ardour 7 is not installed (Debian's ardour package, "
              "installed by scripts/setup.sh --tests)")
        return 1
    bundle = os.path.realpath(args.bundle)
    check(os.path.isdir(bundle), "no bundle at " + bundle)

    started = time.monotonic()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".vst3"))
    installed = os.path.join(home, ".vst3", "Vandel.vst3")
    os.symlink(bundle, installed)
    env = ardour_home(home)
    logs = lambda name: os.path.join(work, name + ".log")

    # Scan as Ardour does before it may load the plug-in.
    scan = run([scanner, "-v", "-f", installed], dict(env, LD_LIBRARY_PATH=ARDOUR_LIB), logs("scan"))
    for expected in ('name="Vandel"', 'vendor="Copper Lane Audio"', 'category="Fx|EQ"',
                     'version="%s"' % args.version, 'n_inputs="2" n_outputs="2"'):
        check(expected in scan, "the scan does not report %s:\n%s" % (expected, scan))
    module = re.search(r'module="([^"]+)"', scan)
    check(module and os.path.realpath(module.group(1)).startswith(bundle + os.sep),
          "Ardour scanned another bundle than " + bundle)
    log("scanned %s: Vandel %s, Fx|EQ, 2 in / 2 out" % (bundle, args.version))

    voice = os.path.join(work, "voice.wav")
    reference = os.path.join(work, "voice-vandel.wav")
    run([args.render, "--write-fixture", voice, "--seconds", str(SECONDS)], env, logs("fixture"))
    run([args.render, "--plugin", bundle, "--block", "1024", "--param", "%s=%g" % (PARAMETER.lower(), VALUE),
         voice, reference], env, logs("reference"))
    dry, processed = read_wav(voice)[0], read_wav(reference)[0]

    # A session per track; the first export, by a plug-in that learns as it goes.
    firsts = {}
    for name, channels in TRACKS:
        tag = name + " track"
        session_dir = os.path.join(work, name)
        created = run([lua, os.path.join(HERE, "create-session.lua"), session_dir, name, str(channels),
                       PARAMETER, str(VALUE)], env, logs(name + "-create"))
        check("created" in created, "%s: the session was not created:\n%s" % (tag, created))
        io = re.search(r"insert (\d+)/(\d+) natural (\d+)/(\d+)", created).groups()
        check(io == (str(channels), str(channels), "2", "2"),
              "%s: Vandel inserted as %s in / %s out (natural %s / %s)" % ((tag,) + io))
        check(place_region(session_dir, name, voice, SECONDS * RATE) == channels, tag + ": track width")

        first = os.path.join(work, name + "-first.wav")
        export_session(export, session_dir, name, first, env)
        out = exported(first, tag + ", first export")
        lag, gain = alignment(out, dry)
        early = difference_db(out, dry, lag, gain, EARLY)
        check(early < -60.0, "%s, first export: %.1f dB from the input before any learning" % (tag, early))
        for span in LATE:
            corrected = difference_db(out, dry, lag, gain, span)
            as_hosted = difference_db(out, processed, lag, gain, span)
            check(corrected > -35.0, "%s, first export, %g s: only %.1f dB from the input; no correction"
                  % (tag, span[0], corrected))
            check(as_hosted < -40.0, "%s, first export, %g s: %.1f dB from the plug-in's output under "
                  "JUCE's hosting" % (tag, span[0], as_hosted))
        log("%s: first export %.1f dB from the input in its first second, %.1f dB at %g s: the learned "
            "correction, %.1f dB from JUCE's hosting (track gain %.2f dB, offset %d samples)"
            % (tag, early, corrected, span[0], as_hosted, 20 * math.log10(gain), lag))
        firsts[name] = (out, lag, gain)

    # Reload, play until the voice is learned, save: both sessions at once, in real time.
    players = [(name, Tool([lua, os.path.join(HERE, "play-and-save.lua"), os.path.join(work, name), name,
                            PARAMETER, str(PLAY_SECONDS)], env, logs(name + "-play"))) for name, _ in TRACKS]
    try:
        played = {name: tool.finish(timeout=PLAY_SECONDS + 90) for name, tool in players}
    finally:
        for _, tool in players:
            if tool.proc.poll() is None:
                tool.kill()

    # Reload again: the saved state, and the correction from the first sample.
    for name, channels in TRACKS:
        tag = name + " track"
        check("saved" in played[name], "%s: the session was not saved:\n%s" % (tag, played[name]))
        value = float(re.search(r"parameter %s (\S+)" % PARAMETER, played[name]).group(1))
        check(abs(value - VALUE) < 1e-5, "%s: %s came back as %g, set %g" % (tag, PARAMETER, value, VALUE))
        port, state = saved_plugin_state(os.path.join(work, name, name + ".ardour"))
        seconds = re.search(r'learnedSec="([^"]*)"', state)
        check(seconds and 30.0 <= float(seconds.group(1)) < 30.5,
              "%s: the saved state does not hold the learned voice (learnedSec %s)"
              % (tag, seconds.group(1) if seconds else "missing"))
        param = re.search(r'<PARAM id="%s" value="([^"]*)"' % PARAMETER.lower(), state)
        check(param and abs(float(param.group(1)) - VALUE) < 1e-5 and abs(port - VALUE) < 1e-5,
              "%s: the saved session lost %s" % (tag, PARAMETER))

        out, lag, gain = firsts[name]
        second = os.path.join(work, name + "-second.wav")
        export_session(export, os.path.join(work, name), name, second, env)
        again = exported(second, tag + ", second export")
        lag2, gain2 = alignment(again, dry)
        from_start = difference_db(again, dry, lag2, gain2, EARLY)
        check(from_start > -35.0, "%s, second export: %.1f dB from the input in its first second; the "
              "learned correction did not apply from the start" % (tag, from_start))
        for span in LATE:
            same = difference_db(again, out, lag2 - lag, gain2 / gain, span)
            check(same < -30.0, "%s, second export, %g s: %.1f dB from the first" % (tag, span[0], same))
        log("%s: saved with learnedSec %s and %s %g; reloaded, the second export is %.1f dB from the input "
            "in its first second and %.1f dB from the first export at %g s"
            % (tag, seconds.group(1), PARAMETER, value, from_start, same, span[0]))

    log("passed in %.0f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except CheckFailed as failure:
        print("ardour check: " + str(failure))
        sys.exit(1)
