# Nuvark POS. `make run` and `make test` install what is missing, build, and go.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
DEVCLOUD_PORT ?= 8000

.PHONY: all setup frontend native build run test lint fmt bench soak-counter devcloud devcloud-build clean package fuzz test-asan soak test-windows test-e2e-backoffice test-under-load check-thread-safety

all: build

setup:
	@scripts/setup

frontend: setup
	cd frontend && npm run --silent build

native: frontend
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

devcloud-build: setup
	@if [ -f devcloud/package.json ]; then cd devcloud && npm run --silent build; fi

build: native devcloud-build

run: build
	@scripts/run-demo

devcloud: devcloud-build
	cd devcloud && npm start -- --port $(DEVCLOUD_PORT)

test: build
	@scripts/run-tests

# Checks the formatting (Prettier, clang-format), ESLint and the TypeScript
# types; `make fmt` rewrites the formatting in place.
lint: setup
	@scripts/lint

fmt: setup
	@scripts/lint --fix

# BENCH_PRODUCTS, BENCH_PAGE=0 … : see scripts/run-bench.
bench: build
	@scripts/run-bench

package: build
	@scripts/check-package

# The counter soak on the real program; SOAK_MINUTES (30) and SOAK_PRODUCTS (100000).
soak-counter: build
	@scripts/run-bench soak

# Checked builds: clang with ASan + UBSan (and libFuzzer coverage) in their own folder.
BUILD_SAN ?= build-asan
FUZZ_SECONDS ?= 60
SOAK_SALES ?= 10000

# Each fuzz target for FUZZ_SECONDS from its seed corpus in tests/fuzz/corpus.
fuzz: frontend
	@BUILD_SAN=$(BUILD_SAN) FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) tests/fuzz/run

# The core and platform GoogleTest suites under ASan + UBSan.
test-asan: frontend
	@BUILD_SAN=$(BUILD_SAN) JOBS=$(JOBS) scripts/run-asan-tests

# The sync soak at full size (SOAK_SALES sales, a tenth as many mutations).
soak: build
	@tests/soak/run --sales $(SOAK_SALES)

# The back-office end-to-end flows alone (products, import and labels; due
# ledger, customers, invoices; stock, purchases, suppliers, expenses). `make
# test` runs them too, with the other end-to-end files.
test-e2e-backoffice: build
	@scripts/with-test-env bash -c "cd tests/e2e && NUVARK_BIN=$$PWD/$(BUILD)/nuvark-pos npm run --silent test:backoffice"

# `make test` TEST_RUNS times (5) in a row with every core kept busy by another process.
TEST_RUNS ?= 5
test-under-load: setup
	@scripts/test-under-load $(TEST_RUNS)

# The lock annotations checked by clang (-Wthread-safety -Werror): the core
# compiled in its own folder (nothing is run), then a file of unlocked accesses
# that the analysis must refuse.
BUILD_TSA ?= build-tsa
check-thread-safety: setup
	cmake -S . -B $(BUILD_TSA) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DNUVARK_THREAD_SAFETY=ON >/dev/null
	cmake --build $(BUILD_TSA) -j $(JOBS) --target nuvark_core
	@out=$$(clang++ -std=c++20 -fsyntax-only -Wthread-safety -Werror -Isrc $$(pkg-config --cflags sqlite3) \
	    tests/thread_safety/unlocked_access.cpp 2>&1); \
	  if [ $$(grep -c 'Wthread-safety' <<<"$$out") -lt 2 ]; then \
	    echo "check-thread-safety: the unlocked accesses in tests/thread_safety were not both refused:"; \
	    echo "$$out"; exit 1; \
	  fi; echo "check-thread-safety: clean; unlocked accesses are refused"

# The core, the headless runner and the core tests built for Windows and run under Wine.
test-windows: setup
	@scripts/test-windows

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSA) frontend/dist
