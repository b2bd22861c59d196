#!/usr/bin/env bash
# Writes the daily weather file of the synthetic station Ditch33y
# (Ditch33y.met) for 31-Dec-1979 to 01-Jan-2013, with the generator of the
# 20-year example. Usage: make_weather.sh [output file]
set -euo pipefail
here=$(dirname "$0")
exec "$here/../ditch_20y/make_weather.sh" "${1:-$here/Ditch33y.met}" Ditch33y 2013
