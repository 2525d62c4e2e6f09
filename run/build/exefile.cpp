#include "run/build/exefile.h"

#include <cstddef>
#include <cstdint>

namespace vktrun {
namespace {

// Where the image keeps DGROUP's paragraph (after the start-up's jump and
// the word with the end of the code), and so what the relocation entry
// names.
constexpr std::size_t kDgroupWord = 5;
// The header: 28 bytes of fields, the relocation entry, padded to whole
// paragraphs.
constexpr std::size_t kRelocationTable = 0x1C;
constexpr std::size_t kHeaderParagraphs = 2;
constexpr std::uint32_t kDgroupBytes = 0x10000;
constexpr std::uint16_t kStackTop = 0xFFFE;

void PutWord(std::string& s, std::size_t at, std::uint32_t value) {
  s[at] = static_cast<char>(value & 0xFF);
  s[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

bool MakeExeFile(const std::string& image, std::string& exe) {
  if (image.size() < kDgroupWord + 2) return false;
  std::uint32_t dgroup = static_cast<unsigned char>(image[kDgroupWord]) |
                         static_cast<std::uint32_t>(static_cast<unsigned char>(image[kDgroupWord + 1])) << 8;
  std::size_t dataStart = static_cast<std::size_t>(dgroup) * 16;
  // The code fits in its segment and the initialised data in DGROUP.
  if (dgroup > 0x1000 || dataStart > image.size() || image.size() - dataStart > kDgroupBytes) return false;
  std::uint32_t data = static_cast<std::uint32_t>(image.size() - dataStart);
  std::string header(kHeaderParagraphs * 16, '\0');
  std::size_t total = header.size() + image.size();
  header[0] = 'M';
  header[1] = 'Z';
  PutWord(header, 0x02, static_cast<std::uint32_t>(total % 512));
  PutWord(header, 0x04, static_cast<std::uint32_t>((total + 511) / 512));
  PutWord(header, 0x06, 1);  // relocation entries
  PutWord(header, 0x08, kHeaderParagraphs);
  PutWord(header, 0x0A, (kDgroupBytes - data + 15) / 16);  // minimum allocation
  PutWord(header, 0x0C, 0xFFFF);                           // maximum allocation
  PutWord(header, 0x0E, dgroup);                           // SS
  PutWord(header, 0x10, kStackTop);                        // SP
  PutWord(header, 0x12, 0);                                // checksum, unused
  PutWord(header, 0x14, 0);                                // IP
  PutWord(header, 0x16, 0);                                // CS
  PutWord(header, 0x18, kRelocationTable);
  PutWord(header, 0x1A, 0);  // overlay number
  PutWord(header, kRelocationTable, kDgroupWord);
  PutWord(header, kRelocationTable + 2, 0);
  exe = header + image;
  return true;
}

}  // namespace vktrun
