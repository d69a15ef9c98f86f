#!/usr/bin/env python3
"""Measures what the web game's code holds, by library and by function, by hand (never by the tests).

    tests/web/code-size.py [BUILD_FOLDER] [--top N]

BUILD_FOLDER is a web build folder (build-web-nothreads by default; build-web for the game with
threads). The game is linked once more there, as its own link line says, with its functions' names
kept (--profiling-funcs), into a folder of its own; the linked code is then measured function by
function (the size of each body in the code section, as wasm-objdump reads it) and each function
is put down to the library that defines a symbol of its name: the game's own archives, the
libraries of QUENLY2_WEB_DEPS, the stb_vorbis decoder, Emscripten's C and C++ libraries, its
allocator, and what Emscripten's linker writes itself. Link-time optimisation inlines freely, so a
library's sum is the code left under its own functions' names, not all that came from it.
Prints the sums by origin and the largest functions.
"""
import argparse
import collections
import glob
import os
import re
import shlex
import subprocess
import sys
import tempfile

EMSCRIPTEN_LIBS = '/usr/share/emscripten/cache/sysroot/lib/wasm32-emscripten'


def defined_symbols(archive):
    """The names of the functions and data an archive or object defines, local ones included."""
    out = subprocess.run(['llvm-nm', '--defined-only', '--format=posix', archive],
                         capture_output=True, text=True, check=False).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2 and len(parts[1]) == 1:
            names.add(parts[0])
    return names


def origin_of_system_library(name):
    if re.match(r'lib(dlmalloc|emmalloc)', name):
        return 'allocator'
    if re.match(r'libc\+\+|libc\+\+abi', name):
        return 'libc++'
    if re.match(r'lib(c|compiler_rt)(-|\.a)', name):
        return 'libc'
    return 'Emscripten runtime'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build', nargs='?', default='build-web-nothreads')
    parser.add_argument('--top', type=int, default=40)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    cache = open(os.path.join(build, 'CMakeCache.txt')).read()
    deps = re.search(r'^QUENLY2_WEB_DEPS:PATH=(.*)$', cache, re.M).group(1)

    # The game's link line, run again from where CMake runs it, with the names kept.
    link_dir = os.path.join(build, 'CMakeFiles', 'quenly2.dir')
    with open(os.path.join(link_dir, 'link.txt')) as link:
        command = shlex.split(link.read().strip())
    out_dir = tempfile.mkdtemp(prefix='code-size.')
    at = command.index('-o')
    command[at + 1] = os.path.join(out_dir, 'quenly2.js')
    command.append('--profiling-funcs')
    # Emscripten's JavaScript optimizer needs the acorn parser Debian ships for its own Node.js.
    env = dict(os.environ)
    if os.path.isdir('/usr/share/nodejs/acorn'):
        env['NODE_PATH'] = ':'.join(filter(None, ['/usr/share/nodejs', env.get('NODE_PATH')]))
    subprocess.run(command, cwd=build, env=env, check=True)
    wasm = os.path.join(out_dir, 'quenly2.wasm')

    # Which archive defines which name, the first claim winning in the linker's own order: the game,
    # then its libraries, then Emscripten's.
    owners = {}
    def claim(origin, paths):
        for path in paths:
            for name in defined_symbols(path):
                owners.setdefault(name, origin)
    game = [p for p in glob.glob(os.path.join(build, '**', '*.o'), recursive=True)
            if 'stb_vorbis.cpp' not in p and 'CMakeFiles/quenly2_stb_vorbis' not in p
            and 'CMakeFiles/CMake' not in p]
    claim('game', game)
    claim('stb_vorbis', glob.glob(os.path.join(build, '**', 'stb_vorbis.cpp.o'), recursive=True))
    for library, origin in (('libSDL2.a', 'SDL2'), ('libSDL2main.a', 'SDL2'),
                            ('libfreetype.a', 'FreeType'), ('libSDL2_ttf.a', 'SDL2_ttf'),
                            ('libSDL2_mixer.a', 'SDL2_mixer'), ('libSDL2_image.a', 'SDL2_image')):
        claim(origin, glob.glob(os.path.join(deps, 'lib', library)))
    system = sorted(glob.glob(os.path.join(EMSCRIPTEN_LIBS, 'lto', '*.a')) +
                    glob.glob(os.path.join(EMSCRIPTEN_LIBS, '*.a')) +
                    glob.glob(os.path.join(EMSCRIPTEN_LIBS, '*.o')))
    # The variants a link of this kind takes come first, so their names are theirs.
    threads = '-pthread' in command
    system.sort(key=lambda p: (('-mt' in os.path.basename(p)) != threads, p))
    for path in system:
        claim(origin_of_system_library(os.path.basename(path)), [path])

    dump = subprocess.run(['wasm-objdump', '-x', '-j', 'Code', wasm], capture_output=True,
                          text=True, check=True).stdout
    functions = []
    for match in re.finditer(r'- func\[(\d+)\] size=(\d+)(?: <(.*)>)?', dump):
        functions.append((match.group(3) or f'func{match.group(1)}', int(match.group(2))))
    sizes = dict(re.findall(r'^ *(\w+) start=\S+ end=\S+ \(size=(0x[0-9a-f]+)\)',
                            subprocess.run(['wasm-objdump', '-h', wasm], capture_output=True,
                                           text=True, check=True).stdout, re.M))

    def origin(name):
        for candidate in (name, re.sub(r'(\.\d+|\.llvm\.\d+)+$', '', name)):
            if candidate in owners:
                return owners[candidate]
        if re.match(r'(dynCall_|legalstub\$|legalfunc\$|stack|__wasm_|emscripten_|__em_|'
                    r'__errno_location|_emscripten|byn\$|invoke_|__cxa_|fflush)', name):
            return 'Emscripten runtime'
        return 'unattributed'

    by_origin = collections.defaultdict(lambda: [0, 0])
    for name, size in functions:
        entry = by_origin[origin(name)]
        entry[0] += 1
        entry[1] += size
    total = sum(size for _, size in functions)
    file_size = os.path.getsize(wasm)
    print(f'{build}: {file_size} bytes of .wasm (names kept); code section '
          f'{int(sizes.get("Code", "0"), 16)}, data {int(sizes.get("Data", "0"), 16)}')
    print(f'{"origin":<20} {"functions":>9} {"bytes":>9} {"share":>6}')
    for name, (count, size) in sorted(by_origin.items(), key=lambda item: -item[1][1]):
        print(f'{name:<20} {count:>9} {size:>9} {100 * size / total:>5.1f}%')
    print(f'{"all functions":<20} {len(functions):>9} {total:>9}')
    print()
    print(f'The {args.top} largest functions:')
    for name, size in sorted(functions, key=lambda f: -f[1])[:args.top]:
        shown = subprocess.run(['llvm-cxxfilt', name], capture_output=True, text=True).stdout.strip()
        print(f'{size:>8}  {origin(name):<18} {shown[:90]}')
    print(f'(linked with names kept in {out_dir})', file=sys.stderr)


if __name__ == '__main__':
    main()
