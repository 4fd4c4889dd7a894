// Writes packed archives: "QLPK", the entry count and the catalog's offset,
// then every entry's bytes (plain, or as one compressed block), then the
// catalog as one compressed block.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace packwriter {

// precompressed: the bytes already are one compressed block (header and
// stream), stored as they are and flagged compressed.
enum class Store { automatic, plain, compressed, precompressed };

class Archive {
 public:
  // Adds an entry. automatic stores the compressed block when it is smaller
  // than the bytes themselves; an empty entry is always plain.
  void add(std::string name, std::span<const uint8_t> data, Store how = Store::automatic);
  void add(std::string name, std::string_view text, Store how = Store::automatic);

  // Adds a file of the file system under the given entry name. 0 or an
  // error code of the file layer.
  int32_t addFile(const std::string& path, std::string name, Store how = Store::automatic);

  // Adds every file below a folder, named by its path relative to the
  // folder with "\" between parts (the names a mounted folder serves).
  int32_t addFolder(const std::string& folder, Store how = Store::automatic);

  // The whole archive. 0, or 10 for an archive without entries or one too
  // large for 32-bit offsets, or the compressor's code.
  int32_t build(std::vector<uint8_t>& out) const;

  // Builds and writes the archive to a path. 0 or an error code.
  int32_t write(const std::string& path) const;

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string name;
    std::vector<uint8_t> data;
    Store how;
  };
  std::vector<Entry> entries_;
};

// Writes bytes to a path through the file layer (binary, created or
// truncated). 0 or an error code.
int32_t writeFile(const std::string& path, std::span<const uint8_t> bytes);

// Reads a loose file whole. 0 or an error code.
int32_t readFile(const std::string& path, std::vector<uint8_t>& out);

}  // namespace packwriter
