# SPDX-License-Identifier: MIT
# Draws the from-0 latency table that hash_bench --turns_report writes with
# --start0_data (medians over the processes):
# time per call against key length, one line per form.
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
plot data using 1:2 with linespoints lw 2 pt 7 title "cur_hash", \
     data using 1:3 with linespoints lw 1 pt 3 title "pairs (two bytes a round)", \
     data using 1:4 with linespoints lw 1 pt 9 title "bytewise (one byte a round)", \
     data using 1:5 with linespoints lw 1 pt 4 title "literal", \
     data using 1:6 with linespoints lw 1 pt 6 title "loader", \
     data using 1:7 with linespoints lw 1 pt 8 title "serial start", \
     data using 1:8 with linespoints lw 2 pt 5 title "peer (loaders' names form)"
