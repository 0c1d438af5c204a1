# kelvoma: the two commands that matter are `make demo` and `make test`.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_BUILD ?= build-fuzz
MUTANTS_BUILD ?= build-mutants
# The slips `make mutants` plants (tests/mutants/slips.txt says how to write one).
MUTANTS ?= tests/mutants/slips.txt
WINDOWS_BUILD ?= build-windows
BENCH_BUILD ?= build-bench
COVERAGE_BUILD ?= build-coverage
PORTABLE_BUILD ?= build-portable
PORTABLE_CLANG_BUILD ?= build-portable-clang
# Seconds each fuzz target runs: FUZZ_SECONDS for `make fuzz`, FUZZ_SMOKE_SECONDS in `make test`.
FUZZ_SECONDS       ?= 60
FUZZ_SMOKE_SECONDS ?= 3
# `make fuzz-campaign`: HOURS in all, shared by the nine targets by their need
# (tests/fuzz/run.sh), each run by WORKERS processes.
HOURS   ?= 8
WORKERS ?= 6
# Where `make install` installs: empty for the prefix the build tree was
# configured with (/usr/local unless `make PREFIX=...` set another).
PREFIX     ?=
DESTDIR    ?=

# Debian packages the build needs (`make demo` installs them when missing), and
# those the build and the test suite need.
BUILD_PACKAGES = cmake g++ make
TEST_PACKAGES = cmake g++ make pkg-config googletest libgtest-dev libgmock-dev \
                libvterm-dev faketime libfaketime clang libclang-rt-14-dev groff-base acl \
                cups cups-client python3 bash-completion locales
# The Windows build: the mingw-w64 cross compiler (its posix thread model)
# and wine64 to run what it builds; GoogleTest's sources come with googletest.
WINDOWS_PACKAGES = g++-mingw-w64-x86-64-posix wine64 googletest
TEST_PACKAGES += $(WINDOWS_PACKAGES)
# The portable tree once more with clang and its C++ library, libc++ (with
# GoogleTest built from the sources of googletest for it); binutils' nm and
# objcopy read what the portable programs import.
PORTABLE_PACKAGES = libc++-dev libc++abi-dev binutils
TEST_PACKAGES += $(PORTABLE_PACKAGES)
BENCH_PACKAGES = hyperfine libbenchmark-dev time
COVERAGE_PACKAGES = gcovr
# dpkg-shlibdeps (dpkg-dev) and file find the package's dependencies.
PACKAGE_PACKAGES = dpkg-dev file
# The lint of the Windows sources reads build-windows/'s compile commands, so
# its configure needs the cross compiler and GoogleTest's sources.
LINT_PACKAGES = cmake g++ make clang-tidy clang-format g++-mingw-w64-x86-64-posix googletest

.PHONY: all build demo test unit asan deps build-deps bench-deps bench fuzz fuzz-campaign install package clean format \
        windows windows-deps windows-test lint lint-deps mutants uninstall guarantees coverage \
        portable

all: build

# Each tree is configured by its preset of CMakePresets.json (warnings as
# errors there; a plain `cmake -S . -B dir` release build keeps them warnings).
# Configuring again each time is cheap and mends a build tree whose first
# configure failed half-way.
CONFIGURE_BUILD = cmake --preset build -B $(BUILD) -DKELVOMA_WINDOWS_BUILD=$(abspath $(WINDOWS_BUILD)) \
                  $(if $(PREFIX),-DCMAKE_INSTALL_PREFIX=$(PREFIX))
build:
	$(CONFIGURE_BUILD)
	cmake --build $(BUILD) -j $(JOBS)

# Cross-builds $(WINDOWS_BUILD)/kelvoma.exe (statically linked, for 64-bit
# Windows) and the Windows unit tests with mingw-w64.
windows: windows-deps
	cmake --preset windows -B $(WINDOWS_BUILD)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-deps:
	@./.ci/install-packages cmake make $(WINDOWS_PACKAGES)

# The Windows unit tests under wine64, in a wine prefix of $(WINDOWS_BUILD).
windows-test: windows
	./tests/run-suite.sh $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

# Runs kelvoma on the bundled example: a copy of examples/ in a scratch
# directory, so that the example itself stays as it is. On a fresh machine it
# first installs what the build needs (as root, through apt-get). Only the two
# programs are built, not the test suite.
demo: build-deps
	@$(CONFIGURE_BUILD)
	@cmake --build $(BUILD) -j $(JOBS) --target kelvoma kelvoma-command
	@rm -rf $(BUILD)/demo && cp -r examples $(BUILD)/demo
	@cd $(BUILD)/demo && ../kelvoma; status=$$?; \
	  echo; echo "kelvoma ended with status $$status; $(BUILD)/demo/SCREEN.DAT now holds:"; \
	  cat SCREEN.DAT

# The suite of the tree $(1) as `make test` runs it: the tests without a
# terminal, then those labelled pty inside a pseudo-terminal of their own.
define run_tree_suite
	./tests/run-suite.sh $(1) --output-on-failure -j $(JOBS) -LE '^pty$$'
	python3 tests/in-terminal.py ./tests/run-suite.sh $(1) --output-on-failure -j $(JOBS) \
	  -L '^pty$$'
endef

# Installs what is missing (as root, through apt-get), then builds and runs the
# suite, then the portable trees' suites, then the suite once more under
# AddressSanitizer and UBSan.
# The wine tests of $(BUILD) run the kelvoma.exe of $(WINDOWS_BUILD), which is
# built first; the Windows unit tests then run under wine. Each tree's tests
# make their scratch directories in its tmp/ (tests/run-suite.sh), and at the
# end no process of the suite may still run there. The tests that start the
# programs (label pty) run inside a pseudo-terminal that is their controlling
# terminal, as from a user's shell: the run fails when any of them touched it.
test: deps windows build guarantees
	$(call run_tree_suite,$(BUILD))
	./tests/run-suite.sh $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) portable
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS)
	$(MAKE) asan
	./tests/leftover-processes $(BUILD) $(WINDOWS_BUILD) $(PORTABLE_BUILD) $(PORTABLE_CLANG_BUILD) \
	  $(ASAN_BUILD) $(FUZZ_BUILD)

# The BSDs' and macOS's path, built and tested on Linux: $(PORTABLE_BUILD)
# with the portable POSIX calls only (KELVOMA_PORTABLE), and
# $(PORTABLE_CLANG_BUILD), the same with clang and libc++. Each build fails
# when its kelvoma or kelvoma-command imports a call only Linux has
# (cmake/check_portable_symbols.sh, run once more here on both); then the
# whole suite of each tree runs, without the wine tests, the tests of what
# only Linux guarantees skipped with their reason.
portable: deps
	cmake --preset portable -B $(PORTABLE_BUILD)
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	cmake --preset portable-clang -B $(PORTABLE_CLANG_BUILD)
	cmake --build $(PORTABLE_CLANG_BUILD) -j $(JOBS)
	./cmake/check_portable_symbols.sh $(foreach tree,$(PORTABLE_BUILD) $(PORTABLE_CLANG_BUILD),\
	  $(tree)/kelvoma $(tree)/kelvoma-command)
	$(call run_tree_suite,$(PORTABLE_BUILD))
	$(call run_tree_suite,$(PORTABLE_CLANG_BUILD))

# Every test that README.md's guarantees name exists in $(BUILD)'s suite.
guarantees: build
	./.ci/guarantee-tests $(BUILD)

# The wine tests check the Windows build, which the sanitizers do not reach.
asan: deps
	cmake --preset asan -B $(ASAN_BUILD)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	./tests/run-suite.sh $(ASAN_BUILD) --output-on-failure -j $(JOBS)

deps:
	@./.ci/install-packages $(TEST_PACKAGES)

build-deps:
	@./.ci/install-packages $(BUILD_PACKAGES)

# Every libFuzzer target (clang, with AddressSanitizer and UBSan), each run
# for FUZZ_SECONDS (tests/fuzz/README.md says what each one checks).
fuzz: deps
	cmake --preset fuzz -B $(FUZZ_BUILD)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	./tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# A long campaign: every target in turn for its share of HOURS with WORKERS
# processes (libFuzzer's fork mode), from the corpus the last campaign left in
# $(FUZZ_BUILD)/fuzz-campaign/<target>/, which grows; failing inputs are kept
# there as <target>-crash-* (tests/fuzz/README.md).
fuzz-campaign: deps
	cmake --preset fuzz -B $(FUZZ_BUILD)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	FUZZ_WORK=$(FUZZ_BUILD)/fuzz-campaign FUZZ_WORKERS=$(WORKERS) \
	  FUZZ_BUDGET=$$(awk -v h='$(HOURS)' 'BEGIN { s = int(h * 3600); print (s < 1 ? 1 : s) }') \
	  ./tests/fuzz/run.sh $(FUZZ_BUILD) 0

# The suite (without the wine tests) in a build with gcov's counters, then
# gcovr's summary of src/ less the Windows backend (exception and unreachable
# branches left out) and its HTML report, $(COVERAGE_BUILD)/coverage/index.html.
# Tests run a part as a second user: the directories of the counters are
# opened to every user, and each program and test binary is run once with
# umask 000 before the suite, so that every counter file exists, writable by
# all, and those runs count too (the suite itself keeps the usual umask: the
# print spooler refuses files others may write). The report is made even when
# a test fails; the target fails then. The sweeps of failing system calls
# count too: in this build their call shim passes gcov's own calls on the
# counter files on untouched.
COVERAGE_REPORT = gcovr --root . --filter 'src/' --exclude 'src/platform/windows/' \
  --exclude-directories '$(COVERAGE_BUILD)/tmp' --exclude-throw-branches \
  --exclude-unreachable-branches --gcov-ignore-parse-errors -j $(JOBS)
coverage: deps
	@./.ci/install-packages $(COVERAGE_PACKAGES)
	cmake --preset coverage -B $(COVERAGE_BUILD)
	cmake --build $(COVERAGE_BUILD) -j $(JOBS)
	find $(COVERAGE_BUILD) -name '*.gcda' -delete
	find $(COVERAGE_BUILD) -name '*.gcno' -printf '%h\n' | sort -u | xargs -r chmod a+rwx
	mkdir -p $(COVERAGE_BUILD)/tmp/counters && cd $(COVERAGE_BUILD)/tmp/counters && umask 000 && \
	  for program in ../../kelvoma ../../kelvoma-command ../../*test*; do \
	    timeout 60 $$program --gtest_list_tests </dev/null >/dev/null 2>&1 || true; done
	./tests/run-suite.sh $(COVERAGE_BUILD) --output-on-failure -j $(JOBS); status=$$?; \
	  mkdir -p $(COVERAGE_BUILD)/coverage && \
	  $(COVERAGE_REPORT) --print-summary --txt $(COVERAGE_BUILD)/coverage/summary.txt \
	    --html-details $(COVERAGE_BUILD)/coverage/index.html $(COVERAGE_BUILD) && \
	  cat $(COVERAGE_BUILD)/coverage/summary.txt | tail -n 4; exit $$status

# Plants each slip of $(MUTANTS) in turn in a copy of the sources
# ($(MUTANTS_BUILD)/src), rebuilds, runs the suite without the wine, cups
# and interrupted-copy tests, and lists the slips no test caught.
mutants: deps
	@./.ci/install-packages python3
	python3 tests/mutants/run.py --build $(MUTANTS_BUILD) --jobs $(JOBS) $(MUTANTS)

bench-deps:
	@./.ci/install-packages $(BENCH_PACKAGES)

# In a tree of its own, so that $(BUILD) stays as `make build` left it.
bench: deps bench-deps
	cmake --preset bench -B $(BENCH_BUILD)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	./bench/run.sh $(BENCH_BUILD)

# Installs what `make` built under $(DESTDIR)$(PREFIX): kelvoma,
# kelvoma-command beside it, the manual pages, the bash completion, the
# installed README and the example list. Only what is missing of these is
# built (not the test suite), so that `sudo make install` after `make`
# builds nothing. The manual pages and the README name the installed paths.
INSTALLED_FILES = $(BUILD)/kelvoma $(BUILD)/kelvoma-command $(BUILD)/packaging/changelog.gz
install:
	@[ -f $(BUILD)/CMakeCache.txt ] || $(CONFIGURE_BUILD)
	@for file in $(INSTALLED_FILES); do [ -f $$file ] || missing=1; done; \
	  [ -z "$$missing" ] || cmake --build $(BUILD) -j $(JOBS) \
	    --target kelvoma kelvoma-command kelvoma_packaging_files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) $(if $(PREFIX),--prefix "$(PREFIX)") \
	  --component kelvoma

# Removes what `make install` installed from $(BUILD) (its files, then the
# directories it created, when empty), wherever it went (DESTDIR included).
uninstall:
	cmake -D BUILD=$(BUILD) -P cmake/Uninstall.cmake

# Builds the Debian package $(BUILD)/kelvoma_<version>_<arch>.deb; check it with
# lintian $(BUILD)/kelvoma_*.deb
package: build
	@./.ci/install-packages $(PACKAGE_PACKAGES)
	cd $(BUILD) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

# clang-tidy (the checks of .clang-tidy) on every source of the project that
# $(BUILD)'s compile_commands.json names, then $(WINDOWS_BUILD)'s and the
# portable forms of $(PORTABLE_BUILD)'s (both configured only, not built), and
# clang-format's verdict on every file; any one failing fails the target.
lint: lint-deps
	$(CONFIGURE_BUILD)
	cmake --preset windows -B $(WINDOWS_BUILD)
	cmake --preset portable -B $(PORTABLE_BUILD)
	./.ci/lint $(BUILD) $(JOBS) $(WINDOWS_BUILD) $(PORTABLE_BUILD)

lint-deps:
	@./.ci/install-packages $(LINT_PACKAGES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WINDOWS_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(MUTANTS_BUILD) \
	  $(COVERAGE_BUILD) $(PORTABLE_BUILD) $(PORTABLE_CLANG_BUILD)
