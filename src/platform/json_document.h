// The one JSON document a script reads from a run, kept until the run knows how it ended:
// a copy of a record, written masked and as it goes (never escaped into one string), or the
// mark of a document already written while it was made (a list's).
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/json_out.h"
#include "platform/record.h"

namespace platform {

class JsonDocument {
 public:
  // No document: written as {}.
  JsonDocument() = default;

  // The record's JSON form; a copy of it is kept.
  template <class T>
  static JsonDocument Of(T value);
  // A document that went out as it was made: nothing is left to write.
  static JsonDocument Written() {
    JsonDocument document;
    document.written_ = true;
    return document;
  }

  bool Empty() const { return !write_ && !written_; }
  bool AlreadyWritten() const { return written_; }

  // Writes the document masked (and through `masker`, when given), then a line end, in pieces
  // handed to `sink`; `more` (members as JSON text, "\"Key\":value", masked by whoever makes
  // them) close its outer object.
  // False when the sink refused a piece.
  bool WriteTo(const JsonOut::Sink& sink, std::string_view more = {},
               JsonOut::Masker masker = {}) const {
    if (written_) return true;
    JsonOut out(sink, /*mask=*/true);
    if (masker) out.SetMasker(std::move(masker));
    if (write_) {
      write_(out, more);
    } else {
      out.Raw('{');
      out.Raw(more);
      out.Raw('}');
    }
    out.Raw('\n');
    return out.Flush();
  }

 private:
  std::function<void(JsonOut&, std::string_view)> write_;
  bool written_ = false;
};

template <class T>
JsonDocument JsonDocument::Of(T value) {
  JsonDocument document;
  auto held = std::make_shared<const T>(std::move(value));
  document.write_ = [held](JsonOut& out, std::string_view more) {
    if constexpr (Record<T>) {
      out.Raw('{');
      bool first = true;
      record_detail::appendJsonFields(out, *held, first);
      if (!more.empty()) {
        if (!first) out.Raw(',');
        out.Raw(more);
      }
      out.Raw('}');
    } else {
      WriteJson(out, *held);
    }
  };
  return document;
}

}  // namespace platform
