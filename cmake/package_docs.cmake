# Run by CPack on the staged files before it packs them: compresses the manual page and adds the
# changelog, both with gzip -9n as Debian's tools do (no name or time stamp, so the package is
# the same on every build).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man6/*.6")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${page}")
  endif()
endforeach()
file(GLOB_RECURSE docdirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/velmora")
foreach(dir ${docdirs})
  if(IS_DIRECTORY "${dir}")
    execute_process(COMMAND gzip -9nc "${VELMORA_PACKAGE_CHANGELOG}"
                    OUTPUT_FILE "${dir}/changelog.gz" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot write ${dir}/changelog.gz")
    endif()
  endif()
endforeach()
