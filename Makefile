# Nuvark POS. `make run` and `make test` install what is missing, build, and go.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
DEVCLOUD_PORT ?= 8000

.PHONY: all setup frontend native build run test bench devcloud devcloud-build clean package test-windows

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

bench: build
	@scripts/run-bench

package: build
	@scripts/check-package

# The core, the headless runner and the core tests built for Windows and run under Wine.
test-windows: setup
	@scripts/test-windows

clean:
	rm -rf $(BUILD) frontend/dist
