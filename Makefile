# The two commands: `make run` and `make test`. Both install what is missing first: `make run` only
# what the program needs, `make test` also what the tests and benchmarks need. `make run` builds the
# program, its front end and the stand-in companion, nothing of the tests.
# Each host build folder gets its own copy of the built front end (<build>/web-dist), so several
# builds can exist side by side. SKIP_SETUP=1 skips the package check.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_RUN  ?= build/run
BUILD_TEST ?= build/test
BUILD_ASAN ?= build/asan
BUILD_FUZZ ?= build/fuzz
FUZZ_SECONDS ?= 60
CMAKE_COMMON := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The account service's origin: one setting for the front end (which calls it) and the host (its
# content security policy, and the origin handed to the companion). The default is the stand-in's
# account service; a release build passes its https origin, e.g. make run ACCOUNT_ORIGIN=https://….
ACCOUNT_ORIGIN ?= http://127.0.0.1:8787

# $(1): build folder, $(2): extra CMake options. Says what it does, a line per stage.
define build_host
	@echo "build: the front end, into $(1)/web-dist (vite)"
	@cd web && VITE_LIRN_CLOUD_ORIGIN="$(ACCOUNT_ORIGIN)" npx vite build --emptyOutDir \
		--outDir "$(abspath $(1))/web-dist" --logLevel warn
	@echo "build: configuring the host in $(1) (cmake)"
	@cmake -S . -B $(1) $(CMAKE_COMMON) --log-level=WARNING \
		-DLIRN_WEB_DIST="$(abspath $(1))/web-dist" -DLIRN_ACCOUNT_ORIGIN="$(ACCOUNT_ORIGIN)" $(2)
	@echo "build: building the host in $(1) ($(JOBS) jobs; the first build takes a few minutes)"
	@cmake --build $(1) -j $(JOBS)
endef

.PHONY: run test setup setup-run host-run host-test host-asan test-unit test-asan test-web \
	test-browser test-desktop bench format format-check fuzz

# What the program needs (setup-run), and that with what the tests need (setup).
setup-run:
ifndef SKIP_SETUP
	@./scripts/setup.sh run
endif

setup:
ifndef SKIP_SETUP
	@./scripts/setup.sh test
endif

host-run: setup-run
	$(call build_host,$(BUILD_RUN),-DLIRN_AUTOMATION=OFF -DLIRN_BENCH=OFF -DLIRN_TESTS=OFF)

host-test: setup
	$(call build_host,$(BUILD_TEST),-DLIRN_AUTOMATION=ON -DLIRN_BENCH=ON -DLIRN_TESTS=ON -DLIRN_WERROR=ON)

host-asan: setup
	$(call build_host,$(BUILD_ASAN),-DLIRN_SANITIZE=ON -DLIRN_WITH_GTK=OFF -DLIRN_BENCH=OFF -DLIRN_TESTS=ON -DLIRN_WERROR=ON)

run: host-run
	@./scripts/run.sh $(BUILD_RUN)

test-unit: host-test
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) -L unit

test-asan: host-asan
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L unit

test-web: setup
	cd web && npm run typecheck && npm test

# The browser suite builds its own copy (web/.env.browser-test points it at the test ports), so
# the host's embedded web-dist is never replaced by a test build.
test-browser: setup
	cd web && npx vite build --mode browser-test --emptyOutDir --outDir "$(abspath $(BUILD_TEST))/web-dist-browser" --logLevel warn
	./tests/run-suite.sh browser $(BUILD_TEST)

test-desktop: host-test
	./tests/run-suite.sh desktop $(BUILD_TEST)

test: format-check test-unit test-asan test-web test-browser test-desktop

# Builds what it measures (the test configuration, whose host has the automation switch, and the
# page benchmarks' front ends) and runs every benchmark.
bench: host-test
	./bench/run.sh $(BUILD_TEST)

# libFuzzer targets over the host's readers of outside input, under ASan + UBSan, each run for
# FUZZ_SECONDS seconds. Not part of `make test`; installs clang on demand (scripts/fuzz-packages.txt).
fuzz:
	SKIP_SETUP=$(SKIP_SETUP) FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) ./scripts/fuzz.sh $(BUILD_FUZZ)

# Every C++ file as clang-format (.clang-format) writes it: `make format` rewrites them, and
# `make test` fails on any difference.
CPP_SOURCES = find host bench tests fuzz tools -name '*.cpp' -o -name '*.hpp'

format:
	$(CPP_SOURCES) | xargs clang-format -i

format-check: setup
	$(CPP_SOURCES) | xargs clang-format --dry-run --Werror
