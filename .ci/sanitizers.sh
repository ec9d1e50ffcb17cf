#!/usr/bin/env bash
# The whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# then under ThreadSanitizer (presets asan and tsan).  Any report fails the
# run: the presets build with -fno-sanitize-recover=all.
set -euo pipefail
# shellcheck source=.ci/lib.sh
. "$(dirname "$0")/lib.sh"
cd "$CI_ROOT"

# The gcc runtimes; usually already there with g++.
ci_install libasan8 libubsan1 libtsan2

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

cmake --workflow --preset asan

# gcc 12's ThreadSanitizer cannot place its shadow memory when the kernel
# randomises mmap with more than 28 bits (vm.mmap_rnd_bits = 32 on recent
# kernels) and aborts with "unexpected memory mapping".  Running the
# workflow without address randomisation avoids that; it changes nothing
# else about the tests.
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    norandom=(setarch "$(uname -m)" -R)
fi
"${norandom[@]}" cmake --workflow --preset tsan

# clang's ThreadSanitizer too: its no_sanitize("thread") still instruments a
# function's entry and exit, which crashed the ifunc resolvers while the
# loader relocated the library (platform/attributes.h).  The whole suite
# under it loads both libraries and runs them.
if command -v clang++ >/dev/null; then
    ci_install libclang-rt-14-dev
    "${norandom[@]}" cmake --workflow --preset tsan-clang
fi
