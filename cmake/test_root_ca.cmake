# Test builds only: a root certificate made once in the build folder, under the name of the
# services' root, whose SHA-256 the program accepts beside the genuine one, so the tests can have
# a certificate installed without any setting that changes what is trusted. Its key is thrown away
# at once: nothing is ever signed with it.
#
# Included from the top-level CMakeLists.txt after the commands layer exists. Also run as a script
# (cmake -DDIR=... -P test_root_ca.cmake) to make the certificate itself; files already there are kept.

if(CMAKE_SCRIPT_MODE_FILE)
  if(EXISTS "${DIR}/root.der" AND EXISTS "${DIR}/root.pem" AND EXISTS "${DIR}/accepted_sha256.inc")
    return()
  endif()
  find_program(OPENSSL openssl)
  if(NOT OPENSSL)
    message(FATAL_ERROR "openssl was not found: the test root certificate cannot be made. Run scripts/setup.")
  endif()
  file(MAKE_DIRECTORY "${DIR}")
  execute_process(
    COMMAND "${OPENSSL}" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes
            -keyout "${DIR}/root.key" -out "${DIR}/root.pem" -days 3650
            -subj "/CN=Amazon Root CA 1/O=Vam Test Build"
            -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign"
    RESULT_VARIABLE made ERROR_VARIABLE made_err OUTPUT_QUIET)
  file(REMOVE "${DIR}/root.key")
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "Making the test root certificate failed: ${made_err}")
  endif()
  execute_process(
    COMMAND "${OPENSSL}" x509 -in "${DIR}/root.pem" -outform DER -out "${DIR}/root.der"
    RESULT_VARIABLE converted ERROR_VARIABLE converted_err)
  if(NOT converted EQUAL 0)
    message(FATAL_ERROR "Writing the test root certificate's DER form failed: ${converted_err}")
  endif()
  file(SHA256 "${DIR}/root.der" sha)
  string(TOUPPER "${sha}" sha)
  file(WRITE "${DIR}/accepted_sha256.inc" "\"${sha}\",\n")
  return()
endif()

option(VAM_TEST_ROOT_CA "Accept a root certificate made in the build folder besides the genuine one (tests only)" OFF)
if(VAM_TEST_ROOT_CA)
  set(VAM_TEST_ROOT_CA_DIR ${CMAKE_BINARY_DIR}/test-root-ca)
  set(inc ${VAM_TEST_ROOT_CA_DIR}/accepted_sha256.inc)
  add_custom_command(
    OUTPUT ${inc}
    COMMAND ${CMAKE_COMMAND} -DDIR=${VAM_TEST_ROOT_CA_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/test_root_ca.cmake
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_root_ca.cmake
    COMMENT "Making the test root certificate of this test build"
    VERBATIM)
  add_custom_target(vam_test_root_ca DEPENDS ${inc})
  add_dependencies(vam_commands vam_test_root_ca)
  # Only the one file that reads it is compiled with it (and so stays out of the layer's batches).
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/commands/certificate_commands/accepted_roots.cpp
    PROPERTIES COMPILE_DEFINITIONS "VAM_TEST_ROOT_CA_SHA256_FILE=\"${inc}\"" OBJECT_DEPENDS ${inc})
endif()
