# The Windows build: Winsock for the socket layer, the program's resources, and the zip that ships it.
target_link_libraries(skarvel_core PUBLIC ws2_32 iphlpapi)

# The dedicated server is a console program like the game: its log and console are the terminal's.
if(TARGET skarvel-server)
  target_link_options(skarvel-server PRIVATE -mconsole)
endif()

if(TARGET skarvel)
  enable_language(RC)
  set(SKARVEL_MANIFEST ${CMAKE_CURRENT_LIST_DIR}/windows/skarvel.manifest)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/skarvel.rc.in ${CMAKE_BINARY_DIR}/generated/skarvel.rc @ONLY)
  target_sources(skarvel PRIVATE ${CMAKE_BINARY_DIR}/generated/skarvel.rc)
  set_source_files_properties(${CMAKE_BINARY_DIR}/generated/skarvel.rc PROPERTIES OBJECT_DEPENDS ${SKARVEL_MANIFEST})
  # A console program, so that stderr and the command line's answers reach the terminal it starts from.
  target_link_options(skarvel PRIVATE -mconsole)

  # The zip holds one folder laid out as the run folder: the program, its pictures, sounds and settings.
  install(TARGETS skarvel RUNTIME DESTINATION .)
  if(TARGET skarvel-server)
    install(TARGETS skarvel-server RUNTIME DESTINATION .)
  endif()
  install(DIRECTORY ${SKARVEL_RUN_DIR}/bitmaps ${SKARVEL_RUN_DIR}/sounds DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/data/system/config.cfg DESTINATION system)
  # Windows players get their own short readme, not the Linux one that starts with ./scripts/play.sh.
  install(FILES ${CMAKE_SOURCE_DIR}/data/windows/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME skarvel)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME skarvel-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
  include(CPack)
endif()
