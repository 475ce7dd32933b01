# Amberslope — two commands from a fresh Debian 12 machine:
#   make demo   install what is missing, build the plug-in and the host tool, show what a host sees
#   make test   install what is missing, build everything and run the whole test suite
#   make windows  cross-build the Windows plug-ins, application and tools, and their zip
SHELL := /bin/bash
BUILD_DIR ?= build
BUILD_TYPE ?= Release
WINDOWS_DIR ?= $(BUILD_DIR)-windows
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=

HOST := $(BUILD_DIR)/tools/amberslope-host

# name:sanitizers:C compiler:C++ compiler. RealtimeSanitizer needs clang (20 or later).
SANITIZED := tsan:thread:gcc:g++ asan:address,undefined:gcc:g++ rtsan:realtime:clang-22:clang++-22
export TSAN_OPTIONS ?= halt_on_error=1:second_deadlock_stack=1
export ASAN_OPTIONS ?= detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS ?= halt_on_error=1:print_stacktrace=1
export RTSAN_OPTIONS ?= halt_on_error=1
# Readable stack traces in sanitizer reports, where LLVM's symbolizer is installed.
export ASAN_SYMBOLIZER_PATH ?= $(wildcard /usr/lib/llvm-22/bin/llvm-symbolizer)

FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test sanitizers fuzz test-plugin-asan demo bench install uninstall deb clean \
    windows

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DAMBERSLOPE_WINDOWS_BUILD=$(abspath $(WINDOWS_DIR)) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The JUCE-free engine's tests (DSP core, parameter table and mapping, the signal path offline and live)
# again under ThreadSanitizer, Address+UndefinedBehaviorSanitizer and RealtimeSanitizer (quick: no JUCE
# in these builds), then the whole suite.
sanitizers: deps
	@set -e; for entry in $(SANITIZED); do \
	    IFS=: read -r name flags cc cxx <<< "$$entry"; dir=$(BUILD_DIR)-$$name; \
	    CC=$$cc CXX=$$cxx cmake -S . -B $$dir -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMBERSLOPE_BUILD_PLUGIN=OFF \
	        -DAMBERSLOPE_SANITIZERS=$$flags $(CMAKE_ARGS); \
	    cmake --build $$dir --parallel $(JOBS); \
	    (cd $$dir && ctest --output-on-failure --parallel $(JOBS)); \
	done

# The editor and plug-in tests with Address+UndefinedBehaviorSanitizer over JUCE as well. JUCE takes
# a quarter of an hour to build this way on two cores, so this is not part of `make test`.
test-plugin-asan: deps
	cmake -S . -B $(BUILD_DIR)-plugin-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DAMBERSLOPE_SANITIZERS=address,undefined $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR)-plugin-asan --target amberslope_plugin_tests --parallel $(JOBS)
	$(BUILD_DIR)-plugin-asan/tests/amberslope_plugin_tests --gtest_filter='Editor*:VintageLook*:PluginState*:Lifecycle*:OwnedTimer*:WholeSettings*:ParameterTable*'

# The state restore check under libFuzzer with ASan and UBSan, for FUZZ_SECONDS (make fuzz FUZZ_SECONDS=3600).
fuzz: deps
	CC=clang-22 CXX=clang++-22 cmake -S . -B $(BUILD_DIR)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DAMBERSLOPE_BUILD_PLUGIN=OFF -DAMBERSLOPE_BUILD_TESTS=OFF -DAMBERSLOPE_BUILD_FUZZERS=ON \
	    -DAMBERSLOPE_FUZZ_SECONDS=$(FUZZ_SECONDS) $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR)-fuzz --parallel $(JOBS)
	cd $(BUILD_DIR)-fuzz && ctest --output-on-failure -L fuzz

# The Windows build, cross-built with MinGW-w64 in a folder of its own: the libraries Debian has no Windows
# build of come from Debian's sources first (once), then the VST3, the CLAP, the application, the tools
# and the zip of them all. The tests run its binaries under Wine (tests/windows).
windows: deps
	scripts/windows-deps.sh $(WINDOWS_DIR)/deps
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/MinGW-w64.cmake \
	    -DAMBERSLOPE_WINDOWS_DEPS=$(abspath $(WINDOWS_DIR))/deps/prefix -DCMAKE_BUILD_TYPE=Release \
	    -DAMBERSLOPE_BUILD_TESTS=OFF
	cmake --build $(WINDOWS_DIR) --parallel $(JOBS)
	cmake --build $(WINDOWS_DIR) --target windows_zip
	@ls $(WINDOWS_DIR)/Amberslope-*-windows-x64.zip

test: build windows sanitizers fuzz
	cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS)

DEMO_DIR := $(BUILD_DIR)/demo
ARTEFACTS := $(BUILD_DIR)/Amberslope_artefacts/$(BUILD_TYPE)

# Everything built, then: what a host sees (of the VST3, and of the CLAP), a drum loop through a 60 Hz
# boost-and-cut setting with a little air on top (through the VST3), the reference curve families
# measured through the VST3, and the editor's picture. Headless: needs no display and no sound card. The plug-in just built is named with
# --plugin: by itself the host tool would take one installed for the user first.
demo: build
	mkdir -p $(DEMO_DIR)
	$(HOST) info --plugin $(ARTEFACTS)/VST3/Amberslope.vst3
	$(HOST) info --format lv2 --plugin $(ARTEFACTS)/LV2/Amberslope.lv2
	$(BUILD_DIR)/tools/amberslope-clap-info $(ARTEFACTS)/CLAP/Amberslope.clap
	$(HOST) render --signal drums --seconds 8 --out $(DEMO_DIR)/drums-dry.wav --set eqIn=off \
	    --plugin $(ARTEFACTS)/VST3/Amberslope.vst3
	$(HOST) render --signal drums --seconds 8 --out $(DEMO_DIR)/drums-amberslope.wav \
	    --set lowFrequency=60 --set lowBoost=6 --set lowAtten=4 \
	    --set highBoostFrequency=12 --set highBoost=4 --set highBandwidth=6 --set outputGain=-6 \
	    --plugin $(ARTEFACTS)/VST3/Amberslope.vst3
	$(HOST) response --family all --out $(DEMO_DIR)/curves --plugin $(ARTEFACTS)/VST3/Amberslope.vst3
	$(HOST) picture --out $(DEMO_DIR)/editor.png --program "Kick: lows up, box down" --set quality=High \
	    --set inputGain=-3 --signal drums --seconds 3
	$(HOST) picture --out $(DEMO_DIR)/editor-150.png --program "Vocal: air" --zoom 150 --signal drums --seconds 3
	$(HOST) picture --out $(DEMO_DIR)/editor-mid-side.png --program "Vocal: air" --set stereoMode=Mid/Side \
	    --set lowBoost2=6 --set highBoost2=8 --set autoGain=on --set mix=80 --set inputGain=6 \
	    --signal drums --seconds 3
	@echo
	@echo "Amberslope demo"
	@echo "  Plug-ins:       $(ARTEFACTS)/VST3/Amberslope.vst3"
	@echo "                  $(ARTEFACTS)/LV2/Amberslope.lv2"
	@echo "                  $(ARTEFACTS)/CLAP/Amberslope.clap"
	@echo "  Application:    $(ARTEFACTS)/Standalone/Amberslope"
	@echo "  Demo audio:     $(DEMO_DIR)/drums-dry.wav (EQ out), $(DEMO_DIR)/drums-amberslope.wav"
	@echo "  Curve families: $(DEMO_DIR)/curves/*.png (the numbers in the .csv beside each)"
	@echo "  Editor picture: $(DEMO_DIR)/editor.png (a factory preset), $(DEMO_DIR)/editor-150.png (at 150 %),"
	@echo "                  $(DEMO_DIR)/editor-mid-side.png (Mid/Side, Auto Gain, Mix, drums on the meters)"

# The plug-ins, the standalone application and the tools: for this user by default (~/.vst3, ~/.lv2,
# ~/.clap, ~/.local/bin), or under PREFIX (PREFIX=/usr: /usr/lib/vst3, /usr/lib/lv2, /usr/lib/clap,
# /usr/bin; DESTDIR stages such an install). Uninstall removes what the install recorded, only below
# those places.
PREFIX ?=
install: build
	bash scripts/install.sh install $(BUILD_DIR) $(PREFIX)

uninstall:
	bash scripts/install.sh uninstall $(PREFIX)

# A Debian package of the same under /usr, in $(BUILD_DIR)/package/.
deb: build
	cd $(BUILD_DIR) && cpack -G DEB
	@ls $(BUILD_DIR)/package/*.deb

# Benchmarks are not tests: run them by hand on a quiet machine.
bench: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DAMBERSLOPE_BUILD_BENCHMARKS=ON $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) --parallel $(JOBS)
	$(BUILD_DIR)/bench/amberslope_bench
	$(BUILD_DIR)/bench/amberslope_plugin_bench
	$(BUILD_DIR)/bench/amberslope_tool_bench
	$(BUILD_DIR)/bench/amberslope_lv2_bench

clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_DIR) $(BUILD_DIR)-bench $(BUILD_DIR)-tsan $(BUILD_DIR)-asan $(BUILD_DIR)-rtsan $(BUILD_DIR)-fuzz $(BUILD_DIR)-plugin-asan
