// What the client shows of its own exchanges with the service on the console: a dry run's
// request (as text, or as one JSON document) and an answer's raw body, secrets masked in
// both. The transport only hands them over.
#pragma once

#include <string>

#include "utils/client.h"

namespace cli {

// A request as a dry run shows it: the signature and secret values masked, as text or as
// {"Method","Url","Headers","Body","CanonicalRequest","StringToSign"}.
std::string DryRunText(const utils::HttpRequest& request);
std::string DryRunJson(const utils::HttpRequest& request);

enum class DryRunForm { kText, kJson };
// What a dry run's client hands its request to: the request written on standard output in
// that form; false when it could not be written.
utils::Client::DryRunShow DryRunShower(DryRunForm form);

// The answer as the "body: " line, shown as errors show it (utils::ShownBody).
void PrintBody(const std::string& body);

}  // namespace cli
