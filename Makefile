# Front door. The real build is CMake with presets; these targets only string
# the presets together.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build build-win32 web run test test-native test-win32 test-web test-asan test-fuzz lint setup setup-test setup-web setup-win32 setup-package setup-dist clean install package test-package dist test-dist test-reproducible

all: build

setup:
	@scripts/setup.sh run

setup-test:
	@scripts/setup.sh test

setup-web:
	@scripts/setup.sh web

setup-win32:
	@scripts/setup.sh win32

setup-package:
	@scripts/setup.sh package

setup-dist:
	@scripts/setup.sh dist

# Quietly, as run is: the build's own output goes to build/build.log, and
# its last lines are shown only when it fails.
build: setup
	@mkdir -p build
	@echo "build: building everything in build/ (log: build/build.log)" >&2
	@if ! { cmake --preset default && cmake --build --preset default -j $(JOBS); } \
	    >build/build.log 2>&1; then \
	  tail -n 40 build/build.log >&2; \
	  echo "build: the build failed; the whole log is in build/build.log" >&2; \
	  exit 1; \
	fi

# Builds only flyover and its module (not the tests and benchmarks), quietly:
# the build's own output goes to build/run-build.log, shown if it fails.
run: setup
	@JOBS=$(JOBS) scripts/run.sh

# Quick loop: the native release tests alone (the checks of the Windows
# module, labelled win32, are left to test-win32).
test-native: build
	ctest --preset default -LE win32 -j $(JOBS)

# The module cross-built for 32-bit Windows, with its test programs.
build-win32: setup-win32
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

# The Windows build's tests under wine, then the native build's checks of the
# DLL and of flyover.exe: their export and import tables, and their frames
# and flight states against the native module's and the native flyover's,
# with the Windows programs under wine too. A test that fails is run once
# more: wine's server has been seen to fault once while many programs start
# at once.
test-win32: setup-test build-win32 build
	ctest --preset win32 -j $(JOBS) --repeat until-pass:2
	ctest --preset default -L win32 -j $(JOBS) --repeat until-pass:2

# The page in build-web/: the module compiled to WebAssembly with emscripten.
web: setup-web
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS)

# The page in headless Chromium: its frames against the native flyover's,
# its flight-script reader against flyover's, and its keys, mouse and picture.
test-web: setup-test web build
	/usr/bin/python3 tests/web/check_page.py build-web build/bin/flyover tests/flights

# Installs the release build under PREFIX (GNUInstallDirs paths; the tree is
# relocatable). DESTDIR, when set, is put before it.
PREFIX ?= /usr/local
install: build
	cmake --install build --prefix $(PREFIX)

# build/libterrainview1_VERSION_ARCH.deb, build/libterrainview-dev_... and
# build/flyover_..., by CPack (cmake/debian_packages.cmake; dpkg-shlibdeps
# from dpkg-dev for their dependencies). The archives' members take their
# modes from the files CPack writes, so it runs under the umask that Debian's
# own tools set (dpkg-buildpackage does), and their times from
# SOURCE_DATE_EPOCH: the last commit's unless set
# (cmake/source_date_epoch.cmake; the build's CPack settings say the same).
# Packages of an earlier run or an older layout are removed first, so that
# build/*.deb are this run's.
package: setup-package build
	rm -f build/*.deb
	umask 022 && SOURCE_DATE_EPOCH=$$(cmake -P cmake/source_date_epoch.cmake) \
	  cmake --build --preset default --target package -j $(JOBS)

# The packages checked as Debian wants them (lintian among others), unpacked
# together into one scratch root (build/package-test/root) and the example
# hosts built against it, through pkg-config and through find_package; and
# an install with --prefix, moved, still working (tests/package/).
test-package: setup-package package
	version=$$(build/bin/flyover --version | head -n 1 | cut -d' ' -f2) && \
	cmake -DPACKAGE_DIR=$(CURDIR)/build \
	      -DVERSION=$${version} -DEXAMPLES=$(CURDIR)/examples \
	      -DWORK_DIR=$(CURDIR)/build/package-test -DBUILD_DIR=$(CURDIR)/build \
	      -P tests/package/check_package.cmake

# The release files in dist/ (scripts/dist.sh): the source as `git archive`
# of HEAD, the Debian packages, the page, the Windows programs as a zip, and
# SHA256SUMS.
dist: setup-dist package web build-win32
	scripts/dist.sh

# dist/ as made: its checksums, and what each archive holds.
test-dist: dist
	tests/dist/check_dist.sh dist

# Two clean clones of HEAD in different folders, built at different times,
# with different time zones and umasks, give the same bytes.
test-reproducible: setup-dist
	JOBS=$(JOBS) tests/reproducible/check_reproducible.sh

test-asan: setup-test
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

lint: build
	JOBS=$(JOBS) scripts/lint.sh

# Bounded fuzzing of every libFuzzer target (clang); longer runs: docs/fuzzing.md.
FUZZ_SECONDS ?= 45
test-fuzz: setup-test
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	scripts/fuzz.sh $(FUZZ_SECONDS)

test: setup-test
	$(MAKE) test-native
	$(MAKE) test-package
	$(MAKE) lint
	$(MAKE) test-win32
	$(MAKE) test-web
	$(MAKE) test-dist
	$(MAKE) test-reproducible
	$(MAKE) test-asan
	$(MAKE) test-fuzz

clean:
	rm -rf build build-debug build-asan build-fuzz build-win32 build-web dist
