# The environment the fuzz targets run in, for scripts/fuzz.sh and bench/fuzz_rates.sh: sourced
# from the checkout's top folder, after which fuzz_env BUILD_DIR names that build's fuzz show.
# Depends on: fuzz/lsan.supp.
export SDL_AUDIODRIVER=dummy DEMO_HEADLESS=1
# The rasterizer draws on the calling thread: the shows' frames are tiny, so worker threads only
# cost hand-overs, and memory they free at their own pace unbalances an input's allocations, which
# makes the leak check run the input again.
export LP_NUM_THREADS=0
# Leaks are findings too: an input whose run leaves memory behind fails (the GL driver's own
# process-long allocations are suppressed by fuzz/lsan.supp). Freed memory waits in a quarantine
# of 64 MiB before it is handed out again (the default is 256): a use after free within an input,
# or within the last few inputs, is still caught, while the rasterizer's many short-lived blocks
# come from memory already in use instead of fresh pages (a show input costs about 0.85x the CPU
# time, and the process half the memory).
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1

fuzz_env() { export DEMO_FUZZ_SHOW=$1/fuzz/show; }
