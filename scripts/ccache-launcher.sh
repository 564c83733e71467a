# Sourced by the build scripts: sets the array "launcher" to the CMake arguments that compile through
# ccache, when ccache is installed, with what ccache needs to cache this project's files. Given in the
# launcher itself (not the caller's environment or a ccache.conf), so that a later "cmake --build" of
# the tree caches the same way:
#   - sloppiness pch_defines,time_macros: without it ccache declines every file that reads a precompiled
#     header ("could not use precompiled header"); include_file_mtime,include_file_ctime: the headers
#     the build writes moments before a compile are taken too. The log header's build date then keeps the
#     date its file was first compiled on.
#   - base_dir at the checkout: paths inside it are hashed relative to the build folder, so that another
#     clone (CI's fresh one) of the same sources hits what an earlier one stored.
#   - hash_dir off: the trees with debug information would otherwise hash the build folder's full path.
#     The object's debug information then names the folder of the clone that stored it first.
# g++ reads a precompiled header through ccache only with -fpch-preprocess (CMakeLists.txt adds it).
# CCACHE_DISABLE=1 (as for the measurements in docs/ci.md) still turns the cache off.
ccache_launcher() { # checkout folder
    launcher=()
    command -v ccache >/dev/null || return 0
    local run="env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
    run+=";CCACHE_BASEDIR=$1;CCACHE_NOHASHDIR=true;ccache"
    launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=$run" "-DCMAKE_C_COMPILER_LAUNCHER=$run")
}
