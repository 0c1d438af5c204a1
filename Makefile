# kelvoma: the two commands that matter are `make demo` and `make test`.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
DESTDIR    ?=

# Debian packages the build and the test suite need.
TEST_PACKAGES = cmake g++ make pkg-config googletest libgtest-dev libgmock-dev \
                libvterm-dev faketime libfaketime clang libclang-rt-14-dev
BENCH_PACKAGES = hyperfine libbenchmark-dev

.PHONY: all build demo test unit asan deps bench-deps bench fuzz install package clean format

all: build

# Configuring again each time is cheap and mends a build tree whose first
# configure failed half-way.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Runs kelvoma on the bundled example: a copy of examples/ in a scratch
# directory, so that the example itself stays as it is.
demo: build
	@rm -rf $(BUILD)/demo && cp -r examples $(BUILD)/demo
	@cd $(BUILD)/demo && ../kelvoma; status=$$?; \
	  echo; echo "kelvoma ended with status $$status; $(BUILD)/demo/SCREEN.DAT now holds:"; \
	  cat SCREEN.DAT

# Installs what is missing (as root, through apt-get), then builds and runs the
# suite, then runs it once more under AddressSanitizer and UBSan.
test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) asan

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKELVOMA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

deps:
	@./.ci/install-packages $(TEST_PACKAGES)

bench-deps:
	@./.ci/install-packages $(BENCH_PACKAGES)

bench: deps bench-deps
	cmake -S . -B $(BUILD) -DKELVOMA_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	./bench/run.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cc' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
