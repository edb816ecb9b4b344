#!/usr/bin/env python3
"""Answers the calendar tests' questions from PyEphem, one line per request line on stdin.

  eq Y               -> the March equinox of Y as milliseconds since 1970 (UTC)
  tset Y M D         -> Tehran's sunset on that UTC date as minutes after 00:00 UTC
  rise LAT LON S     -> the rising nearest after S - 6 h (S in seconds since 1970), or none
  set LAT LON S      -> the same for the setting
  day LAT LON Y M D  -> none, noRise or noSet for the UTC day
  evening LAT LON S  -> the first rising after S (a civil midnight, seconds since 1970) and the
                        setting after it, "RISE SET" in seconds, or none

The sun's centre counts, 50 arc minutes below the horizon, without refraction: a zenith of 90.833°.
"""
import sys

import ephem

EPOCH = ephem.Date('1970/1/1')


def observer(lat, lon, when):
    o = ephem.Observer()
    o.lat = str(lat)
    o.lon = str(lon)
    o.elevation = 0
    o.pressure = 0
    o.horizon = '-0:50'
    o.date = when
    return o


def from_secs(s):
    return ephem.Date(EPOCH + s / 86400.0)


def to_secs(d):
    return (d - EPOCH) * 86400.0


def answer(words):
    cmd = words[0]
    if cmd == 'eq':
        e = ephem.next_vernal_equinox(ephem.Date('%d/1/1' % int(words[1])))
        return '%.0f' % (to_secs(e) * 1000.0)
    if cmd == 'tset':
        y, m, d = (int(w) for w in words[1:4])
        o = observer(35.6892, 51.389, ephem.Date('%d/%d/%d' % (y, m, d)))
        s = o.next_setting(ephem.Sun(), use_center=True)
        return '%.4f' % ((s - ephem.Date('%d/%d/%d' % (y, m, d))) * 1440.0)
    if cmd in ('rise', 'set'):
        lat, lon, s = float(words[1]), float(words[2]), float(words[3])
        o = observer(lat, lon, from_secs(s - 6 * 3600))
        try:
            f = o.next_rising if cmd == 'rise' else o.next_setting
            return '%.0f' % to_secs(f(ephem.Sun(), use_center=True))
        except (ephem.AlwaysUpError, ephem.NeverUpError):
            return 'none'
    if cmd == 'evening':
        lat, lon, s = float(words[1]), float(words[2]), float(words[3])
        o = observer(lat, lon, from_secs(s))
        try:
            r = o.next_rising(ephem.Sun(), use_center=True)
            o.date = r
            t = o.next_setting(ephem.Sun(), use_center=True)
        except (ephem.AlwaysUpError, ephem.NeverUpError):
            return 'none'
        return '%.3f %.3f' % (to_secs(r), to_secs(t))
    if cmd == 'day':
        lat, lon = float(words[1]), float(words[2])
        y, m, d = (int(w) for w in words[3:6])
        start = ephem.Date('%d/%d/%d' % (y, m, d))
        o = observer(lat, lon, start)
        sun = ephem.Sun()
        try:
            r = o.next_rising(sun, use_center=True)
            s = o.next_setting(sun, use_center=True)
        except ephem.AlwaysUpError:
            return 'noSet'
        except ephem.NeverUpError:
            return 'noRise'
        # A crossing found only on a later day leaves this one without it.
        if r - start >= 1 or s - start >= 1:
            o.date = start + 0.5
            sun.compute(o)
            return 'noSet' if sun.alt > 0 else 'noRise'
        return 'none'
    return 'error unknown request'


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            print(answer(words))
        except Exception as e:  # one bad request must not hide the others' answers
            print('error', type(e).__name__, e)
    sys.stdout.flush()


if __name__ == '__main__':
    main()
