/*
 * Both helpers open the file in binary mode, so line ends and zero bytes keep their exact values
 * on Windows too.
 */
#pragma once
// Writing and reading a test file byte for byte.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace pm::testing {

inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Stream buffer iterators skip no white space; a file that did not open gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace pm::testing
