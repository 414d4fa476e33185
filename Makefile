# The two commands: `make run` and `make test`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_RUN  ?= build/run
BUILD_TEST ?= build/test
BUILD_ASAN ?= build/asan
CMAKE_COMMON := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run test setup web host-run host-test host-asan test-unit test-asan test-web test-browser test-desktop bench format

setup:
	@./scripts/setup.sh

web: setup
	cd web && npm run build

host-run: web
	cmake -S . -B $(BUILD_RUN) $(CMAKE_COMMON) -DLIRN_AUTOMATION=OFF -DLIRN_BENCH=OFF
	cmake --build $(BUILD_RUN) -j $(JOBS)

host-test: web
	cmake -S . -B $(BUILD_TEST) $(CMAKE_COMMON) -DLIRN_AUTOMATION=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)

host-asan: web
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_COMMON) -DLIRN_SANITIZE=ON -DLIRN_WITH_GTK=OFF -DLIRN_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)

run: host-run
	./scripts/run.sh $(BUILD_RUN)

test-unit: host-test
	cd $(BUILD_TEST) && ctest --output-on-failure -j $(JOBS) -L unit

test-asan: host-asan
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L unit

test-web: setup
	cd web && npm run typecheck && npm test

test-browser: web
	./tests/run-suite.sh browser

test-desktop: host-test
	./tests/run-suite.sh desktop $(BUILD_TEST)

test: test-unit test-asan test-web test-browser test-desktop

bench: host-test
	./bench/run.sh $(BUILD_TEST)

format:
	find host bench -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i
