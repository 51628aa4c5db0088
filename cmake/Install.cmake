# The installed layout: the program, kadrix-cli, the library, the catalogs, the pictures and
# fs.ini together in lib/kadrix (the program finds all of them beside itself), the two
# programs on the PATH through links, and the desktop's files in share/.
set(KADRIX_APP_DIR lib/kadrix)

install(TARGETS kadrix kadrix-cli RUNTIME DESTINATION ${KADRIX_APP_DIR})
install(TARGETS Lenscore LIBRARY DESTINATION ${KADRIX_APP_DIR} NAMELINK_SKIP)
install(DIRECTORY ${CMAKE_BINARY_DIR}/lang DESTINATION ${KADRIX_APP_DIR} FILES_MATCHING PATTERN "*.mo")
install(DIRECTORY ${CMAKE_BINARY_DIR}/images DESTINATION ${KADRIX_APP_DIR} FILES_MATCHING PATTERN "*.png"
  PATTERN CMakeFiles EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/fs.ini DESTINATION ${KADRIX_APP_DIR})

foreach(program kadrix kadrix-cli)
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK ../${KADRIX_APP_DIR}/${program} \"\${bin}/${program}\" SYMBOLIC)")
endforeach()

set(data ${PROJECT_SOURCE_DIR}/data)
install(FILES ${data}/io.kadrix.Kadrix.desktop DESTINATION share/applications)
install(FILES ${data}/io.kadrix.Kadrix.metainfo.xml DESTINATION share/metainfo)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${data}/icons/${size}/kadrix.png DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${data}/kadrix.1 ${data}/kadrix-cli.1 DESTINATION share/man/man1)
install(FILES ${data}/70-kadrix-digitizer.rules DESTINATION lib/udev/rules.d)
