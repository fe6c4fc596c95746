# The pages: built with npm from ui/ and compiled into the shell layer as a table of Brotli-compressed
# files, so the executable never reads a page from disk.
#
# Included from the top-level CMakeLists.txt after the shell layer exists. Also run as a script
# (cmake -DUI_DIR=... -DOUT_DIR=... -DNPM=... -DNODE_BIN=... -P ui.cmake) to do the npm build step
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
  execute_process(
    COMMAND "${NPM}" run build --silent -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
    WORKING_DIRECTORY "${UI_DIR}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Building the pages failed (npm run build in ui/ exited with ${rc}).")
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

# Where the tests are part of `all`, the pages wait for the contract the build writes, so that the
# tests' program carries it; elsewhere they build from the committed one (see cmake/commands.cmake).
set(VAM_UI_CONTRACT "")
if(VAM_TESTS_IN_ALL)
  set(VAM_UI_CONTRACT ${VAM_CONTRACT_STAMP})
endif()
add_custom_command(
  OUTPUT ${VAM_UI_DIST}/.stamp
  COMMAND ${CMAKE_COMMAND} -DUI_DIR=${VAM_UI_DIR} -DOUT_DIR=${VAM_UI_DIST} -DNPM=${VAM_NPM}
          -DNODE_BIN=${VAM_PAGE_NODE_BIN} -P ${CMAKE_CURRENT_LIST_DIR}/ui.cmake
  DEPENDS ${VAM_UI_INPUTS} ${VAM_UI_CONTRACT} ${CMAKE_CURRENT_LIST_DIR}/ui.cmake
  COMMENT "Building the pages (npm run build)"
  VERBATIM)

# Host tool: it runs during the build, so it is built like any program of the build machine.
add_executable(vam_embed_pages ${CMAKE_SOURCE_DIR}/tools/embed_pages.cpp)
target_link_libraries(vam_embed_pages PRIVATE PkgConfig::BROTLI nlohmann_json::nlohmann_json)

set(VAM_EMBED_SETS "")
if(VAM_UPDATE_ENDPOINT)
  list(APPEND VAM_EMBED_SETS --set "plugins.updater.endpoints=${VAM_UPDATE_ENDPOINT}")
endif()
if(VAM_UPDATE_PUBKEY)
  list(APPEND VAM_EMBED_SETS --set "plugins.updater.pubkey=${VAM_UPDATE_PUBKEY}")
endif()
set(VAM_EMBED_DEPENDS "")
if(VAM_TEST_UPDATE_KEY)
  set(VAM_TEST_UPDATE_KEY_DIR ${CMAKE_BINARY_DIR}/update-test-key)
  add_executable(vam_update_test_key ${CMAKE_SOURCE_DIR}/tools/update_test_key.cpp)
  target_link_libraries(vam_update_test_key PRIVATE PkgConfig::SODIUM)
  add_custom_command(
    OUTPUT ${VAM_TEST_UPDATE_KEY_DIR}/pubkey.b64
    COMMAND vam_update_test_key ${VAM_TEST_UPDATE_KEY_DIR}
    DEPENDS vam_update_test_key
    COMMENT "Making the throwaway update signing key of this test build"
    VERBATIM)
  list(APPEND VAM_EMBED_SETS --set-file "plugins.updater.pubkey=${VAM_TEST_UPDATE_KEY_DIR}/pubkey.b64")
  list(APPEND VAM_EMBED_DEPENDS ${VAM_TEST_UPDATE_KEY_DIR}/pubkey.b64)
endif()

add_custom_command(
  OUTPUT ${VAM_UI_TABLE}
  COMMAND vam_embed_pages --dist ${VAM_UI_DIST} --context ${VAM_UI_DIR}/app-context.json
          --permissions ${VAM_UI_DIR}/permissions.json --out ${VAM_UI_TABLE} ${VAM_EMBED_SETS}
  DEPENDS vam_embed_pages ${VAM_UI_DIST}/.stamp ${VAM_UI_DIR}/app-context.json ${VAM_UI_DIR}/permissions.json
          ${VAM_EMBED_DEPENDS}
  COMMENT "Embedding the pages"
  VERBATIM)

target_sources(vam_shell PRIVATE ${VAM_UI_TABLE})
# Rewritten whenever a page changes: compiled alone, not in the layer's batches.
set_source_files_properties(${VAM_UI_TABLE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
