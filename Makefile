# Front end to CMake. `make run` starts the demo menu, `make test` runs every test.
BUILD   ?= build
ASAN    ?= build-asan
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test sanitize fuzz bench format clean deps

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The demo starts with no argument, so it finds valikko.mnu by its own name.
run: build
	cd demo && ../$(BUILD)/bin/valikko

# tmux drives the end-to-end tests; install it when the machine lacks it.
# The terminal tests also run less, vim, dialog and GNU screen, and build a
# Latin-9 locale from the sources in Debian's locales package.
TERMINAL_TEST_TOOLS = less vim dialog screen
deps:
	@command -v tmux >/dev/null 2>&1 || { \
	  echo "installing tmux"; \
	  (apt-get update -qq && apt-get install -y -qq tmux) >/dev/null 2>&1 || \
	  echo "warning: tmux could not be installed"; }
	@missing=""; \
	for tool in $(TERMINAL_TEST_TOOLS); do command -v $$tool >/dev/null 2>&1 || missing="$$missing $$tool"; done; \
	[ -e /usr/share/i18n/locales/fi_FI ] || missing="$$missing locales"; \
	[ -z "$$missing" ] || { \
	  echo "installing$$missing"; \
	  (apt-get update -qq && apt-get install -y -qq $$missing) >/dev/null 2>&1 || \
	  echo "warning: could not install$$missing"; }

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(ASAN)/CMakeCache.txt:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DVALIKKO_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)

sanitize: deps $(ASAN)/CMakeCache.txt
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Benchmarks, run by hand (never part of `make test`): builds them in
# build-bench and prints one table of results.
bench:
	JOBS=$(JOBS) bash bench/run.sh

# libFuzzer targets (clang), built in build-fuzz; each runs FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz:
	$(MAKE) -C fuzz -j $(JOBS) all OUT=$(CURDIR)/build-fuzz
	$(MAKE) -C fuzz run OUT=$(CURDIR)/build-fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz build-bench
