// The main of the benchmark binaries that have no main of their own.
#include "bench/support/BenchMain.h"

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
