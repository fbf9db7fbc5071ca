# Compiles one line, an include of HEADER, with the include folders of one library, and fails
# unless the compiler's verdict is EXPECT (pass or fail): a layer sees its own headers and those
# below it, and an include of a higher layer's header does not compile.
separate_arguments(dirs NATIVE_COMMAND "${INCLUDES}")
set(flags)
foreach(dir ${dirs})
  list(APPEND flags "-I${dir}")
endforeach()
set(source "${WORK}/${NAME}.cpp")
file(WRITE "${source}" "#include \"${HEADER}\"\n")
execute_process(COMMAND "${CXX}" -std=c++20 -fsyntax-only ${flags} "${source}"
  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_QUIET)
if(EXPECT STREQUAL "pass" AND NOT result EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} cannot include ${HEADER}:\n${output}")
elseif(EXPECT STREQUAL "fail")
  if(result EQUAL 0)
    message(FATAL_ERROR "${LIBRARY} compiles an include of ${HEADER}, a header of a higher layer")
  endif()
  # The refusal names the file, so that whoever wrote the include knows what to move.
  string(FIND "${output}" "${HEADER}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the compiler refused ${HEADER} for ${LIBRARY} without naming it:\n${output}")
  endif()
endif()
