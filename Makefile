# The two commands of the README. Both install what they need first.
.PHONY: run test deps build-release build-debug bench fuzz format clean

deps:
	bash scripts/install-deps.sh

build-release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release

build-debug: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug

run: build-release
	bash scripts/run.sh build/release/src/quorvi

test: build-debug
	ctest --preset debug

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench
	bash bench/run.sh

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
