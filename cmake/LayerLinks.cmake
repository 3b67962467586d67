# korvenel_write_layer_links(FILE): writes what every target of the project links, one link a
# line: "<target> <its folder> <linked target> <that target's folder>", folders relative to the
# project's root ("." for the root itself). scripts/check-layers --links FILE holds the links
# to the same rule as the includes, so a link that points up the layers fails the build.
# Called at the end of the top-level CMakeLists.txt, once every target is defined. Imported
# targets, targets from outside the project (GoogleTest) and interface targets (the warning
# options) are not layers and are left out.

function(korvenel_layer_folder Target Out)
  set(folder "")
  get_target_property(imported ${Target} IMPORTED)
  get_target_property(type ${Target} TYPE)
  if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(dir ${Target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    if(folder STREQUAL "")
      set(folder ".")
    elseif(folder MATCHES "^\\.\\./" OR IS_ABSOLUTE "${folder}")
      set(folder "")
    endif()
  endif()
  set(${Out} "${folder}" PARENT_SCOPE)
endfunction()

function(korvenel_targets_under Dir Out)
  get_property(targets DIRECTORY ${Dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${Dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    korvenel_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${Out} ${targets} PARENT_SCOPE)
endfunction()

function(korvenel_write_layer_links File)
  korvenel_targets_under(${PROJECT_SOURCE_DIR} targets)
  set(text "")
  foreach(target IN LISTS targets)
    korvenel_layer_folder(${target} from)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(from STREQUAL "" OR NOT links)
      continue()
    endif()
    foreach(link IN LISTS links)
      if(TARGET ${link})
        korvenel_layer_folder(${link} to)
        if(NOT to STREQUAL "")
          string(APPEND text "${target} ${from} ${link} ${to}\n")
        endif()
      endif()
    endforeach()
  endforeach()
  file(WRITE ${File} "${text}")
endfunction()
