# The two set-up commands: `make demo` builds mox and vktrun, compiles the
# bundled example (summary and assembler file) and runs it and a second one;
# `make test` builds everything with the sanitizers and runs every test.
# Both install what the machine lacks first.

JOBS ?= $(shell nproc)
DEMO_DIR := build
TEST_DIR := build-test
PREFIX ?= /usr/local

.PHONY: demo test deps clean fuzz install

# nasm and unicorn are what vktrun assembles and runs programs with; DOSBox
# is the real DOS that the dosbox test checks vktrun against.
deps:
	@bash tools/deps.sh nasm libunicorn-dev dosbox

demo: deps
	cmake -S . -B $(DEMO_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(DEMO_DIR) -j $(JOBS) --target mox vktrun
	@rm -rf $(DEMO_DIR)/demo && mkdir -p $(DEMO_DIR)/demo && cp examples/*.vkt $(DEMO_DIR)/demo/
	@cd $(DEMO_DIR)/demo && ../mox hello.vkt | iconv -f CP866 -t UTF-8; \
	  echo "--- hello.asm ---"; iconv -f CP866 -t UTF-8 hello.asm | tr -d '\r'; \
	  echo "--- vktrun hello.vkt ---"; ../run/vktrun hello.vkt; \
	  echo "--- vktrun primes.vkt ---"; ../run/vktrun primes.vkt

test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DVKT_SANITIZE=ON -DVKT_WERROR=ON >/dev/null
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest -j $(JOBS) --output-on-failure

# The four programs into $(PREFIX)/bin; vktrun carries the run-time library
# inside itself.
install:
	cmake -S . -B $(DEMO_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(DEMO_DIR) -j $(JOBS) --target mox vktrun asmmsg lnkmsg
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 755 $(DEMO_DIR)/mox $(DEMO_DIR)/run/vktrun $(DEMO_DIR)/filters/asmmsg \
	  $(DEMO_DIR)/filters/lnkmsg $(DESTDIR)$(PREFIX)/bin/

# The libFuzzer targets, each run FUZZ_TIME seconds (default 60).
FUZZ_TIME ?= 60
fuzz:
	FUZZ_TIME=$(FUZZ_TIME) bash tools/fuzz.sh

clean:
	rm -rf $(DEMO_DIR) $(TEST_DIR) build-fuzz
