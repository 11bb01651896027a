# Shared build helpers.

# No precompiled headers: a compiled header holds the absolute paths of the
# folder it was built in, so the compiler cache could never reuse anything
# across checkouts, and each target compiling its own header cost more than
# it saved. Every translation unit includes what it uses.
function(reelvane_pch target)
endfunction()

# Qt's test library also gives every target that links it the absolute
# source folder (QT_TESTCASE_SOURCEDIR, only read by QFINDTESTDATA, which no
# test here uses). A folder name on the command line makes the compiler
# cache miss in every other checkout, so it is dropped.
get_target_property(_qt_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER _qt_test_defs EXCLUDE REGEX "^QT_TESTCASE_SOURCEDIR=")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_defs}")

# Unity builds: several sources of a library compiled as one translation
# unit, so that the Qt headers they share are parsed and their templates
# instantiated once instead of once per file. The compiler cache still hits
# across checkouts (the generated unity sources differ only in the folder,
# which ccache takes out of what it compares). Names in anonymous namespaces,
# file-level statics and using-directives are then shared with the files
# compiled in the same unit: give them names of their own. GCC takes the
# included sources for headers and warns about every coroutine frame that
# holds a file-local type (-Wsubobject-linkage); that is not a fault here.
function(reelvane_unity_common target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
#   reelvane_unity_batches(<target> <n>)  every source, n at a time
function(reelvane_unity_batches target size)
  reelvane_unity_common(${target})
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${size})
endfunction()
#   reelvane_unity_group(<target> <group> <source>...)
# The named sources (relative to the calling folder) in one unit, in the
# target's source order; sources in no group are compiled on their own, so a
# new file never changes what an existing one shares a unit with.
function(reelvane_unity_group target group)
  reelvane_unity_common(${target})
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  set_source_files_properties(${ARGN} PROPERTIES UNITY_GROUP ${group})
endfunction()

# Test code is compiled without optimisation: it only drives the libraries
# (built optimised), and optimising it costs most of a cold build. Its debug
# information is line tables only (-g1): a failing test's backtrace still
# names every function and line, while the full information of the test
# sources (a fifth of their compile time) is left out; the libraries they
# test keep theirs. Qt's test
# library puts the build folder into every test; a fixed value keeps the
# objects the same in every checkout (nothing here looks files up through it).
# Folders of the checkout come from testbackend/build_paths.h at run time.
function(reelvane_test_code target)
  target_compile_options(${target} PRIVATE -O0 $<$<CXX_COMPILER_ID:GNU>:-g1>)
  set_target_properties(${target} PROPERTIES QT_TESTCASE_BUILDDIR ".")
endfunction()

function(reelvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# The sources of a shared test executable are compiled this many at a time
# as one translation unit (see the unity notes above: file-local names of
# test sources in one executable must differ).
set(REELVANE_TEST_UNITY_BATCH 3)

# A QtTest program registered with CTest.
#   reelvane_add_qtest(NAME n [GROUP exe] SOURCES ... LIBS ... [DEPENDS target...]
#                      [RPATH dir...] [LABELS ...] [ENV ...] [TIMEOUT s]
#                      [PLATFORM offscreen|xcb] [OWN_DISPLAY])
# Without GROUP the program is an executable of its own, named n. With GROUP
# it joins the executable `exe` that the area's programs share (one link, one
# moc step): its sources register main() as REELVANE_TEST_MAIN(n, Class) or
# REELVANE_TEST_PROGRAM(n) (tests/support/test_main.h), and the CTest test n
# runs `exe n`. Either way the CTest test is named n and keeps its own
# labels, environment, time-out and display. DEPENDS: targets that must be
# built first (plugins, media, programs the test starts); RPATH: further
# folders the executable loads libraries from.
# Tests run under the scripts/test wrapper (xvfb-run, dbus-run-session);
# PLATFORM offscreen is the default for tests that need no real display, and
# a PLATFORM xcb test always runs on an X server of its own.
function(reelvane_add_qtest)
  # OWN_DISPLAY: the test gets an X server of its own (scripts/own-display).
  cmake_parse_arguments(T "OWN_DISPLAY" "NAME;GROUP;TIMEOUT;PLATFORM" "SOURCES;LIBS;DEPENDS;RPATH;LABELS;ENV" ${ARGN})
  if(T_GROUP)
    set(exe ${T_GROUP})
    set(args ${T_NAME})
    if(NOT TARGET ${exe})
      reelvane_test_executable(${exe})
      target_link_libraries(${exe} PRIVATE reelvane_test_main)
      reelvane_unity_batches(${exe} ${REELVANE_TEST_UNITY_BATCH})
    endif()
    target_sources(${exe} PRIVATE ${T_SOURCES})
  else()
    set(exe ${T_NAME})
    set(args)
    reelvane_test_executable(${exe} ${T_SOURCES})
  endif()
  target_link_libraries(${exe} PRIVATE ${T_LIBS})
  if(T_DEPENDS)
    add_dependencies(${exe} ${T_DEPENDS})
  endif()
  if(T_RPATH)
    set_property(TARGET ${exe} APPEND PROPERTY BUILD_RPATH ${T_RPATH})
  endif()
  # Every test on a real display gets one of its own: on the display the
  # suite shares, any other test program may take the X server's input focus
  # (or cover the window) at any moment, which deactivates the window and
  # takes the keyboard focus from the widget a test just focused.
  if(T_OWN_DISPLAY OR T_PLATFORM STREQUAL "xcb")
    add_test(NAME ${T_NAME} COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/own-display $<TARGET_FILE:${exe}> ${args})
  else()
    add_test(NAME ${T_NAME} COMMAND ${exe} ${args})
  endif()
  if(NOT T_PLATFORM)
    set(T_PLATFORM offscreen)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(env "QT_QPA_PLATFORM=${T_PLATFORM}" "QT_LOGGING_RULES=qt.qpa.*=false"
          "LC_ALL=C.UTF-8" ${T_ENV})
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${env}"
    LABELS "${T_LABELS}")
endfunction()

# A test executable: test code, in tests/bin, finding the engine's library
# and the checkout's folders (testbackend/build_paths.h).
function(reelvane_test_executable exe)
  add_executable(${exe} ${ARGN})
  target_link_libraries(${exe} PRIVATE Qt6::Test reelvane_build_paths)
  reelvane_test_code(${exe})
  set_target_properties(${exe} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${REELVANE_TEST_OUTPUT_DIR}
    BUILD_RPATH "${REELVANE_BUNDLE_LIB_DIR}")
  reelvane_warnings(${exe})
endfunction()

# Picks up every tests/<area>/CMakeLists.txt (and bench/) without each area
# having to edit a shared list.
function(reelvane_add_child_dirs dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# AUTOMOC's incremental run (Ninja, depfile mode) only rescans the headers
# it knew of at its last run, so a globbed header added later would never be
# moc'ed. When the configure step sees a different set of headers than last
# time, it drops AUTOMOC's stamp so that the next build scans them all.
function(reelvane_autogen_tracks_headers target)
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.h$")
  list(SORT sources)
  string(SHA1 digest "${sources}")
  get_target_property(bindir ${target} BINARY_DIR)
  set(mark ${bindir}/${target}_headers.sha1)
  set(previous "")
  if(EXISTS ${mark})
    file(READ ${mark} previous)
  endif()
  if(NOT previous STREQUAL digest)
    file(REMOVE ${bindir}/${target}_autogen/timestamp)
    file(WRITE ${mark} "${digest}")
  endif()
endfunction()

# The folders an npm package that scripts/deps installs globally may be in,
# for find_path/find_file HINTS: reelvane_npm_package_hints(var "hls.js/dist").
# `npm root -g` is asked once per configure run.
function(reelvane_npm_package_hints var package)
  get_property(root GLOBAL PROPERTY REELVANE_NPM_ROOT)
  get_property(asked GLOBAL PROPERTY REELVANE_NPM_ROOT_ASKED)
  if(NOT asked)
    find_program(NPM_PROGRAM npm)
    set(root "")
    if(NPM_PROGRAM)
      execute_process(COMMAND ${NPM_PROGRAM} root -g OUTPUT_VARIABLE root
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    set_property(GLOBAL PROPERTY REELVANE_NPM_ROOT "${root}")
    set_property(GLOBAL PROPERTY REELVANE_NPM_ROOT_ASKED TRUE)
  endif()
  set(hints /usr/lib/node_modules/${package} /usr/local/lib/node_modules/${package})
  if(root)
    list(PREPEND hints ${root}/${package})
  endif()
  set(${var} ${hints} PARENT_SCOPE)
endfunction()
