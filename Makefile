# Zorvane: the two commands a new user needs.
#   make test   installs what is missing, builds both trees, runs both suites
#   make demo   checks the sample tasks with zcron, then runs the reference
#               host against the module under Wine

JOBS ?= $(shell nproc)

.PHONY: test demo zcron setup native win32 test-native test-win32 tsan asan clean bench fuzz fuzz-smoke

setup:
	@bash scripts/setup

native: setup
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

win32: setup
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

test-native: native
	ctest --preset native -j $(JOBS)

# The dialog and real key presses need a display: the Windows suite runs
# under a virtual X server. Its keyboard does not repeat: on a loaded machine
# xdotool may hold a key down long enough for a repeat, one Tab becoming two.
XVFB_ARGS = -screen 0 1280x1024x24 -ardelay 60000 -arinterval 60000
test-win32: win32
	xvfb-run -a -s "$(XVFB_ARGS)" ctest --preset win32 -j $(JOBS)

test: test-native test-win32

# The reference host loads the module under Wine and runs the sample tasks
# of the plain task file examples/tasks.txt for 20 seconds: zhost stores the
# lines in the module's settings (the registry of the build's Wine prefix),
# the file itself is only read. zcron, built natively, checks the file first.
demo: win32 zcron
	build/native/bin/zcron check examples/tasks.txt
	cd build/win32/bin && ../../../scripts/wine-run zhost.exe run --tasks $(CURDIR)/examples/tasks.txt \
	    --sources Line-1,Line-2 --for 20 </dev/null

# zcron of the native tree, build/native/bin/zcron, without the rest of it.
zcron: setup
	cmake --preset native >/dev/null
	cmake --build --preset native --target zcron -j $(JOBS)

tsan: setup
	cmake --preset native-tsan >/dev/null
	cmake --build --preset native-tsan -j $(JOBS)
	ctest --preset native-tsan -j $(JOBS)

asan: setup
	cmake --preset native-asan >/dev/null
	cmake --build --preset native-asan -j $(JOBS)
	ctest --preset native-asan -j $(JOBS)

clean:
	rm -rf build

# Benchmarks print figures (native, then Windows under Wine); fuzz targets build with clang.
# The dialog's benchmark needs a display: a virtual X server when there is none.
BENCH_X = $(if $(DISPLAY),,xvfb-run -a)
bench: native win32
	@for b in build/native/bin/bench_*; do [ -x "$$b" ] && "$$b"; done
	@cd build/win32/bin && for b in bench_*.exe; do $(BENCH_X) ../../../scripts/wine-run "$$b"; done

fuzz: setup
	cmake --preset native-fuzz >/dev/null
	cmake --build --preset native-fuzz -j $(JOBS)

# Every fuzz target for a few seconds on its corpus. New inputs go to a
# scratch folder, so the kept corpora stay small; a crash, a leak, a time-out
# or too much memory stops here with the target's report and its input.
FUZZ_SECONDS ?= 5
FUZZ_BIN ?= build/native-fuzz/bin
FUZZ_WORK ?= build/native-fuzz/smoke

fuzz-smoke: fuzz
	@targets=$$(ls $(FUZZ_BIN)/fuzz_* 2>/dev/null); \
	[ -n "$$targets" ] || { echo "fuzz-smoke: no fuzz targets built" >&2; exit 1; }; \
	for f in $$targets; do \
	  name=$${f##*/fuzz_}; work=$(FUZZ_WORK)/$$name; \
	  rm -rf $$work; mkdir -p $$work/new; \
	  if $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 -artifact_prefix=$$work/ \
	       $$work/new fuzz/corpus/$$name >$$work/log 2>&1; then \
	    echo "fuzz $$name: $$(grep -o '^Done [0-9]* runs' $$work/log | cut -d' ' -f2) runs, no finding"; \
	  else \
	    tail -n 60 $$work/log; echo "fuzz $$name: FINDING, input and log in $$work" >&2; exit 1; \
	  fi; \
	done
