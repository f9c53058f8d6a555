"""Onset detection for splitting regions at attacks.

Peaks of the spectral flux (the summed rise of the log magnitude spectrum
from one frame to the next) above a threshold that follows the flux's
moving median. Only numpy is needed.
"""

import numpy as np

_FRAME_SECONDS = 0.021
_MEDIAN_SECONDS = 0.05
_MIN_GAP_SECONDS = 0.03
_THRESHOLD_OFFSET = 0.05
_SENSITIVITY_RANGE = 0.45
# The least mean rise per frequency bin that counts as an attack.
_FLOOR_RISE_PER_BIN = 0.1
# Frames analysed at once, which bounds the memory a long stretch takes.
_CHUNK_FRAMES = 1024


def _spectral_flux(samples, starts, size):
    """Rise of each frame over the one before: starts holds one more in front."""
    window = 0.5 - 0.5 * np.cos(2.0 * np.pi * np.arange(size) / size)
    frames = np.lib.stride_tricks.sliding_window_view(samples, size)
    flux = np.empty(starts.shape[0] - 1)
    previous = None
    for first in range(0, starts.shape[0], _CHUNK_FRAMES):
        chunk = frames[starts[first:first + _CHUNK_FRAMES]].astype(np.float64)
        # A NaN or infinite sample would make the whole flux NaN and hide
        # every onset; it is read as silence.
        np.nan_to_num(chunk, copy=False, nan=0.0, posinf=0.0, neginf=0.0)
        magnitude = np.log1p(100.0 * np.abs(np.fft.rfft(chunk * window, axis=1)))
        if previous is not None:
            magnitude = np.vstack((previous, magnitude))
        rise = np.maximum(np.diff(magnitude, axis=0), 0.0).sum(axis=1)
        done = first - 1 if previous is not None else first
        flux[done:done + rise.shape[0]] = rise
        previous = magnitude[-1:]
    return flux


def _moving_median(values, reach):
    padded = np.pad(values, reach, mode="edge")
    windows = np.lib.stride_tricks.sliding_window_view(padded, 2 * reach + 1)
    return np.median(windows, axis=1)


def detect_onsets(samples, start, length, rate, sensitivity):
    """Onset times in seconds from `start`, of the `length` samples there.

    samples: one channel, read only and not kept after the call.
    sensitivity: 0 (only the clearest attacks) to 1 (the faintest ones).
    """
    samples = np.asarray(samples)
    start, length, rate = int(start), int(length), int(rate)
    nothing = np.empty(0, dtype=np.float64)
    if rate <= 0 or samples.ndim != 1:
        return nothing
    total = samples.shape[0]
    begin = min(max(start, 0), total)
    end = min(max(start + max(length, 0), begin), total)

    size = 2 ** max(4, int(round(np.log2(_FRAME_SECONDS * rate))))
    hop = size // 4
    count = -(-(end - begin) // hop)
    if count == 0:
        return nothing

    # Frames centred on begin + k * hop, one more in front to rise from. The
    # samples around the stretch count; a frame reaching beyond the channel
    # is moved inside it, as padding would cut the sound off and read as a
    # broadband attack.
    if total < size:
        samples = np.pad(samples, (0, size - total))
    centres = begin + hop * np.arange(-1, count)
    starts = np.clip(centres - size // 2, 0, samples.shape[0] - size)
    flux = _spectral_flux(samples, starts, size)
    # A stretch without a clear rise (a held tone) keeps its small wobbles
    # small instead of raising them to the height of an attack.
    peak = max(flux.max(), _FLOOR_RISE_PER_BIN * (size // 2 + 1))
    flux /= peak

    reach = max(1, int(round(_MEDIAN_SECONDS * rate / hop)))
    sensitivity = min(max(float(sensitivity), 0.0), 1.0)
    threshold = (_moving_median(flux, reach) + _THRESHOLD_OFFSET
                 + _SENSITIVITY_RANGE * (1.0 - sensitivity))

    before = np.concatenate(([0.0], flux[:-1]))
    after = np.concatenate((flux[1:], [-np.inf]))
    candidates = np.flatnonzero((flux > before) & (flux >= after) & (flux > threshold))

    # The log spectrum jumps as soon as an attack enters the rising side of
    # the window, about a hop before the frame's centre reaches it.
    gap = _MIN_GAP_SECONDS * rate
    positions = []
    for k in candidates:
        position = begin + (k + 1) * hop
        if position >= end:
            break
        if not positions or position - positions[-1] >= gap:
            positions.append(position)
    return (np.asarray(positions, dtype=np.float64) - start) / rate
