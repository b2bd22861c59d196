#!/usr/bin/env bash
# Writes the model chain's deployment data under data/PRZM and data/DRESKA:
# per surface-water scenario and crop the runoff model's run and input
# templates and the PRZM postprocessor's input, per pond scenario the fate
# model's input template and weather file, and per scenario and crop weather
# the encrypted weather archive (made with the weather_archive tool of the
# build and the key data/PRZM/Meteo/weather.key). The weather is synthetic
# and deterministic: every run of the script writes the same texts.
# Usage: data/make_chain_data.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")"
build=${1:-../build}
tool="$build/weather_archive"
[ -x "$tool" ] || { echo "make_chain_data.sh: build the target weather_archive first ($tool)" >&2; exit 1; }

# Crops of the shipped database: PRZM crop name, abbreviation, cycle, PRZM
# weather file name and the surface-water scenarios (sw_scenario_scope).
crops=(
  "POTATOES pot 1 _pot.met 191,373,217"
  "MAIZE mze 1 _mze.met 191,373"
  "VEGETABLES veg 2 _veg.met 191,217"
  "APPLES app 0 _app.met 373"
)

# Scenario climate: mean temperature (C), its seasonal amplitude, wet-day
# rain depth (mm), seed.
declare -A climate=(
  [191]="6.5 8.0 5.2 191001"
  [373]="12.5 8.5 6.0 373001"
  [217]="7.0 8.0 5.5 217001"
)
declare -A soil=(
  [191]="highland stream catchment, silt loam|80|1.30|0.32|14."
  [373]="lowland pond catchment, loam|76|1.40|0.30|10."
  [217]="highland pond catchment, sandy loam|72|1.45|0.25|8."
)

key=PRZM/Meteo/weather.key
chmod 600 "$key"

# Daily weather, 31-Dec-1902 to 01-Jan-1936, in the fate model's record form.
weather() {  # station seed tmean tamp rain out
  awk -v st="$1" -v seed="$2" -v tmean="$3" -v tamp="$4" -v rain="$5" -v out="$6" '
  function rnd() { seed = (48271 * seed) % 2147483647; return seed / 2147483647 }
  function gauss(  u1, u2) { u1 = rnd(); if (u1 < 1e-12) u1 = 1e-12; u2 = rnd(); return sqrt(-2 * log(u1)) * cos(2 * pi * u2) }
  function clamp(x, lo, hi) { return x < lo ? lo : (x > hi ? hi : x) }
  function leap(y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 }
  BEGIN {
    pi = atan2(0, -1)
    split("31 28 31 30 31 30 31 31 30 31 30 31", mdays, " ")
    print "* Daily weather of the synthetic station " st ", 31-Dec-1902 to 01-Jan-1936" > out
    print "* Station Year Month Day Rad(kJ.m-2.d-1) TemAir(C) HumAir(-) CldCov(-) Wind(m.s-1) PreAir(kPa) Prc(mm) Evp(mm)" > out
    y = 1902; m = 12; d = 31; doy = 365; tAno = 0; cAno = 0
    while (1) {
      sT = sin(2 * pi * (doy - 115) / 365.25); sR = sin(2 * pi * (doy - 81) / 365.25)
      tAno = 0.75 * tAno + 1.6 * gauss(); cAno = 0.5 * cAno + 0.14 * gauss()
      tem = tmean + tamp * sT + tAno
      cld = clamp(0.60 - 0.10 * sR + cAno, 0.05, 1.0)
      rad = (16000 + 11500 * sR) * (1.0 - 0.65 * cld)
      hum = clamp(0.80 - 0.07 * sT + 0.18 * (cld - 0.60) + 0.03 * gauss(), 0.40, 1.0)
      wnd = clamp(3.2 - 0.6 * sT + 1.0 * gauss(), 0.5, 14.0)
      pre = 101.3 + 0.8 * gauss()
      prc = 0.0
      if (rnd() < 0.12 + 0.50 * cld) prc = -rain * log(1.0 - rnd() * 0.999)
      evp = 0.65 * rad / 1000 * clamp(0.45 + 0.018 * tem, 0.1, 1.0) / 2.45
      printf "%s %4d %2d %2d %8.1f %6.1f %4.2f %4.2f %4.1f %5.1f %5.1f %5.2f\n", st, y, m, d, rad, tem, hum, cld, wnd, pre, prc, evp > out
      if (y == 1936) break
      d++; doy++
      n = mdays[m] + (m == 2 && leap(y) ? 1 : 0)
      if (d > n) { d = 1; m++ }
      if (m > 12) { m = 1; y++; doy = 1 }
    }
  }'
}

rm -rf PRZM/[0-9]* DRESKA
mkdir -p PRZM/Meteo DRESKA
rm -f PRZM/Meteo/*.crypt
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for entry in "${crops[@]}"; do
  read -r name abbr cycle meteo scenarios <<<"$entry"
  upper=${abbr^^}
  cyc=$([ "$cycle" = 0 ] && echo "" || echo "$cycle")
  for n in ${scenarios//,/ }; do
    read -r tmean tamp rain seed <<<"${climate[$n]}"
    IFS='|' read -r soiltext cn rho theta ers <<<"${soil[$n]}"
    work="PRZM/$n/$name${cyc:+/$cyc}"
    stem="$n-$upper-$cyc"
    mkdir -p "$work"
    cat > "$work/$stem.RUN.TMPLT" <<EOF
* Run file of the runoff model: scenario $n, crop $name
* The weather file, the input file and the daily time series, by full path.
METEOROLOGY   [PATH_METEO][FILE_METEO]
PRZM INPUT    [WORK_DIR]$stem.INP
TIME SERIES   [WORK_DIR]$stem.ZTS
EOF
    cat > "$work/$stem.INP.TMPLT" <<EOF
*** Input file of the runoff model: scenario $n, crop $name
Crop: $name
Soil Series: $n $soiltext
* Surface layer of the field; each value is the last word of its line.
* curve number (-), bulk density (kg/L), water content (m3/m3),
* mixing depth (m), runoff extraction (-: the share of the mixing layer's
* dissolved residue that runoff water takes up), erosion factor (kg/ha per
* mm^1.2 of runoff), first-order degradation rate in soil (1/d)
CURVE NUMBER          $cn
BULK DENSITY          $rho
WATER CONTENT         $theta
MIXING DEPTH          0.02
RUNOFF EXTRACTION     0.10
EROSION FACTOR        $ers
DEGRADATION RATE      [DRATE]
HENRY CONSTANT        [HENRY]
FREUNDLICH EXPONENT   [FREUNDLICH]
* Horizons: number, thickness (cm), organic carbon (%), sorption coefficient (L/kg)
HORIZON 1  10.0[OC]1.450
HORIZON 2  20.0[OC]0.870
HORIZON 3  60.0[OC]0.290
Chemical Input Data:
[NAPS] applications (day month year, application rate in kg/ha in columns 19-24)
[SUBST]
[DATE-DOSE]
END OF APPLICATIONS
EOF
    rank=$([ "$n" = 191 ] && echo Yes || echo No)
    cat > "$work/postproc.inp" <<EOF
* Input of the PRZM postprocessor: scenario $n, crop $name
* IOMode_StdOut
01-Jan-1903           TimStart
31-Dec-1935           TimEnd
$stem                 RunPRZM
2.                    PrecRepInt       (mm.h-1)
g12.5                 RealFormat
DaysFromSta           DateFormat
* Stream below the treated catchment (summary file of scenario 191)
$rank                  RankConc
360.                  QBasWatCrsInp    (m3.h-1)
100.                  AreaUpsWatCrsInp (ha)
0.2                   RatAreaUpsApp    (-)
0.1                   FacInfConRnf     (-)
95.45                 PrcDriWat        (-)
83.33                 PrcAquEco        (-)
EOF
    met="$scratch/$n$meteo"
    weather "$n${meteo%.*}" "$seed" "$tmean" "$tamp" "$rain" "$met"
    "$tool" "PRZM/Meteo/$n${meteo%.*}.crypt" "$key" "$met"
  done
done

for n in 373 217; do
  read -r tmean tamp rain seed <<<"${climate[$n]}"
  mkdir -p "DRESKA/$n"
  weather "Pond$n" "$((seed + 7))" "$tmean" "$tamp" "$rain" "DRESKA/$n/Pond$n.met"
  sed -e "s/@N@/$n/g" pond.drq.in > "DRESKA/$n/$n.drq.tmplt"
done
