# chromlet_layering_test()
#
# Writes layering-links.txt into the build folder: one line per library of ours,
# "target folder link link ...", with the links as CMake holds them (our targets by name, Qt as
# "Qt", other outside libraries left out). The test layering.OneWay then runs
# scripts/check-layering over it and the sources: the link graph must have no cycle, and every
# source file may include only its own library's folder and those its library links, directly or
# through others. Call it once every folder has been added.
function(chromlet_layering_test)
  get_property(parts GLOBAL PROPERTY CHROMLET_LAYERING_PARTS)
  # The program and the chart finder are made without chromlet_module.
  if(TARGET chromlet)
    list(APPEND parts "chromlet=app")
  endif()
  if(TARGET patchgrid_objects)
    list(APPEND parts "patchgrid_objects=patchgrid")
  endif()
  set(lines "")
  foreach(part ${parts})
    string(REPLACE "=" ";" pair ${part})
    list(GET pair 0 target)
    list(GET pair 1 folder)
    get_target_property(links ${target} LINK_LIBRARIES)
    set(kept "")
    foreach(link ${links})
      if(link MATCHES "^Qt6::")
        list(APPEND kept Qt)
      elseif(link MATCHES "^(chromlet|patchgrid)" AND TARGET ${link})
        list(APPEND kept ${link})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES kept)
    list(JOIN kept " " kept)
    string(APPEND lines "${target} ${folder} ${kept}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layering-links.txt "${lines}")
  add_test(NAME layering.OneWay
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/scripts/check-layering
            ${CMAKE_BINARY_DIR}/layering-links.txt ${CMAKE_SOURCE_DIR})
endfunction()
