# dide.exe: the Win32 program with its icon, manifest and version resource.
enable_language(RC)

add_executable(dide WIN32 main.cpp resources/dide.rc)
target_link_libraries(dide PRIVATE dide_app dide_ui)

# The resource script finds dide.ico and dide.manifest beside itself and the
# resource numbers by their path from the top.
set_source_files_properties(resources/dide.rc PROPERTIES
  COMPILE_DEFINITIONS
    "DIDE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};DIDE_VERSION_MINOR=${PROJECT_VERSION_MINOR};DIDE_VERSION_PATCH=${PROJECT_VERSION_PATCH}"
  INCLUDE_DIRECTORIES "${CMAKE_CURRENT_SOURCE_DIR}/resources"
  OBJECT_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/resources/dide.ico;${CMAKE_CURRENT_SOURCE_DIR}/resources/dide.manifest;${PROJECT_SOURCE_DIR}/ui/win32/ResourceIds.h")

# The released program carries no symbol table.
target_link_options(dide PRIVATE $<$<CONFIG:Release>:-s>)
