# The Windows archive's documents, made at build time: text with CR LF line
# ends, which every Windows editor shows as lines, and the manual pages as
# HTML pages, which a browser shows (Windows has no man).
#
# Run as a script, it writes one text file with CR LF line ends:
#   cmake -DIN=FILE -DOUT=FILE -P windows_documents.cmake
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${IN}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${OUT}" "${text}")
  return()
endif()

set(sundial_windows_documents_dir ${CMAKE_BINARY_DIR}/windows-documents)
set(sundial_windows_documents_script ${CMAKE_CURRENT_LIST_FILE})
add_custom_target(sundial_windows_documents ALL)

# Installs each file into DESTINATION of the archive: text files with CR LF
# line ends, pictures as they are.
function(sundial_windows_documents destination)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    if(name MATCHES "\\.png$")
      install(FILES ${file} DESTINATION ${destination} COMPONENT documents)
      continue()
    endif()
    set(made ${sundial_windows_documents_dir}/${destination}/${name})
    add_custom_command(OUTPUT ${made}
      COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${made} -P ${sundial_windows_documents_script}
      DEPENDS ${file} ${sundial_windows_documents_script}
      COMMENT "CR LF copy of ${name}")
    list(APPEND made_files ${made})
    install(FILES ${made} DESTINATION ${destination} COMPONENT documents)
  endforeach()
  string(MAKE_C_IDENTIFIER "${destination}" tag)
  add_custom_target(sundial_windows_documents_${tag} DEPENDS ${made_files})
  add_dependencies(sundial_windows_documents sundial_windows_documents_${tag})
endfunction()

# Installs each manual page into DESTINATION of the archive as PAGE.html
# (sundial.1.html), made with mandoc; without mandoc the archive has none.
function(sundial_windows_manual_pages destination)
  find_program(SUNDIAL_MANDOC mandoc)
  if(NOT SUNDIAL_MANDOC)
    message(STATUS "The Windows archive will have no manual pages: install mandoc")
    return()
  endif()
  foreach(page ${ARGN})
    get_filename_component(name ${page} NAME)
    set(made ${sundial_windows_documents_dir}/${destination}/${name}.html)
    add_custom_command(OUTPUT ${made}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${sundial_windows_documents_dir}/${destination}
      COMMAND ${SUNDIAL_MANDOC} -T html -O man=%N.%S.html ${page} > ${made}
      DEPENDS ${page}
      COMMENT "HTML page of ${name}")
    list(APPEND made_files ${made})
    install(FILES ${made} DESTINATION ${destination} COMPONENT manuals)
  endforeach()
  add_custom_target(sundial_windows_manual_pages DEPENDS ${made_files})
  add_dependencies(sundial_windows_documents sundial_windows_manual_pages)
endfunction()
