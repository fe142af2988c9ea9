// The page writes no files: the command line's check of a video file's name, which the native
// program makes with its video writer, always refuses here. Weak, so that a definition in a
// source file the page also builds takes its place.
#include <string>

namespace host {

__attribute__((weak)) bool VideoContainerOk(const std::string&, std::string* why) {
  if (why) *why = "a web page writes no video";
  return false;
}

}  // namespace host
