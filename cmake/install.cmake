# Installation, in components, and the Windows archive. The operator tools
# are installed when their targets exist, and every manual page under man/.
#
#   cmake --install BUILD [--prefix /usr/local]             everything
#   cmake --install BUILD --component programs|examples|manuals|documents
#   cpack -G ZIP    (in the Windows build: the .exe files, documents, examples)
#
# The Debian package (debian/rules) installs everything into debian/tmp
# and takes from there what debian/sundial.install names.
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
# The README links to the maintainers' pages in docs/ and shows its picture.
file(GLOB sundial_document_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md
                                                   ${PROJECT_SOURCE_DIR}/docs/*.png)
file(GLOB sundial_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-8])

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_documents.cmake)
  # The archive is unpacked into one folder on the host: the programs and
  # the documents at its top, the examples and the manual pages beside them.
  # Its README is the Windows operator's (the Linux one speaks of doscmd,
  # the drive variables and apt-get), and doscmd, which is not built for
  # Windows, has no manual page in it.
  install(TARGETS ${sundial_programs} RUNTIME DESTINATION . COMPONENT programs)
  sundial_windows_documents(. ${PROJECT_SOURCE_DIR}/contrib/windows/README.md
                              ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  sundial_windows_documents(docs ${sundial_document_pages})
  list(FILTER sundial_man_pages EXCLUDE REGEX "/doscmd\\.1$")
  sundial_windows_manual_pages(man ${sundial_man_pages})
  install(FILES ${sundial_examples} ${PROJECT_SOURCE_DIR}/contrib/windows/sundial-task.xml
          DESTINATION examples COMPONENT examples)

  set(CPACK_PACKAGE_NAME sundial)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "The SUNDIAL authors")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME sundial-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
else()
  install(TARGETS ${sundial_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT programs)
  foreach(page ${sundial_man_pages})
    string(REGEX REPLACE "^.*\\.([1-8])$" "\\1" section "${page}")
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT manuals)
  endforeach()
  install(FILES ${sundial_documents} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documents)
  install(FILES ${sundial_document_pages} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
          COMPONENT documents)

  install(FILES ${sundial_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
          COMPONENT examples)
  # The scheduling examples name the installed programs, under the prefix
  # given when installing.
  install(CODE "
    set(SUNDIAL_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\")
    set(SUNDIAL_WORK_DIR \"${CMAKE_BINARY_DIR}/installed-examples\")
    set(SUNDIAL_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(SUNDIAL_INSTALL_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_examples.cmake\")" COMPONENT examples)
endif()
