# The sanitizers' options for the test runs, sourced by scripts/test and tests/reliability/under_load
# with $root set to the source tree.
#
# LeakSanitizer misreads the dynamic TLS of the libraries that SDL loads for a window, and its
# tracer then crashes (depending only on the program's path length); stacks, globals and static
# TLS are still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# ThreadSanitizer's default second of sleep at exit would count against the test of how soon a
# stop ends the program. It checks our code only: the suppressions leave out the pthread calls of
# Mesa's driver, whose threads wait on futexes it cannot see.
export TSAN_OPTIONS="atexit_sleep_ms=0:halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"
