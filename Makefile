# Front door: `make run` builds and starts the game, `make test` builds and runs every test.
BUILD ?= build
# The same default as the scripts': one job per processor.
ifndef JOBS
JOBS := $(shell bash -c '. scripts/packages.sh && echo $$JOBS')
endif
# The build runs make again underneath (CMake's makefiles): no "Entering/Leaving directory" line for each.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test clean web web-run web-test windows windows-package windows-test

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Ctrl+C reaches make as well as the game; make then ends quietly with the interrupt's status, as long as the
# recipe's shell does not report the game's end by the signal as a failed command (make's "Interrupt" line). Only
# the game is built, not the test programs.
# GAME_BINARY names a game already built that `make run` starts as it is, building nothing (the job-control tests).
run: $(if $(GAME_BINARY),,configure)
	$(if $(GAME_BINARY),,@cmake --build $(BUILD) -j $(JOBS) --target mammoth-hunt)
	@trap 'exit 0' INT; "$(or $(GAME_BINARY),./$(BUILD)/mammoth-hunt)"

test: build
	@ctest --test-dir $(BUILD) --output-on-failure

clean:
	rm -rf $(BUILD)

# The browser build: the static site in build-web/site (scripts/web-check installs what it needs first).
WEB_BUILD ?= build-web
WEB_PORT ?= 8080

web:
	@WEB_BUILD=$(WEB_BUILD) JOBS=$(JOBS) bash scripts/web-check build

# Ctrl+C ends the server quietly, as `make run` ends the game.
web-run: web
	@trap 'exit 0' INT; node platform/web/serve.mjs $(WEB_BUILD)/site $(WEB_PORT)

web-test:
	@WEB_BUILD=$(WEB_BUILD) JOBS=$(JOBS) bash scripts/web-check

# The Windows program, cross-built with mingw-w64: build-windows/mammoth-hunt.exe, its zip, and its tests under wine
# (scripts/windows-check installs what it needs first; its tests compare redirected games with the POSIX build).
WINDOWS_BUILD ?= build-windows

windows:
	@WINDOWS_BUILD=$(WINDOWS_BUILD) JOBS=$(JOBS) bash scripts/windows-check build

windows-package: windows
	@cd $(WINDOWS_BUILD) && cpack -G ZIP

windows-test: build
	@WINDOWS_BUILD=$(WINDOWS_BUILD) JOBS=$(JOBS) bash scripts/windows-check
