# cmake -DScript=cmake/PageNumbers.cmake -DWork=DIR -P tests/PageNumbersTest.cmake: the numbers
# the page's JavaScript is given are the C++ definitions' own, as C++ counts them (comments
# that hold commas and braces, enumerators without a value, negative ones), and a definition
# that cannot be read, or none at all, stops the build instead of giving other numbers.
cmake_minimum_required(VERSION 3.25)

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# run(NAME HEADER ENUMS CONSTANTS): writes HEADER to NAME.h and runs the script on it; sets
# status (0 when it wrote NAME.js), out (what it wrote) and err (what it said).
function(run Name Header Enums Constants)
  file(WRITE "${Work}/${Name}.h" "${Header}")
  file(REMOVE "${Work}/${Name}.js")
  execute_process(COMMAND ${CMAKE_COMMAND} -DOutput=${Work}/${Name}.js
                          -DSources=${Work}/${Name}.h -DEnums=${Enums}
                          -DConstants=${Constants} -P ${Script}
                  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  set(out "")
  if(EXISTS "${Work}/${Name}.js")
    file(READ "${Work}/${Name}.js" out)
  endif()
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY "${Work}")

# Read as C++ reads it.
run(counted [[
#include <cstdint>
// enum class TKind : int32_t { Decoy = 7 };  (a comment is not the definition)
enum class TKind : int32_t {
  First,        // 0, the first without a value
  Jump = 5,     // {a comment, with commas}
  Next,         // 6, one more than the one before
  Low = -2,
  AfterLow      // -1
};
constexpr int32_t KindBig = 16;  // a constant of the prefix
constexpr int32_t KindSmall = 1;
constexpr int32_t OtherThing = 3;
]] "TKind=Kinds" "Kind=KindBits")
if(NOT status EQUAL 0)
  fail("counted: the script failed: ${err}")
endif()
foreach(expected "$Kinds: {First: 0, Jump: 5, Next: 6, Low: -2, AfterLow: -1}"
                 "$KindBits: {Big: 16, Small: 1}" "mergeInto(LibraryManager.library, {")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    fail("counted: no '${expected}' in:\n${out}")
  endif()
endforeach()

# Refused, naming what it could not read: (header, enums, constants, the name said).
function(refuse Header Enums Constants Named)
  run(refused "${Header}" "${Enums}" "${Constants}")
  if(status EQUAL 0)
    fail("'${Header}' was read as:\n${out}")
  elseif(NOT out STREQUAL "")
    fail("'${Header}' failed but left ${out}")
  else()
    string(FIND "${err}" "${Named}" at)
    if(at EQUAL -1)
      fail("'${Header}' failed without naming '${Named}': ${err}")
    endif()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()
refuse("enum class TKind : int32_t { A = 1 << 2 };" "TKind=K" "" "1 << 2")
refuse("enum class TKind : int32_t { A, B };" "TOther=K" "" "TOther")
refuse("enum TKind { A, B };" "TKind=K" "" "TKind")
refuse("constexpr int32_t KindA = 1;" "TKind=K" "Kind=B" "TKind")
refuse("enum class TKind : int32_t { A };" "TKind=K" "Bits=B" "Bits")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failures")
endif()
