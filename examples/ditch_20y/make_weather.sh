#!/usr/bin/env bash
# Writes the daily weather file of a synthetic station (by default Ditch20y,
# Ditch20y.met, 31-Dec-1979 to 01-Jan-2000): a seasonal cycle for a lowland
# station at 52 degrees north with day-to-day weather from a fixed
# pseudo-random sequence, so that every run of the script writes the same
# file. Usage: make_weather.sh [output file [station [last year]]]
set -euo pipefail
station=${2:-Ditch20y}
last=${3:-2000}
out=${1:-"$(dirname "$0")/$station.met"}

awk -v out="$out" -v station="$station" -v last="$last" '
function rnd() {            # Park-Miller generator, exact in doubles
  seed = (48271 * seed) % 2147483647
  return seed / 2147483647
}
function gauss(  u1, u2) {  # standard normal by Box-Muller
  u1 = rnd(); if (u1 < 1e-12) u1 = 1e-12
  u2 = rnd()
  return sqrt(-2 * log(u1)) * cos(2 * pi * u2)
}
function clamp(x, lo, hi) { return x < lo ? lo : (x > hi ? hi : x) }
function leap(y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 }
BEGIN {
  pi = atan2(0, -1)
  seed = 20240611
  split("31 28 31 30 31 30 31 31 30 31 30 31", mdays, " ")
  print "* Daily weather of the synthetic station " station " (52 N, lowland), 31-Dec-1979 to 01-Jan-" last > out
  print "* Station Year Month Day Rad(kJ.m-2.d-1) TemAir(C) HumAir(-) CldCov(-) Wind(m.s-1) PreAir(kPa) Prc(mm) Evp(mm)" > out
  y = 1979; m = 12; d = 31; doy = 365
  tAno = 0; cAno = 0
  while (1) {
    # Seasonal means: temperature peaks in late July, radiation at the
    # summer solstice; persistent anomalies for temperature and clouds.
    sT = sin(2 * pi * (doy - 115) / 365.25)
    sR = sin(2 * pi * (doy - 81) / 365.25)
    tAno = 0.75 * tAno + 1.6 * gauss()
    cAno = 0.5 * cAno + 0.14 * gauss()
    tem = 9.8 + 7.6 * sT + tAno
    cld = clamp(0.60 - 0.10 * sR + cAno, 0.05, 1.0)
    radClr = 16000 + 11500 * sR                   # clear-sky day, kJ.m-2.d-1
    rad = radClr * (1.0 - 0.65 * cld)
    hum = clamp(0.82 - 0.07 * sT + 0.18 * (cld - 0.60) + 0.03 * gauss(), 0.40, 1.0)
    wnd = clamp(3.8 - 0.7 * sT + 1.2 * gauss(), 0.5, 14.0)
    pre = 101.3 + 0.8 * gauss()                  # air pressure, kPa
    prc = 0.0
    if (rnd() < 0.15 + 0.55 * cld) prc = -4.4 * log(1.0 - rnd() * 0.999)
    evp = 0.65 * rad / 1000 * clamp(0.45 + 0.018 * tem, 0.1, 1.0) / 2.45
    printf "%s %4d %2d %2d %8.1f %6.1f %4.2f %4.2f %4.1f %5.1f %5.1f %5.2f\n", \
           station, y, m, d, rad, tem, hum, cld, wnd, pre, prc, evp > out
    if (y == last + 0) break
    d++; doy++
    n = mdays[m] + (m == 2 && leap(y) ? 1 : 0)
    if (d > n) { d = 1; m++ }
    if (m > 12) { m = 1; y++; doy = 1 }
  }
}'
