# kelvoma: the two commands that matter are `make demo` and `make test`.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
# Seconds each fuzz target runs: FUZZ_SECONDS for `make fuzz`, FUZZ_SMOKE_SECONDS in `make test`.
FUZZ_SECONDS       ?= 60
FUZZ_SMOKE_SECONDS ?= 3
PREFIX     ?= /usr/local
DESTDIR    ?=

# Debian packages the build needs (`make demo` installs them when missing), and
# those the build and the test suite need.
BUILD_PACKAGES = cmake g++ make libncurses-dev
TEST_PACKAGES = cmake g++ make pkg-config googletest libgtest-dev libgmock-dev \
                libvterm-dev faketime libfaketime clang libclang-rt-14-dev groff-base acl \
                libncurses-dev cups cups-client
# The Windows build: the mingw-w64 cross compiler (its posix thread model)
# and wine64 to run what it builds; GoogleTest's sources come with googletest.
WINDOWS_PACKAGES = g++-mingw-w64-x86-64-posix wine64 googletest
TEST_PACKAGES += $(WINDOWS_PACKAGES)
BENCH_PACKAGES = hyperfine libbenchmark-dev time
# dpkg-shlibdeps (dpkg-dev) and file find the package's dependencies.
PACKAGE_PACKAGES = dpkg-dev file

.PHONY: all build demo test unit asan deps build-deps bench-deps bench fuzz install package clean format \
        windows windows-deps windows-test

all: build

# Configuring again each time is cheap and mends a build tree whose first
# configure failed half-way.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKELVOMA_WINDOWS_BUILD=$(abspath $(WINDOWS_BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# Cross-builds $(WINDOWS_BUILD)/kelvoma.exe (statically linked, for 64-bit
# Windows) and the Windows unit tests with mingw-w64.
windows: windows-deps
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-deps:
	@./.ci/install-packages cmake make $(WINDOWS_PACKAGES)

# The Windows unit tests under wine64, in a wine prefix of $(WINDOWS_BUILD).
windows-test: windows
	./tests/run-suite.sh $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

# Runs kelvoma on the bundled example: a copy of examples/ in a scratch
# directory, so that the example itself stays as it is. On a fresh machine it
# first installs what the build needs (as root, through apt-get).
demo: build-deps
	@$(MAKE) --no-print-directory build
	@rm -rf $(BUILD)/demo && cp -r examples $(BUILD)/demo
	@cd $(BUILD)/demo && ../kelvoma; status=$$?; \
	  echo; echo "kelvoma ended with status $$status; $(BUILD)/demo/SCREEN.DAT now holds:"; \
	  cat SCREEN.DAT

# Installs what is missing (as root, through apt-get), then builds and runs the
# suite, then runs it once more under AddressSanitizer and UBSan.
# The wine tests of $(BUILD) run the kelvoma.exe of $(WINDOWS_BUILD), which is
# built first; the Windows unit tests then run under wine. Each tree's tests
# make their scratch directories in its tmp/ (tests/run-suite.sh), and at the
# end no process of the suite may still run there.
test: deps windows build
	./tests/run-suite.sh $(BUILD) --output-on-failure -j $(JOBS)
	./tests/run-suite.sh $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS)
	$(MAKE) asan
	./tests/leftover-processes $(BUILD) $(WINDOWS_BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

# The wine tests check the Windows build, which the sanitizers do not reach.
asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKELVOMA_SANITIZE=ON -DKELVOMA_WINE_TESTS=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	./tests/run-suite.sh $(ASAN_BUILD) --output-on-failure -j $(JOBS)

deps:
	@./.ci/install-packages $(TEST_PACKAGES)

build-deps:
	@./.ci/install-packages $(BUILD_PACKAGES)

# Every libFuzzer target (clang, with AddressSanitizer and UBSan), each run
# for FUZZ_SECONDS (tests/fuzz/README.md says what each one checks).
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DKELVOMA_FUZZ=ON -DKELVOMA_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench-deps:
	@./.ci/install-packages $(BENCH_PACKAGES)

bench: deps bench-deps
	cmake -S . -B $(BUILD) -DKELVOMA_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	./bench/run.sh $(BUILD)

# Installs kelvoma, kelvoma-command beside it, the manual pages and the example
# list under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --component kelvoma

# Builds the Debian package $(BUILD)/kelvoma_<version>_<arch>.deb; check it with
# lintian $(BUILD)/kelvoma_*.deb
package: build
	@./.ci/install-packages $(PACKAGE_PACKAGES)
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WINDOWS_BUILD)
