#include "cli/console_output.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/json.h"
#include "platform/mask_body.h"
#include "platform/strings.h"

namespace cli {
namespace {

using utils::HttpRequest;
using utils::MaskedRequestBody;

// The headers as sent: the request's, then the Host libcurl adds from the signed value.
std::vector<std::pair<std::string, std::string>> shownHeaders(const HttpRequest& request) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [name, value] : request.headers) {
    std::string shown = value;
    if (platform::EqualFold(name, "Authorization")) {
      // The scope and the signed headers say what was signed; the signature is a credential.
      constexpr std::string_view kSignature = "Signature=";
      std::size_t at = shown.find(kSignature);
      if (at != std::string::npos) shown = shown.substr(0, at + kSignature.size()) + "******";
    }
    headers.emplace_back(name, std::move(shown));
  }
  headers.emplace_back("Host", request.host);
  return headers;
}

// What a dry run shows of a request. The payload hash and the hash of the canonical request
// (which holds the payload hash) are digests of the body: beside a masked body they would let
// anyone confirm a guess at a secret offline, so they are masked with it.
struct ShownRequest {
  std::string url;
  std::string body;
  std::string canonical_request;
  std::string string_to_sign;
};

std::string withLastLineMasked(const std::string& text) {
  std::size_t line = text.rfind('\n');
  return text.substr(0, line == std::string::npos ? 0 : line + 1) + std::string(platform::kMasked);
}

ShownRequest shownRequest(const HttpRequest& request) {
  ShownRequest shown{platform::MaskUrlPasswords(request.url), MaskedRequestBody(request.body),
                     request.canonical_request, request.string_to_sign};
  if (shown.body != request.body) {
    shown.canonical_request = withLastLineMasked(shown.canonical_request);
    shown.string_to_sign = withLastLineMasked(shown.string_to_sign);
  }
  return shown;
}

}  // namespace

std::string DryRunText(const HttpRequest& request) {
  const ShownRequest shown = shownRequest(request);
  std::string out = request.method + " " + shown.url + "\n";
  for (const auto& [name, value] : shownHeaders(request)) out += name + ": " + value + "\n";
  out += "\n" + shown.body + "\n\ncanonical request:\n" + shown.canonical_request +
         "\n\nstring to sign:\n" + shown.string_to_sign + "\n";
  return out;
}

std::string DryRunJson(const HttpRequest& request) {
  const ShownRequest shown = shownRequest(request);
  std::string headers;
  for (const auto& [name, value] : shownHeaders(request)) {
    if (!headers.empty()) headers += ',';
    headers += platform::JsonQuote(name) + ":" + platform::JsonQuote(value);
  }
  return fmt::format(
      R"({{"Method":{},"Url":{},"Headers":{{{}}},"Body":{},"CanonicalRequest":{},"StringToSign":{}}})"
      "\n",
      platform::JsonQuote(request.method), platform::JsonQuote(shown.url), headers,
      platform::JsonQuote(shown.body), platform::JsonQuote(shown.canonical_request),
      platform::JsonQuote(shown.string_to_sign));
}

utils::Client::DryRunShow DryRunShower(DryRunForm form) {
  return [form](const HttpRequest& request) {
    return platform::console::DocumentPiece(form == DryRunForm::kJson ? DryRunJson(request)
                                                                      : DryRunText(request));
  };
}

// The raw answer reaches the console, so secret values a service might echo are masked,
// and an answer of hundreds of megabytes is cut rather than flooding the terminal.
void PrintBody(const std::string& body) {
  platform::console::Plain("body:  " + MaskedRequestBody(utils::ShownBody(body)) + "\n");
}

}  // namespace cli
