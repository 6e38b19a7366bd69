// Base64 with padding, for data carried inside the picture's markup.
#pragma once

#include <string>
#include <string_view>

namespace report {

std::string base64(std::string_view bytes);

}  // namespace report
