# SPDX-License-Identifier: MIT
# Draws the from-0 latency table that hash_bench --turns_report writes with
# --start0_data (medians over the processes): time per call against key
# length, one line a form. The data's first line names the columns, the
# key length and then the forms, __hash_more's first, drawn the boldest.
# Usage: gnuplot -e "data='FILE'; out='PNG'" bench/start0_latency.gp
set terminal pngcairo size 800,500 noenhanced font ",11"
set output out
set title "Short keys from start 0: latency per call (lower is better)"
set xlabel "key length (bytes)"
set ylabel "ns per call"
set key top left
set grid
set xtics (1, 2, 3, 4, 5, 6, 8, 12, 16, 24)
set yrange [0:*]
plot for [i=2:*] data using 1:i with linespoints lw (i == 2 ? 2 : 1) pt (i + 3) title columnheader(i)
