# `make` builds the four programs (mox, vktrun, asmmsg, lnkmsg) in build/,
# optimized with a profile of mox compiling the tests and examples;
# `make install` copies them to $(PREFIX)/bin (DESTDIR honoured).  The README's
# two set-up commands: `make demo` builds them, compiles the bundled example
# (summary and assembler file) and runs it and a second one; `make test`
# builds everything with the sanitizers and runs every test.  Each target
# first installs what the machine lacks for it (tools/deps.sh).

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
BUILD_DIR := build
TEST_DIR := build-test

# What each target needs beyond cmake and make: g++ builds; vktrun links
# unicorn, readline (the debugger's command line) and capstone (the
# debugger's disassembler, and the decoder of the code that --coverage and
# --profile count) and assembles with nasm; nlohmann-json reads and writes
# the debug adapter's (--dap) messages; the tests use GoogleTest,
# DOSBox is the real DOS that the dosbox test checks vktrun against, tmux
# the terminal that the terminal tests show the text screen and the
# debugger on, and gcovr reads the coverage files.
PROGRAM_PACKAGES := g++ curl nasm libunicorn-dev libreadline-dev libcapstone-dev nlohmann-json3-dev
TEST_PACKAGES := $(PROGRAM_PACKAGES) libgtest-dev dosbox tmux gcovr
PROGRAMS := $(BUILD_DIR)/mox $(BUILD_DIR)/run/vktrun $(BUILD_DIR)/filters/asmmsg $(BUILD_DIR)/filters/lnkmsg

.PHONY: all demo test install clean fuzz bench

all:
	@bash tools/deps.sh $(PROGRAM_PACKAGES)
	@bash tools/unicorn.sh
	bash tools/pgo.sh $(BUILD_DIR) $(JOBS)
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DVKT_TESTS=OFF -DVKT_PGO=use \
	  -DVKT_PGO_DIR=$(CURDIR)/$(BUILD_DIR)/pgo-data >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS) --target mox vktrun asmmsg lnkmsg

demo: all
	@rm -rf $(BUILD_DIR)/demo && mkdir -p $(BUILD_DIR)/demo && cp examples/*.vkt $(BUILD_DIR)/demo/
	@cd $(BUILD_DIR)/demo && ../mox hello.vkt | iconv -f CP866 -t UTF-8; \
	  echo "--- hello.asm ---"; iconv -f CP866 -t UTF-8 hello.asm | tr -d '\r'; \
	  echo "--- vktrun hello.vkt ---"; ../run/vktrun hello.vkt; \
	  echo "--- vktrun primes.vkt ---"; ../run/vktrun primes.vkt
	@echo "--- the programs:"; for p in $(PROGRAMS); do echo "  $(CURDIR)/$$p"; done; \
	  echo "  (make install puts them in $(PREFIX)/bin)"

test:
	@bash tools/deps.sh $(TEST_PACKAGES)
	@bash tools/unicorn.sh
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DVKT_SANITIZE=ON -DVKT_WERROR=ON -DVKT_TESTS=ON >/dev/null
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest -j $(JOBS) --output-on-failure

install: all
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 755 $(PROGRAMS) $(DESTDIR)$(PREFIX)/bin/

# The libFuzzer targets, each run FUZZ_TIME seconds (default 60).
FUZZ_TIME ?= 60
fuzz:
	FUZZ_TIME=$(FUZZ_TIME) bash tools/fuzz.sh

# Compile speed side by side with tcc, bcc and gcc on generated programs;
# then emulation speed against the engine alone and DOSBox.
bench: all
	@bash tools/deps.sh tcc bcc dosbox
	bash tools/bench.sh $(CURDIR)/$(BUILD_DIR)/mox
	cmake --build $(BUILD_DIR) -j $(JOBS) --target engine
	bash tools/emubench.sh $(CURDIR)/$(BUILD_DIR)/run/vktrun

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) build-fuzz
