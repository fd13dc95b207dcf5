# The demo party and the gzip and file writing of state bytes, for the demo state, the tests and
# the bench. Qt6::Core only, so that it builds without the window program too; every user
# includes this file, and the first one defines the library.
include_guard(GLOBAL)

add_library(partyforge_demo STATIC
    ${CMAKE_CURRENT_LIST_DIR}/demo_party.h ${CMAKE_CURRENT_LIST_DIR}/demo_party.cpp
    ${CMAKE_CURRENT_LIST_DIR}/state_bytes.h ${CMAKE_CURRENT_LIST_DIR}/state_bytes.cpp
)
# Users include "window/demo/...", as the other libraries are included.
target_include_directories(partyforge_demo PUBLIC ${PROJECT_SOURCE_DIR}/editor)
target_link_libraries(partyforge_demo PUBLIC partyforge_state Qt6::Core PRIVATE ZLIB::ZLIB)
