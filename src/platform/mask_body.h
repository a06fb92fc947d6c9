// Masks the values of secret keys in a service answer that could not be decoded, before it
// is logged or shown. Works on any bytes (cut-off JSON, an HTML page), not on parsed JSON.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Each string value of "AccessKeySecret", "Token", "JuiceFsToken", "Zo7AccessKeySecret",
// "SparkPassword", "--token" or "--zo7-secret-key" (key in any letter case, then optional blanks, a
// colon, optional blanks) becomes "******", even when the body ends inside it; an empty value stays
// empty. Every other byte is kept as it is.
std::string MaskBodySecrets(std::string_view body);

}  // namespace platform
