# Run by cpack after it packed: the tarball's members in the order of the directory
# (which differs between file systems) are packed again sorted by name, owned by
# root, modes 644 and 755 whatever the umask, every time stamp the source's date,
# gzip without a time or name of its own.
foreach(_vk_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _vk_package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  get_filename_component(_vk_top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
  get_filename_component(_vk_parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
  execute_process(
    COMMAND tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX
            "--mtime=@$ENV{SOURCE_DATE_EPOCH}" -C "${_vk_parent}" -cf - "${_vk_top}"
    COMMAND gzip -9n
    OUTPUT_FILE "${_vk_package}.sorted"
    COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME "${_vk_package}.sorted" "${_vk_package}")
endforeach()
