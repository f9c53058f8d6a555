#pragma once

// The namespace of a benchmark file's own names, `namespace ZAN_BENCH_FILE {`:
// anonymous in a program of its own, and named after the file where the check
// build merges the files into one unit (CMake defines it then), so that the
// names of two files do not meet.
#ifndef ZAN_BENCH_FILE
#define ZAN_BENCH_FILE
#endif
