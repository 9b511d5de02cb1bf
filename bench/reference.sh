#!/bin/sh
# The same job as one sundial run, done with the shell's own tools, as the
# yardstick for bench/run_bench.sh. Run it in the working directory that
# holds SUNDIAL.CFG and the template; DOS_DRIVE_C names the host directory
# that stands for drive C.
set -eu
display=${DOS_DRIVE_C:?DOS_DRIVE_C must name the host directory of drive C}/norvel/display
cr=$(printf '\r')

# The eleven values, one per line, each without its carriage return and
# without enclosing double quotes.
n=0
while [ "$n" -lt 11 ] && IFS= read -r line; do
  n=$((n + 1))
  line=${line%"$cr"}
  case $line in \"*\") line=${line#\"}; line=${line%\"} ;; esac
  eval "value_$n=\$line"
done <SUNDIAL.CFG

colour_code() {
  case $1 in
    [0-9]|1[0-5]) printf '@X0%X' "$1" ;;
  esac
}
text_code=$(colour_code "$value_8")
accent_code=$(colour_code "$value_9")

hour=$(date +%H)
hour=${hour#0}
if [ "$hour" -ge 4 ] && [ "$hour" -lt 12 ]; then greeting=$value_4
elif [ "$hour" -ge 12 ] && [ "$hour" -lt 17 ]; then greeting=$value_5
elif [ "$hour" -ge 17 ] && [ "$hour" -lt 22 ]; then greeting=$value_6
else greeting=$value_7
fi

screen=$value_10
template=$value_11
rm -f "$display/$screen"
cp "$template" "$screen"
mv "$screen" "$display/"
printf '%s%s, %s@FIRST@%s ,you are caller number%s @SYSTEMCALLS@\r\n \r\n@PAUSE@\r\n' \
  "$text_code" "$greeting" "$accent_code" "$text_code" "$accent_code" >>"$display/$screen"
