# Dide's two commands:
#   make run    build the Linux program and start it (under Xvfb when there is no display)
#   make test   install what is missing, build both platforms, run every suite
#   make check  the unit and gui suites only, in seconds: for everyday work
# and the others: build, asan, win32, bench, fuzz, dist, install, format, report, clean.

SHELL := /bin/bash
JOBS ?= $(shell nproc)
CTEST := ctest --output-on-failure -j $(JOBS)

.PHONY: all deps deps-linux build asan win32 test test-linux test-asan test-windows test-fuzz \
        test-format test-dist test-journal-kills check run bench bench-e2e bench-wine fuzz dist \
        install format report clean

all: build

deps:
	tools/install-deps all

deps-linux:
	tools/install-deps linux

# The Linux program: build/linux/app/dide
build: deps-linux
	cmake --preset linux
	cmake --build --preset linux -j $(JOBS)

asan: deps-linux
	cmake --preset linux-asan
	cmake --build --preset linux-asan -j $(JOBS)

# The Windows programs: build/win32/app/dide.exe (i686) and build/win64/app/dide.exe
win32: deps
	cmake --preset win32
	cmake --build --preset win32 -j $(JOBS)
	cmake --preset win64
	cmake --build --preset win64 -j $(JOBS)

# Every suite runs even when an earlier one fails; the command fails if any did.
# Each one's output is kept in build/logs/, and the run ends with a summary.
test: deps
	JOBS=$(JOBS) tools/run-suites test-format test-linux test-asan test-windows test-dist test-fuzz
	@echo "make test: every suite passed"

check: build
	cd build/linux && $(CTEST) -L 'unit|gui'

# Every tracked C++ file as clang-format (.clang-format) would write it.
test-format: deps-linux
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
	@echo "test-format: every C++ file is formatted"

test-linux: build
	cd build/linux && $(CTEST)

test-asan: asan
	cd build/linux-asan && $(CTEST) -LE 'e2e|bench'

test-windows: win32
	tools/test-windows

# The Windows build's journal killed the full 200 times per build (make test
# runs 40, as each run starts dide.exe twice under Wine).
test-journal-kills: win32
	DIDE_JOURNAL_KILL_RUNS=200 tools/test-windows -R JournalKill

# Each fuzz target on its seed corpus plus a short bounded run.
test-fuzz:
	tools/run-fuzz --short

run: build
	tools/run-linux

bench: build
	build/linux/bench/codecs --benchmark_out=build/bench-codecs.json \
	  --benchmark_out_format=json --benchmark_repetitions=3

# Dide against FeatherPad, Geany, KWrite, Kate, SciTE and l3afpad (installed by the script itself);
# then `tools/perf-report` writes the README's benchmark section.
bench-e2e: build
	bench/e2e/run

# The Windows build against Wine's own notepad, both under Wine; it builds
# dide.exe and its probe itself, and tools/perf-report adds its table.
bench-wine:
	bench/e2e-wine/run

fuzz:
	tools/run-fuzz --long

# The Windows zips for users: build/dist/dide-VERSION-win32.zip and -win64.zip.
dist: win32
	tools/make-dist

test-dist: dist
	tools/test-dist

# For the current user under ~/.local: the program keeps its two files beside
# its executable, so it must live where the user may write. The program alone,
# a release build, installed stripped; PREFIX and INSTALL_BUILD (its build
# folder) may be given.
PREFIX ?= $(HOME)/.local
INSTALL_BUILD ?= build/linux-release
install: deps-linux
	cmake --preset linux-release -B $(INSTALL_BUILD)
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target dide
	cmake --install $(INSTALL_BUILD) --prefix $(PREFIX) --strip

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The suites write their figures under build/ only; this puts the latest ones
# into README.md's Reliability section (the Benchmarks section: tools/perf-report).
report:
	tools/reliability-report --readme

clean:
	rm -rf build
