// The page writes no files: the command line's check of a video file's name, which the native
// program makes with its video writer, always refuses here, and PNG encoding (libpng) has no part
// in the page. Weak, so that a definition in a source file the page also builds takes its place.
// The file writer's calls that the browser's C library lacks fail as unsupported; they are never
// reached, as the page opens no file to write.
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

__attribute__((weak)) bool VideoContainerOk(const std::string&, std::string* why) {
  if (why) *why = "a web page writes no video";
  return false;
}

__attribute__((weak)) bool EncodePng(const std::uint32_t*, int, int, std::ptrdiff_t,
                                     std::vector<std::uint8_t>&, std::string* error) {
  if (error) *error = "a web page writes no pictures";
  return false;
}

}  // namespace host

extern "C" {

__attribute__((weak)) ssize_t getrandom(void*, size_t, unsigned) {
  errno = ENOSYS;
  return -1;
}

__attribute__((weak)) int sync_file_range(int, off_t, off_t, unsigned) {
  errno = ENOSYS;
  return -1;
}

}  // extern "C"
