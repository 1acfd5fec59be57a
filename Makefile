# Front end to CMake. `make run` starts the demo menu, `make test` runs every test.
BUILD   ?= build
ASAN    ?= build-asan
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build test-build run test sanitize fuzz bench format clean deps install uninstall package

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The demo script is named, so that a checkout made with a umask that lets
# the group write (which a script in the current directory must not allow
# when found without its name) starts it all the same.
run: build
	cd demo && ../$(BUILD)/bin/valikko valikko

# Tools the tests drive, as command:package: tmux for the end-to-end tests,
# groff and mandoc for the man page lint, pkg-config for building the example
# application against an installed tree, dash and bash for the System line
# tests, less, vim, dialog and GNU screen for the terminal tests, vim and nano
# for the test of the editors' syntax files, man (man-db) for the menu shell's
# pagers, python3 for reading the audit log as JSON and rsyslog for its syslog
# records. Files, as
# file:package: the sources of the Latin-9 locale the terminal tests build
# (Debian's locales), and GoogleTest, whose libgtest-dev holds its headers,
# libraries and CMake package. Missing ones are installed.
TEST_TOOLS = tmux:tmux groff:groff-base mandoc:mandoc pkg-config:pkg-config dash:dash bash:bash \
	less:less vim:vim dialog:dialog screen:screen nano:nano man:man-db python3:python3 \
	rsyslogd:rsyslog strace:strace
TEST_FILES = /usr/share/i18n/locales/fi_FI:locales /usr/include/gtest/gtest.h:libgtest-dev \
	/usr/include/term.h:libncurses-dev
deps:
	@missing=; for tool in $(TEST_TOOLS); do \
	  command -v $${tool%%:*} >/dev/null 2>&1 || missing="$$missing $${tool#*:}"; \
	done; \
	for file in $(TEST_FILES); do \
	  [ -e $${file%%:*} ] || missing="$$missing $${file#*:}"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing$$missing"; \
	  (apt-get update -qq && apt-get install -y -qq $$missing) >/dev/null 2>&1 || \
	  echo "warning: could not install$$missing"; \
	fi

# A build directory without GoogleTest has no tests (VALIKKO_TESTS is OFF in
# its cache): once deps has installed it, the directory is configured again,
# and a directory still without tests is an error, not an empty run.
define configure_tests
	@grep -qx 'VALIKKO_TESTS:INTERNAL=ON' $(1)/CMakeCache.txt || cmake $(1)
	@grep -qx 'VALIKKO_TESTS:INTERNAL=ON' $(1)/CMakeCache.txt || \
	  { echo "make: the tests need GoogleTest (Debian's libgtest-dev), which is not installed" >&2; exit 1; }
endef

test-build: deps $(BUILD)/CMakeCache.txt
	$(call configure_tests,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

test: test-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Installs under PREFIX (and DESTDIR when given): the program, the libraries,
# headers, CMake and pkg-config files, the manual page and the documentation.
# The files installed, DESTDIR included, are added to INSTALLED for
# `make uninstall`: the build's own install_manifest.txt is rewritten by every
# install from the build tree, the tests' installs into scratch prefixes and
# `make package` included.
PREFIX    ?= /usr/local
INSTALLED ?= $(BUILD)/installed_files.txt

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	touch "$(INSTALLED)"
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | sort -u -o "$(INSTALLED)" "$(INSTALLED)" -

# Removes every file in INSTALLED and the project's own directories left
# empty. The list holds the paths as installed, so no DESTDIR is needed.
uninstall:
	DESTDIR= cmake -DMANIFEST="$(INSTALLED)" -P cmake/uninstall.cmake

# The Debian package, $(BUILD)/valikko_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

$(ASAN)/CMakeCache.txt:
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DVALIKKO_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)

sanitize: deps $(ASAN)/CMakeCache.txt
	$(call configure_tests,$(ASAN))
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# Benchmarks, run by hand (never part of `make test`): builds them in
# build-bench and prints one table of results.
bench:
	JOBS=$(JOBS) bash bench/run.sh

# libFuzzer targets (clang), built in build-fuzz; each runs FUZZ_SECONDS.
# Then the System line property test runs FUZZ_SHELL_CASES command texts
# (ten times what `make test` runs), each with every hostile value under
# dash and bash.
FUZZ_SECONDS ?= 60
FUZZ_SHELL_CASES ?= 2500
fuzz: test-build
	$(MAKE) -C fuzz -j $(JOBS) all OUT=$(CURDIR)/build-fuzz
	$(MAKE) -C fuzz run OUT=$(CURDIR)/build-fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)
	VALIKKO_SHELL_CASES=$(FUZZ_SHELL_CASES) $(BUILD)/tests/shell_property_test

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN) build-fuzz build-bench
