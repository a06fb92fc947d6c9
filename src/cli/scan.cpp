#include "cli/scan.h"

#include "cli/options.h"
#include "logging/log.h"
#include "platform/strings.h"

namespace cli {

platform::Result<bool> RejectUnknown(std::string_view name) {
  std::string shown = MaskedArgument(name);
  logging::Infof("Unknown option: {}", shown);
  return platform::Fail("Unknown option: " + shown);
}

platform::Result<ScanEnd> ScanArgs(const std::vector<std::string>& args, datas::EngineId engine,
                                   const OptionHandler& handle, const UnknownHandler& unknown) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    InlineOption parsed = SplitInline(args[i]);
    const OptionSpec* option = FindOption(parsed.name);
    if (option == nullptr) {
      auto go_on = unknown(parsed.name);
      if (!go_on) return std::unexpected(go_on.error());
      if (!*go_on) return ScanEnd{ScanEnd::How::kStopped, i};
      continue;
    }
    std::string_view name = option->name;
    std::string value = std::move(parsed.value);
    if (datas::TakesNoValue(*option, engine)) {
      value.clear();
      if (option->kind == datas::ValueKind::kNoneOrCount && i + 1 < args.size() &&
          platform::ParseInt(args[i + 1]).ok) {
        value = args[++i];
      }
    } else if (value.empty()) {
      if (i + 1 == args.size()) {
        logging::Errorf("Missing value for option: {}", name);
        return ScanEnd{ScanEnd::How::kMissingValue, i};
      }
      value = args[++i];
    }
    if (auto applied = handle(name, value); !applied) return std::unexpected(applied.error());
  }
  return ScanEnd{};
}

}  // namespace cli
