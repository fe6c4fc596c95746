# Compile-time refusals: each case of the file must fail to compile on its conversion (the messages
# of GCC and Clang), and case 0 (what the same type must accept) must compile, so that a failure for
# an unrelated reason does not pass.
set(VAM_RESULT_CONVERSIONS ${CMAKE_SOURCE_DIR}/tests/data/result_conversions/result_conversions.cpp)
function(vam_result_conversion_test name case will_fail)
  add_test(NAME ResultConversions.${name}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -I${CMAKE_SOURCE_DIR}/src
            -DRESULT_CASE=${case} ${VAM_RESULT_CONVERSIONS})
  if(will_fail)
    set_tests_properties(ResultConversions.${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "result_conversions.cpp:[0-9]+:[0-9]+: error: (no viable conversion|could not convert)")
  endif()
endfunction()
vam_result_conversion_test(AcceptsValuesOfItsType 0 FALSE)
vam_result_conversion_test(RefusesTextIntoBool 1 TRUE)
vam_result_conversion_test(RefusesFractionIntoInt 2 TRUE)
vam_result_conversion_test(RefusesNarrowerInteger 3 TRUE)
vam_result_conversion_test(RefusesTextIntoOptionalBool 4 TRUE)
vam_result_conversion_test(RefusesNumberIntoBool 5 TRUE)
