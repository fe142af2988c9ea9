// Writes carried data as a C++ source file: one byte array, sixteen values a line. The file is
// written beside its place and renamed, so a failed tool never leaves half a source behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace carried {

// comment: who made it from what; header: the include that declares the array.
inline bool WriteByteArray(const std::string& path, const std::string& comment,
                           const std::string& header, const std::string& name,
                           const std::vector<std::uint8_t>& bytes) {
  std::ostringstream s;
  s << "// " << comment << " Do not edit.\n"
    << "#include \"" << header << "\"\n\n"
    << "const std::uint8_t " << name << "[" << bytes.size() << "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i)
    s << (i % 16 ? " " : "\n    ") << static_cast<int>(bytes[i]) << ",";
  s << "\n};\n";
  const std::string tmp = path + ".tmp";
  std::ofstream f(tmp, std::ios::binary);
  f << s.str();
  f.close();
  if (!f) {
    std::remove(tmp.c_str());
    return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// WriteByteArray at the end of a tool's main: its exit status, 1 once it has said that it
// cannot write.
inline int WriteByteArrayStatus(const std::string& path, const std::string& comment,
                                const std::string& header, const std::string& name,
                                const std::vector<std::uint8_t>& bytes) {
  if (WriteByteArray(path, comment, header, name, bytes)) return 0;
  std::cerr << path << ": error: cannot write\n";
  return 1;
}

// Opens a tool's source file, or says that it cannot.
inline bool OpenSource(const std::string& path, std::ifstream& in,
                       std::ios::openmode mode = std::ios::in) {
  in.open(path, mode);
  if (!in) std::cerr << path << ": error: cannot open\n";
  return static_cast<bool>(in);
}

}  // namespace carried
