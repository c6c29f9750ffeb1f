# Support libraries of the test, fuzz and benchmark programs; included by tests/ and bench/, which may be
# built one without the other.
include_guard(GLOBAL)

add_library(vxtestenv STATIC ${CMAKE_CURRENT_LIST_DIR}/test_env.cpp)
# Points vxg at the shared record, as the component does; an object library, so that it is linked in.
add_library(vxsharedrecord OBJECT ${CMAKE_CURRENT_LIST_DIR}/shared_record.cpp)
target_link_libraries(vxsharedrecord PRIVATE vxtonekit)
