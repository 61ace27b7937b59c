# Front door. `make sim P=lamp_blink` builds that image and runs it on the virtual board;
# `make test` runs every test. Both install what is missing first (see scripts/setup.sh).
#
# P names an image: one of the build's images (cmake/images.cmake: the programs, the examples), a
# sketch folder anywhere or its main .ino (a folder named after its main .ino; its image is named
# after the folder), or, for sim and flash, a .uf2. Paths may hold spaces.
P ?= lamp_blink
ARGS ?=
FW := build/fw
HOST := build/host
TOOLS := build/tools
SKETCHBOOK ?= $(HOME)/Arduino
# Where a sketch's #include <Library.h> is looked for (the IDE's sketchbook libraries folder).
LIBRARIES ?= $(SKETCHBOOK)/libraries
MAKEFLAGS += --no-print-directory
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -ec
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# resolve: the shell variables name, sketch and uf2 for P (scripts/resolve-program.sh), or stop
# with its one-line message. P may hold spaces.
resolve = r=$$(scripts/resolve-program.sh "$(P)" "$(FW)") || exit 1; IFS=$$'\x1f' read -r name sketch uf2 <<<"$$r"
# configure SKETCH [CMAKE ARGS]: the image tree, with the sketch folder from elsewhere (or none).
# Skipped when the tree was last configured with the same options and its cache has not changed
# since (cmake --build configures again by itself when a CMake file changes).
configure = opts=(-DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi.cmake -DSKETCH="$(1)" -DLIBRARIES="$$(realpath -m "$(LIBRARIES)")" $(2)); \
  stamp=$(FW)/configured-with; \
  if [[ ! -f $(FW)/Makefile || $(FW)/CMakeCache.txt -nt $$stamp || "$$(cat "$$stamp" 2>/dev/null)" != "$${opts[*]}" ]]; then \
    rm -f "$$stamp"; cmake -S . -B $(FW) "$${opts[@]}" >/dev/null \
      || { echo "cmake could not configure the build (its messages are above)" >&2; exit 1; }; \
    printf '%s\n' "$${opts[*]}" >"$$stamp"; \
  fi
# quiet_build DIR [ARGS]: cmake --build without its progress lines; compiler messages and each
# image's size still show as they come, and the whole output is kept in DIR/build.log.
quiet_build = cmake --build $(1) -j$(JOBS) $(2) 2>&1 | tee $(1)/build.log \
  | { grep --line-buffered -vE '^\[ *[0-9]+%\] |^-- ' || true; } \
  || { echo "build failed; the whole output is in $(1)/build.log" >&2; exit 1; }

.PHONY: all setup setup-test firmware test-images build sim sim-test debug web test host-test board-test web-test linux-test \
        bench tools flash monitor board-check arduino-install clean

all: firmware

setup:
	@scripts/setup.sh

setup-test:
	@scripts/setup.sh --test

firmware: setup
	@$(call configure,)
	@$(call quiet_build,$(FW))

# The images only the tests use (tests/images).
test-images: firmware
	@$(call quiet_build,$(FW),--target test_images)

# Only P's image (and what it needs): a broken sketch elsewhere does not stop it.
build: setup
	@$(resolve); [[ "$(P)" == *.uf2 ]] && exit 0; \
	$(call configure,$$sketch); \
	$(call quiet_build,$(FW),--target "$$name")

# A sketch folder is given as itself, so the run finds its parts.json.
sim: build
	@$(resolve); node sim/cli.js "$${sketch:-$$uf2}" $(ARGS)

# make sim-test P=DIR [ARGS="--junit report.xml"]: P built, then run at full speed through the
# steps of its test.json with the parts of its parts.json. P may be a folder of sketch folders
# (examples): each of them that has a test.json is built, then all run side by side.
sim-test: setup
	@p="$(P)"; sketches=("$$p"); \
	if [[ -d $$p && ! -f $$p/$$(basename "$$(realpath "$$p")").ino ]]; then \
	  sketches=(); for d in "$$p"/*/; do d=$${d%/}; [[ -f $$d/test.json && -f $$d/$$(basename "$$d").ino ]] && sketches+=("$$d"); done; \
	  (($${#sketches[@]})) || { echo "$$p: no sketch folder in it has a test.json" >&2; exit 2; }; \
	fi; \
	for s in "$${sketches[@]}"; do $(MAKE) build P="$$s" || exit 1; done; \
	node sim/cli.js "$${sketches[@]}" --test $(ARGS)

# make debug P=lamp_blink [GDB_PORT=3333]: P built for gdb in a folder of its own (FW_DEBUG in
# cmake/firmware.cmake; the shipped images stay as they are), and the virtual board holding the
# core at reset until gdb attaches (gdb-multiarch build/debug/lamp_blink.elf -ex 'target remote :3333').
GDB_PORT ?= 3333
debug: FW := build/debug
debug: setup
	@$(resolve); if [[ "$(P)" != *.uf2 ]]; then \
	  $(call configure,$$sketch,-DFW_DEBUG=ON); $(call quiet_build,$(FW),--target "$$name"); fi; \
	node sim/cli.js "$$uf2" --gdb $(GDB_PORT) $(ARGS)

# make web [WEB_PORT=8080]: the virtual board in a browser page on 127.0.0.1; open the images
# (build/fw/NAME.uf2) from the page.
web: firmware
	@node web/serve.js

# Every runner side by side (scripts/run-tests.sh), then one line of totals. The time it records
# counts from here: the images' build is part of it.
test: setup-test
	@start=$$(date +%s); $(MAKE) test-images && TEST_START=$$start JOBS=$(JOBS) scripts/run-tests.sh

# Unoptimised (no build type): the tests compile in half the time, and the sanitizers watch them.
# scripts/run-tests.sh configures the same way.
host-test:
	@cmake -S . -B $(HOST) -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE= >/dev/null
	@$(call quiet_build,$(HOST))
	@ctest --test-dir $(HOST) --output-on-failure -j$(JOBS)

board-test:
	@node --test --test-concurrency=$$(($(JOBS) + 1)) --test-reporter=spec tests/board/

# The page in Debian's chromium.
web-test:
	@node --test --test-reporter=spec tests/web/

# Linux in QEMU as the board's USB host (skipped, saying so, where QEMU is not installed).
linux-test:
	@node --test --test-reporter=spec tests/linux/

bench: test-images
	@node bench/bench.js

tools:
	@cmake -S . -B $(TOOLS) -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	@$(call quiet_build,$(TOOLS),--target xiao-flash xiao-monitor xiao-board-check)

# make flash P=knob_tone [ARGS="--port /dev/ttyACM0"]
flash: build tools
	@$(resolve); $(TOOLS)/tools/flash/xiao-flash $(ARGS) "$$uf2"

# make monitor [ARGS="--timestamps"]
monitor: tools
	@$(TOOLS)/tools/monitor/xiao-monitor $(ARGS)

# make board-check [ARGS="--no-ask"]: each image on a real board in turn, a report in build/.
board-check: firmware tools
	@$(TOOLS)/tools/check/xiao-board-check --images $(FW) --report build/board-check.txt $(ARGS)

# make arduino-install [SKETCHBOOK=~/Arduino]: the Arduino IDE builds and uploads with this core.
# What the platform's recipes run is built here; the platform folder is linked, not copied, so
# it follows this tree.
arduino-install: setup tools
	@$(call configure,)
	@cmake --build $(FW) --target stage2_block >/dev/null
	@mkdir -p "$(SKETCHBOOK)/hardware"
	@link="$(SKETCHBOOK)/hardware/tinycore"; \
	if [[ -e "$$link" && ! -L "$$link" ]]; then \
	  echo "arduino-install: $$link is there and is not a link; move it away first" >&2; exit 1; \
	fi; \
	ln -sfn "$(CURDIR)/hardware/tinycore" "$$link"; \
	echo "linked $$link -> $(CURDIR)/hardware/tinycore"; \
	echo "in the Arduino IDE: Tools > Board > Seeed XIAO RP2040 (in Sketchbook) > Seeed XIAO RP2040 (tiny core)"

clean:
	rm -rf build
