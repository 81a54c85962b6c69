# Sourced by the build scripts. `cmake_generator DIR` prints the generator option for a new build
# folder: Ninja, which compiles a target's files while the libraries it links are still being
# built (about a third off a build on two cores). A folder configured before keeps its own.
cmake_generator() {
    if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja > /dev/null; then
        echo "-GNinja"
    fi
}
