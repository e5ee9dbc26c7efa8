// Writes "LITP" light parameter blocks for tests, field by field, so that any field can be spoiled:
// the magic, the version, and any number of values (41 make a whole block).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

std::vector<uint8_t> BuildLITP(const std::vector<float>& values, int32_t version = 0,
                               const std::string& magic = "LITP");

}  // namespace testsupport
