# The layers of src/, bottom to top. A folder includes only folders of lower
# layers; folders that share a layer (the features) do not include each other.
# A folder's own files are core (velkor_core, QtCore at most); its widgets/
# sub-folder holds the widgets (velkor_app), and core files never include them.
set(VELKOR_SRC_LAYERS
  "base"
  "settings"
  "editor"
  "navigation"
  "dosscreen"
  "build"
  "wizard options colourdlg dressing debugmode"
  "mainwnd"
  "app"
)

# Adds the current folder's sources: its *.cpp to velkor_core and its
# widgets/*.cpp to velkor_app. Files named after EXCEPT (relative to the
# folder) are left out, for programs the folder builds itself.
function(velkor_add_folder_sources)
  cmake_parse_arguments(arg "" "" "EXCEPT" ${ARGN})
  list(TRANSFORM arg_EXCEPT PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  file(GLOB core CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(core)
    target_sources(velkor_core PRIVATE ${core})
  endif()
  if(VELKOR_BUILD_APP)
    file(GLOB widgets CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/widgets/*.cpp)
    if(arg_EXCEPT)
      list(REMOVE_ITEM widgets ${arg_EXCEPT})
    endif()
    if(widgets)
      target_sources(velkor_app PRIVATE ${widgets})
    endif()
  endif()
endfunction()
