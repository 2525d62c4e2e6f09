// DOS error codes (int 21h: carry set, the code in AX).
#pragma once

#include <cstdint>

namespace vktrun {

// Also the answer to a seek before the file's start and to a bad subfunction of 42h, 57h, 44h or
// 1Fh-less 6Ch.
constexpr std::uint16_t kDosInvalidFunction = 1;
constexpr std::uint16_t kDosFileNotFound = 2;
constexpr std::uint16_t kDosPathNotFound = 3;
constexpr std::uint16_t kDosTooManyOpenFiles = 4;
constexpr std::uint16_t kDosAccessDenied = 5;
constexpr std::uint16_t kDosInvalidHandle = 6;
constexpr std::uint16_t kDosMemoryDestroyed = 7;
constexpr std::uint16_t kDosInsufficientMemory = 8;
constexpr std::uint16_t kDosInvalidBlock = 9;
constexpr std::uint16_t kDosInvalidAccess = 12;
constexpr std::uint16_t kDosInvalidDrive = 15;
constexpr std::uint16_t kDosCurrentDirectory = 16;
// FcbSearch gives it for a bad FCB drive or a blank name, so 11h answers FFh.
constexpr std::uint16_t kDosNoMoreFiles = 18;
// 5Ah finds this in AX after a failed create and tries the next name.
constexpr std::uint16_t kDosFileExists = 80;

}  // namespace vktrun
