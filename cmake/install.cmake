# Installation and packages. The operator tools are installed when their
# targets exist, and every manual page under man/.
#
#   cmake --install BUILD [--prefix /usr/local]
#   cpack -G DEB    (in BUILD: package sundial_<version>_<arch>.deb)
#   cpack -G ZIP    (in the Windows build: the .exe files and examples)
include(GNUInstallDirs)

set(sundial_programs sundial)
foreach(program doscmd sundial-check sundial-preview)
  if(TARGET ${program})
    list(APPEND sundial_programs ${program})
  endif()
endforeach()

set(sundial_examples ${PROJECT_SOURCE_DIR}/demo/work/SUNDIAL.CFG
                     ${PROJECT_SOURCE_DIR}/demo/work/WELCOME.TPL)
set(sundial_documents ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
                      ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
# The README links to the pages and the picture in docs/: they go beside it.
set(sundial_document_dir ${PROJECT_SOURCE_DIR}/docs)

if(WIN32)
  # The archive is unpacked into one folder on the host: the programs and
  # the documents at its top, the examples beside them.
  install(TARGETS ${sundial_programs} RUNTIME DESTINATION .)
  install(FILES ${sundial_documents} DESTINATION .)
  install(DIRECTORY ${sundial_document_dir} DESTINATION .)
  install(FILES ${sundial_examples} ${PROJECT_SOURCE_DIR}/contrib/windows/sundial-task.xml
          DESTINATION examples)
else()
  install(TARGETS ${sundial_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  file(GLOB sundial_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-8])
  foreach(page ${sundial_man_pages})
    string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section "${page}")
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  install(FILES ${sundial_documents} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY ${sundial_document_dir} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Debian looks for the licence under this name.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

  install(FILES ${sundial_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # The scheduling examples name the installed programs, under the prefix
  # given when installing (cpack installs under /usr).
  install(CODE "
    set(SUNDIAL_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(SUNDIAL_WORK_DIR \"${CMAKE_BINARY_DIR}/installed-examples\")
    set(SUNDIAL_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(SUNDIAL_INSTALL_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_examples.cmake\")")
endif()

set(CPACK_PACKAGE_NAME sundial)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The SUNDIAL authors")
set(CPACK_PACKAGE_CONTACT "The SUNDIAL authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "rebuilds a NORVEL bulletin-board display screen by the time of day")
set(CPACK_PACKAGE_DESCRIPTION
    "SUNDIAL rebuilds one display screen of a NORVEL bulletin-board host so that\n\
it greets the next caller by the time of day. doscmd is the small command\n\
interpreter it needs on a Linux host.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build[^/]*/" "/\\\\.git")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME sundial-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The dependencies are those of the programs as linked: none when they
  # are static.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
