#!/bin/sh
# Builds a Makefile consumer in a scratch copy with make's built-in rules and
# runs it.  CC, CXX, CFLAGS, CXXFLAGS and LDFLAGS come from the environment
# (the outer build's compilers); pkg-config finds planefit through
# PKG_CONFIG_PATH or the system.
#   build_make_consumer.sh <project dir> <scratch dir> <program>
set -eu
source_dir=$1 work=$2 program=$3
rm -rf "$work"
mkdir -p "$work"
cp "$source_dir"/* "$work"/
cd "$work"
make "$program"
"./$program"
