// Masks the values of secret keys in text that is no decoded record (an answer that could not
// be decoded, a message, a string value holding JSON of its own) before it is logged or shown.
// Works on any bytes (cut-off JSON, an HTML page), not on parsed JSON.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Whether a JSON key names a secret: "AccessKeySecret", "Token", "JuiceFsToken",
// "Zo7AccessKeySecret", "SparkPassword", "--token" or "--zo7-secret-key", in any letter case.
bool IsSecretKey(std::string_view key);

// Calls `masked(begin, end)`, in order, for each string value of a secret key in the text: the
// key quoted, then optional blanks, a colon, optional blanks and the quoted value; [begin, end)
// is what stands between the value's quotes, or up to the end when the text ends inside it.
// Keys and values escaped inside a JSON string (\"Token\":\"x\"), at any depth, count too.
void ForEachSecretValue(std::string_view text,
                        const std::function<void(std::size_t begin, std::size_t end)>& masked);

// The text with each secret value found by ForEachSecretValue replaced by "******", and the
// password of each URL written in it too (MaskUrlPasswords); an empty value stays empty. Every
// other byte is kept as it is.
std::string MaskBodySecrets(std::string_view body);

// The text with the password of every URL's user information written as "******": the user
// stays, so "s3://AK:x@bucket/a.jar" reads "s3://AK:******@bucket/a.jar". A password may hold
// a slash (object-storage secrets do); "host:8080/a@b", a port and a path, is left alone.
std::string MaskUrlPasswords(std::string_view text);

}  // namespace platform
