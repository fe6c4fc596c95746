# The pages: built with npm from ui/ and compiled into the shell layer as a table of Brotli-compressed
# files, so the executable never reads a page from disk.
#
# Included from the top-level CMakeLists.txt after the shell layer exists. Also run as a script
# (cmake -DUI_DIR=... -DOUT_DIR=... -DNPM=... -DNODE_BIN=... [-DTYPECHECK=ON] -P ui.cmake) to do the npm build step
# itself. The page tools run on the Node.js and npm that scripts/setup installs into tools/node/
# (NODE_BIN is their folder, put first on PATH), whatever Node.js the machine has: Debian 12's is too
# old for them.

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT NPM OR NOT EXISTS "${NPM}")
    message(FATAL_ERROR "npm was not found: the pages cannot be built. Run scripts/setup to install Node.js and npm.")
  endif()
  if(NOT EXISTS "${NODE_BIN}/node")
    message(FATAL_ERROR "The pages' Node.js is not installed (${NODE_BIN}/node is missing). Run scripts/setup.")
  endif()
  set(ENV{PATH} "${NODE_BIN}:$ENV{PATH}")
  if(NOT EXISTS "${UI_DIR}/node_modules")
    message(FATAL_ERROR "The page project's packages are not installed (${UI_DIR}/node_modules is missing). Run scripts/setup, or 'npm ci' in ui/.")
  endif()
  # The type check is the tests' (TYPECHECK=ON in the tests' build, see pages/CMakeLists.txt).
  set(script bundle)
  if(TYPECHECK)
    set(script build)
  endif()
  execute_process(
    COMMAND "${NPM}" run ${script} --silent -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
    WORKING_DIRECTORY "${UI_DIR}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Building the pages failed (npm run ${script} in ui/ exited with ${rc}).")
  endif()
  file(TOUCH "${OUT_DIR}/.stamp")
  return()
endif()

set(VAM_UPDATE_ENDPOINT "" CACHE STRING "Address of the updater manifest (latest.json); empty keeps the page project's default")
set(VAM_UPDATE_PUBKEY "" CACHE STRING "Public key that update packages are signed with (Base64 of the minisign key file)")
# Test builds only: a throwaway key pair made in the build folder, its public half embedded, so the
# tests can sign update packages the built application accepts.
option(VAM_TEST_UPDATE_KEY "Embed a throwaway update signing key made in the build folder (tests only)" OFF)
if(VAM_TEST_UPDATE_KEY AND VAM_UPDATE_PUBKEY)
  message(FATAL_ERROR "VAM_TEST_UPDATE_KEY is for test builds: leave it off when VAM_UPDATE_PUBKEY is set.")
endif()
set(VAM_APP_RELEASE_REPOSITORY "" CACHE STRING "owner/name of the repository whose releases the update check reads; empty: none until the setting app_release_repository is set")
set(VAM_COMMUNITY_CONTENT_BASE_URL "" CACHE STRING "Raw-file address of the repository holding supporters.json and sponsor_partner.json; empty: none until the setting community_content_base_url is set")
# Only the one file that reads them is compiled with these values, so changing one rebuilds nothing else.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/services/release_addresses.cpp PROPERTIES COMPILE_DEFINITIONS
  "VAM_APP_RELEASE_REPOSITORY=\"${VAM_APP_RELEASE_REPOSITORY}\";VAM_COMMUNITY_CONTENT_BASE_URL=\"${VAM_COMMUNITY_CONTENT_BASE_URL}\"")

set(VAM_PAGE_NODE_BIN ${CMAKE_SOURCE_DIR}/tools/node/node_modules/.bin)
# The npm that scripts/setup installs beside the pages' Node.js, else one on PATH.
find_program(VAM_NPM npm HINTS ${VAM_PAGE_NODE_BIN})
if(NOT VAM_NPM)
  # Checked again when the step runs, so the message also appears at build time.
  message(WARNING "npm was not found: building will fail at the pages step. Run scripts/setup.")
  set(VAM_NPM "")
endif()

set(VAM_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(VAM_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(VAM_UI_TABLE ${CMAKE_BINARY_DIR}/generated/embedded_page_table.cpp)

file(GLOB_RECURSE VAM_UI_INPUTS CONFIGURE_DEPENDS
  ${VAM_UI_DIR}/src/* ${VAM_UI_DIR}/public/*)
list(APPEND VAM_UI_INPUTS
  ${VAM_UI_DIR}/index.html ${VAM_UI_DIR}/package.json ${VAM_UI_DIR}/package-lock.json
  ${VAM_UI_DIR}/vite.config.ts ${VAM_UI_DIR}/tsconfig.json
  ${VAM_UI_DIR}/app-context.json ${VAM_UI_DIR}/permissions.json
  ${CMAKE_SOURCE_DIR}/tools/node/package-lock.json)
list(FILTER VAM_UI_INPUTS EXCLUDE REGEX "\\.test\\.tsx?$")

if(VAM_TEST_UPDATE_KEY)
  set(VAM_TEST_UPDATE_KEY_DIR ${CMAKE_BINARY_DIR}/update-test-key)
endif()
# The pages' build and their embedding are the target vam_pages, whose commands are made in a
# folder of their own so that they belong to it alone: attached to the shell layer, they waited for
# every layer below it, and every source of the shell (and of the layers above, which reuse its
# precompiled header) waited for them. So the pages build from the start, beside the back end.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/pages ${CMAKE_BINARY_DIR}/pages)
target_sources(vam_shell PRIVATE ${VAM_UI_TABLE})
add_dependencies(vam_shell vam_pages)
# Rewritten whenever a page changes: compiled alone, not in the layer's batches.
set_source_files_properties(${VAM_UI_TABLE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
