# Run by CPack on the staged files before it packs them, to make them what Debian's own tools
# would: the manual page compressed and the changelog added, both with gzip -9n (no name or time
# stamp, so the package is the same on every build); the compiler's .comment section stripped
# from the executable and its video module, as dh_strip does; and the LICENSE file left out of
# the documents, since the copyright file carries its text (Debian keeps licences there alone).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man6/*.6")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${page}")
  endif()
endforeach()
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${VELMORA_INSTALL_BINDIR}/velmora"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/velmora-video.so")
foreach(program ${programs})
  execute_process(COMMAND "${VELMORA_STRIP}" --remove-section=.comment "${program}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${program}")
  endif()
endforeach()
file(GLOB_RECURSE docdirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/velmora")
foreach(dir ${docdirs})
  if(IS_DIRECTORY "${dir}")
    file(REMOVE "${dir}/LICENSE")
    execute_process(COMMAND gzip -9nc "${VELMORA_PACKAGE_CHANGELOG}"
                    OUTPUT_FILE "${dir}/changelog.gz" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot write ${dir}/changelog.gz")
    endif()
  endif()
endforeach()
