# Run by "cmake --install" (see install.cmake): the scheduling examples,
# configured for the programs' installed place, into the documentation.
function(sundial_install_example template destination)
  get_filename_component(name ${template} NAME_WLE)
  configure_file(${SUNDIAL_SOURCE_DIR}/contrib/${template} ${SUNDIAL_WORK_DIR}/${name} @ONLY)
  file(INSTALL ${SUNDIAL_WORK_DIR}/${name}
       DESTINATION ${CMAKE_INSTALL_PREFIX}/${SUNDIAL_INSTALL_DOCDIR}/${destination})
endfunction()

set(SUNDIAL_BINDIR ${CMAKE_INSTALL_PREFIX}/${SUNDIAL_INSTALL_BINDIR})
sundial_install_example(systemd/sundial@.service.in examples/systemd)
sundial_install_example(systemd/sundial@.timer.in examples/systemd)
sundial_install_example(cron/sundial.cron.in examples)
