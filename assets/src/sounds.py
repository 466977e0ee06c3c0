"""Every sound of the game, synthesised: guns by class, reload and bolt steps, the empty click, footsteps on
two surfaces, jump and land, hit ticks, hurt and death, explosions, zombies, UI clicks and the menu's music
loop. Run by scripts/assets; writes assets/sounds/*.wav (mono, 16-bit, 44.1 kHz).

Pure Python and seeded, so a run writes the same samples every time (the last bit may differ where the C
library's sine rounds differently on another machine).
"""
import math
import os
import random
import struct
import wave

RATE = 44100
OUT = os.path.join(os.environ.get("KORVANE_ASSETS_OUT", os.path.join(os.path.dirname(__file__), "..")), "sounds")
TAU = 2 * math.pi


def frames(seconds):
    return int(round(seconds * RATE))


def silence(seconds):
    return [0.0] * frames(seconds)


def noise(seconds, rng):
    return [rng.uniform(-1, 1) for _ in range(frames(seconds))]


def env_exp(samples, decay, attack=0.0):
    """An exponential fall of `decay` per second after a linear attack of `attack` seconds."""
    a = max(1, frames(attack))
    out = []
    for i, s in enumerate(samples):
        t = i / RATE
        g = (i / a if i < a else 1.0) * math.exp(-decay * max(0.0, t - attack))
        out.append(s * g)
    return out


def lowpass(samples, hertz):
    k = 1 - math.exp(-TAU * hertz / RATE)
    y, out = 0.0, []
    for s in samples:
        y += k * (s - y)
        out.append(y)
    return out


def highpass(samples, hertz):
    low = lowpass(samples, hertz)
    return [s - l for s, l in zip(samples, low)]


def bandpass(samples, hertz, q):
    """A biquad band-pass (constant peak gain)."""
    w = TAU * hertz / RATE
    alpha = math.sin(w) / (2 * q)
    b0, b1, b2 = alpha, 0.0, -alpha
    a0, a1, a2 = 1 + alpha, -2 * math.cos(w), 1 - alpha
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for x in samples:
        y = (b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0
        x2, x1, y2, y1 = x1, x, y1, y
        out.append(y)
    return out


def tone(seconds, hertz_at, shape="sine", phase=0.0):
    """An oscillator whose pitch follows hertz_at(t)."""
    out = []
    p = phase
    for i in range(frames(seconds)):
        t = i / RATE
        p += hertz_at(t) / RATE
        x = p % 1.0
        if shape == "sine":
            out.append(math.sin(TAU * x))
        elif shape == "tri":
            out.append(4 * abs(x - 0.5) - 1)
        elif shape == "saw":
            out.append(2 * x - 1)
        else:
            out.append(1.0 if x < 0.5 else -1.0)
    return out


def mix(*parts, length=None):
    n = length if length is not None else max(len(p) for p, _ in parts)
    out = [0.0] * n
    for p, gain in parts:
        for i in range(min(n, len(p))):
            out[i] += p[i] * gain
    return out


def at(samples, offset_seconds, total_seconds):
    out = silence(total_seconds)
    start = frames(offset_seconds)
    for i, s in enumerate(samples):
        if start + i < len(out):
            out[start + i] += s
    return out


def fit(samples, seconds):
    n = frames(seconds)
    return (samples + [0.0] * n)[:n]


def normalize(samples, peak=0.89):
    top = max(abs(s) for s in samples) or 1.0
    out = [s * peak / top for s in samples]
    # A 4 ms fade at the end so no clip ends in a click.
    fade = min(len(out), frames(0.004))
    for i in range(fade):
        out[len(out) - 1 - i] *= i / fade
    return out


def write(name, samples):
    path = os.path.join(OUT, name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples))
    return len(samples) / RATE


# ---- guns ----

def gunshot(seed, seconds, body_hz, crack_hz, thump_from, thump_to, tail_decay, body_decay, bass):
    rng = random.Random(seed)
    crack = env_exp(highpass(noise(0.03, rng), crack_hz), 160)
    body = env_exp(lowpass(noise(seconds, rng), body_hz), body_decay, attack=0.002)
    tail = env_exp(lowpass(noise(seconds, rng), body_hz * 0.5), tail_decay, attack=0.01)
    thump = env_exp(tone(seconds, lambda t: thump_to + (thump_from - thump_to) * math.exp(-t * 30)), 14)
    return normalize(fit(mix((crack, 0.8), (body, 1.0), (tail, 0.35), (thump, bass)), seconds))


def mechanical_click(seed, seconds, pitch, ring=0.5):
    rng = random.Random(seed)
    tick = env_exp(bandpass(noise(seconds, rng), pitch, 4), 90)
    ping = env_exp(tone(seconds, lambda t: pitch * 1.5), 60)
    return mix((tick, 1.0), (ping, ring * 0.3))


def reload_magazine():
    total = 1.4
    out = mix((at(mechanical_click(11, 0.2, 1800), 0.05, total), 0.8),  # release
              (at(lowpass(env_exp(noise(0.25, random.Random(12)), 14), 900), 0.1, total), 0.35),  # the mag slides out
              (at(mechanical_click(13, 0.2, 1500), 0.75, total), 1.0),  # the new one seats
              (at(mechanical_click(14, 0.25, 2400, ring=1.0), 1.1, total), 0.8))  # charging handle
    return normalize(fit(out, total))


def bolt():
    total = 0.6
    out = mix((at(mechanical_click(21, 0.2, 1300, ring=0.8), 0.02, total), 1.0),
              (at(lowpass(env_exp(noise(0.15, random.Random(22)), 25), 1500), 0.08, total), 0.3),
              (at(mechanical_click(23, 0.2, 1700, ring=0.8), 0.3, total), 1.0))
    return normalize(fit(out, total))


def shell_insert():
    total = 0.3
    return normalize(fit(mix((at(mechanical_click(31, 0.2, 1100, ring=0.3), 0.01, total), 1.0),
                             (at(mechanical_click(32, 0.15, 2100), 0.12, total), 0.7)), total))


def empty_click():
    return normalize(fit(mechanical_click(41, 0.12, 2600, ring=0.2), 0.12), peak=0.6)


# ---- the player ----

def footstep(seed, metal):
    rng = random.Random(seed)
    seconds = 0.3 if metal else 0.2
    thud = env_exp(lowpass(noise(seconds, rng), 220), 35, attack=0.004)
    grit = env_exp(bandpass(noise(seconds, rng), 2500, 1.2), 60)
    parts = [(thud, 1.0), (grit, 0.25)]
    if metal:
        for hz, g in ((640, 0.35), (1270, 0.25), (2110, 0.15)):
            parts.append((env_exp(tone(seconds, lambda t, h=hz: h), 18), g))
    return normalize(fit(mix(*parts), seconds), peak=0.7)


def jump():
    rng = random.Random(51)
    seconds = 0.3
    swish = env_exp(bandpass(noise(seconds, rng), 900, 0.8), 12, attack=0.06)
    push = env_exp(lowpass(noise(seconds, rng), 180), 30, attack=0.005)
    return normalize(fit(mix((swish, 0.6), (push, 1.0)), seconds), peak=0.6)


def land():
    rng = random.Random(52)
    seconds = 0.35
    thud = env_exp(lowpass(noise(seconds, rng), 160), 18, attack=0.003)
    scuff = env_exp(bandpass(noise(seconds, rng), 1800, 1.0), 30)
    return normalize(fit(mix((thud, 1.0), (scuff, 0.3)), seconds), peak=0.8)


def tick(hertz, seconds, second=None):
    out = env_exp(tone(seconds, lambda t: hertz), 45, attack=0.001)
    if second:
        out = mix((out, 0.7), (at(env_exp(tone(seconds, lambda t: second), 30, attack=0.001), 0.035, seconds), 0.8))
    return normalize(fit(out, seconds), peak=0.7)


def voice(seed, seconds, pitch_at, formants, decay, rasp=0.2, attack=0.02):
    rng = random.Random(seed)
    source = tone(seconds, pitch_at, "saw")
    breath = noise(seconds, rng)
    excite = mix((source, 1.0), (breath, rasp))
    shaped = mix(*[(bandpass(excite, hz, q), g) for hz, q, g in formants])
    return normalize(fit(env_exp(shaped, decay, attack=attack), seconds))


def hurt():
    return voice(61, 0.4, lambda t: 190 - 90 * t, ((650, 5, 1.0), (1100, 6, 0.6), (2500, 8, 0.2)), 6)


def death():
    return voice(62, 1.1, lambda t: 170 - 70 * t + 6 * math.sin(TAU * 5 * t), ((600, 5, 1.0), (1000, 6, 0.6), (2400, 8, 0.15)),
                 2.6, rasp=0.3, attack=0.04)


# ---- explosions ----

def explosion(seed, seconds, boom_from, boom_to, body_hz, decay, crackle):
    rng = random.Random(seed)
    boom = env_exp(tone(seconds, lambda t: boom_to + (boom_from - boom_to) * math.exp(-t * 6)), 3.5, attack=0.004)
    body = env_exp(lowpass(lowpass(noise(seconds, rng), body_hz), body_hz), decay, attack=0.003)
    snap = env_exp(highpass(noise(0.05, rng), 2000), 90)
    crack = [s if rng.random() < 0.004 else 0.0 for s in noise(seconds, rng)]
    crack = env_exp(bandpass(crack, 3000, 2), 4)
    return normalize(fit(mix((boom, 1.0), (body, 1.3), (snap, 0.4), (crack, crackle)), seconds))


# ---- zombies ----

def growl():
    return voice(71, 1.3, lambda t: 78 + 12 * math.sin(TAU * 1.3 * t) + 5 * math.sin(TAU * 7 * t),
                 ((420, 4, 1.0), (900, 5, 0.7), (2200, 6, 0.25)), 1.6, rasp=0.8, attack=0.15)


def zombie_attack():
    rng = random.Random(72)
    seconds = 0.7
    snarl = voice(73, seconds, lambda t: 120 + 160 * t, ((500, 4, 1.0), (1300, 5, 0.7)), 3, rasp=1.0, attack=0.03)
    swipe = env_exp(bandpass(noise(seconds, rng), 1500, 0.7), 10, attack=0.12)
    return normalize(fit(mix((snarl, 1.0), (swipe, 0.5)), seconds))


# ---- the interface ----

def ui_click():
    return normalize(fit(env_exp(tone(0.06, lambda t: 1500), 80, attack=0.001), 0.06), peak=0.5)


def ui_confirm():
    seconds = 0.18
    a = env_exp(tone(seconds, lambda t: 880, "tri"), 25, attack=0.002)
    b = at(env_exp(tone(seconds, lambda t: 1320, "tri"), 25, attack=0.002), 0.06, seconds)
    return normalize(fit(mix((a, 0.7), (b, 0.7)), seconds), peak=0.5)


# ---- the menu's music ----

def note_hz(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


def menu_music():
    """Eight bars at 120 beats a minute, A minor: Am F C G, bass, pad, arpeggio, soft drums. A seamless loop:
    what rings past the end is folded back onto the start."""
    beat = 0.5
    total = 32 * beat
    n = frames(total)
    out = [0.0] * n
    rng = random.Random(81)

    def add(samples, start_seconds, gain):
        s = frames(start_seconds)
        for i, v in enumerate(samples):
            out[(s + i) % n] += v * gain

    chords = [(57, 60, 64), (53, 57, 60), (48, 52, 55), (55, 59, 62)]  # Am F C G
    for bar in range(8):
        root, third, fifth = chords[bar % 4]
        start = bar * 4 * beat
        # The pad: two detuned saws a chord, softened.
        for m in (root + 12, third + 12, fifth + 12):
            for detune in (0.997, 1.003):
                pad = lowpass(tone(4 * beat, lambda t, h=note_hz(m) * detune: h, "saw"), 1400)
                pad = [v * min(1.0, t / frames(0.4)) * min(1.0, (len(pad) - t) / frames(0.5)) for t, v in enumerate(pad)]
                add(pad, start, 0.045)
        # The bass: root on each beat, the fifth on the last.
        for b in range(4):
            m = (root if b < 3 else fifth) - 12
            bass = env_exp(tone(beat * 0.9, lambda t, h=note_hz(m): h, "tri"), 3, attack=0.005)
            add(bass, start + b * beat, 0.35)
        # The arpeggio on eighths, an octave up.
        arp = (root, third, fifth, third + 12, fifth + 12, third + 12, fifth, third)
        for k, m in enumerate(arp):
            pluck = env_exp(tone(beat, lambda t, h=note_hz(m + 12): h, "tri"), 9, attack=0.003)
            add(pluck, start + k * beat / 2, 0.09)
        # Drums: kick on 1 and 3, a closed hat on every eighth.
        for b in (0, 2):
            kick = env_exp(tone(0.35, lambda t: 45 + 90 * math.exp(-t * 35)), 12, attack=0.002)
            add(kick, start + b * beat, 0.5)
        for k in range(8):
            hat = env_exp(highpass(noise(0.06, rng), 6000), 70)
            add(hat, start + k * beat / 2, 0.08 if k % 2 else 0.05)
    top = max(abs(v) for v in out)
    return [v * 0.7 / top for v in out]


SOUNDS = [
    ("gun_pistol_shot", lambda: gunshot(1, 0.45, 3200, 3000, 160, 70, 9, 22, 0.5)),
    ("gun_rifle_shot", lambda: gunshot(2, 0.6, 2400, 2500, 140, 55, 6, 16, 0.8)),
    ("gun_sniper_shot", lambda: gunshot(3, 1.1, 1800, 2000, 120, 40, 3, 10, 1.1)),
    ("gun_shotgun_shot", lambda: gunshot(4, 0.85, 1500, 1800, 110, 45, 4, 9, 1.2)),
    ("gun_reload_magazine", reload_magazine),
    ("gun_reload_shell", shell_insert),
    ("gun_bolt", bolt),
    ("gun_empty", empty_click),
    ("step_concrete", lambda: footstep(91, False)),
    ("step_metal", lambda: footstep(92, True)),
    ("player_jump", jump),
    ("player_land", land),
    ("hit_tick", lambda: tick(2200, 0.08)),
    ("hit_head", lambda: tick(3100, 0.16, second=4650)),
    ("player_hurt", hurt),
    ("player_death", death),
    ("explosion_grenade", lambda: explosion(101, 1.8, 90, 32, 900, 3.0, 0.5)),
    ("explosion_missile", lambda: explosion(102, 2.6, 70, 25, 700, 1.9, 0.8)),
    ("zombie_growl", growl),
    ("zombie_attack", zombie_attack),
    ("ui_click", ui_click),
    ("ui_confirm", ui_confirm),
    ("music_menu", menu_music),
]


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, make in SOUNDS:
        seconds = write(name, make())
        print("sounds/%s.wav: %.3f s" % (name, seconds))


if __name__ == "__main__":
    main()
