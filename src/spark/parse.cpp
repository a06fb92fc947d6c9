#include "spark/parse.h"

#include "logging/log.h"
#include "platform/strings.h"

namespace spark {

std::string_view FindCliOption(std::string_view name) {
  for (std::string_view option : opts) {
    if (option == name) return option;
  }
  return {};
}

bool IsSecretOption(std::string_view name) {
  return name == "--token" || name == "--zo7-secret-key";
}

std::string LoggedValue(std::string_view name, std::string_view value) {
  return IsSecretOption(name) ? platform::Mask(value) : std::string(value);
}

InlineOption SplitInline(std::string_view argument) {
  // Leftmost match of "(--[^=]+)=(.+)": a "--", at least one character before the next
  // "=", and at least one character after it up to the end of the line.
  for (std::size_t start = argument.find("--"); start != std::string_view::npos;
       start = argument.find("--", start + 1)) {
    std::size_t eq = argument.find('=', start + 2);
    if (eq == std::string_view::npos) break;  // no later start can find an "=" either
    if (eq == start + 2) continue;
    std::size_t end = argument.find('\n', eq + 1);
    if (end == std::string_view::npos) end = argument.size();
    if (end == eq + 1) continue;
    return {std::string(argument.substr(start, eq - start)),
            std::string(argument.substr(eq + 1, end - eq - 1))};
  }
  return {std::string(argument), {}};
}

bool IsGigabyteSize(std::string_view text) {
  if (text.size() < 2) return false;
  char unit = text.back();
  if (unit != 'g' && unit != 'G') return false;
  for (char c : text.substr(0, text.size() - 1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

SparkSubmit::SparkSubmit() { SparkSubmitData.Params.emplace(); }

void SparkSubmit::Record(std::string_view option, std::string_view value) {
  (*SparkSubmitData.Params)[std::string(option)] = std::string(value);
}

void SparkSubmit::HandleConf(std::string_view value) {
  std::size_t eq = value.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = value.substr(0, eq);
  std::string_view conf_value = value.substr(eq + 1);
  auto& data = SparkSubmitData;
  auto integer = [](std::string_view text) { return platform::ParseInt(text).value; };
  if (key == "spark.driver.cores" && data.SparkDriverCores == 0) {
    data.SparkDriverCores = integer(conf_value);
  } else if (key == "spark.driver.memory" && data.SparkDriverMemory.empty()) {
    data.SparkDriverMemory = conf_value;
  } else if (key == "spark.executor.cores" && data.SparkExecutorCores == 0) {
    data.SparkExecutorCores = integer(conf_value);
  } else if (key == "spark.executor.memory" && data.SparkExecutorMemory.empty()) {
    data.SparkExecutorMemory = conf_value;
  } else if (key == "spark.executor.instances" && data.SparkNumExecutors == 0) {
    data.SparkNumExecutors = integer(conf_value);
  } else if (key == "cumulane.spark.image") {
    data.Image = conf_value;
  } else {
    if (!data.Conf) data.Conf.emplace();
    data.Conf->emplace_back(value);
  }
}

void SparkSubmit::Handle(std::string_view option, std::string_view value) {
  logging::Debugf("{} {}", option, LoggedValue(option, value));
  auto& data = SparkSubmitData;
  auto integer = [](std::string_view text) { return platform::ParseInt(text).value; };
  auto list = [&](datas::Strings& field) { field = platform::Split(value, ','); };

  if (option == "--conf") {
    HandleConf(value);
  } else if (option == "--name") {
    data.Name = value;
  } else if (option == "--class") {
    data.Class = value;
  } else if (option == "--driver-cores") {
    data.SparkDriverCores = integer(value);
  } else if (option == "--driver-memory") {
    data.SparkDriverMemory = value;
  } else if (option == "--executor-cores") {
    data.SparkExecutorCores = integer(value);
  } else if (option == "--executor-memory") {
    data.SparkExecutorMemory = value;
  } else if (option == "--num-executors") {
    data.SparkNumExecutors = integer(value);
  } else if (option == "--jars") {
    list(data.Jars);
  } else if (option == "--files") {
    list(data.Files);
  } else if (option == "--py-files") {
    list(data.PyFiles);
  } else if (option == "--archives") {
    list(data.Archives);
  } else if (option == "--packages") {
    list(data.Packages);
  } else if (option == "--cache-file") {
    list(data.CacheFile);
  } else if (option == "--proxy-user") {
    data.ProxyUser = value;
  } else if (option == "-f" || option == "--follow") {
    LogFollow = true;
  } else if (option == "-n" || option == "--tail") {
    LogTail = integer(value);
  } else if (option == "--logs") {
    Action = "LOGS";
    TargetJrId = value;
  } else if (option == "--kill" || option == "--status" || option == "--detail") {
    Action = platform::ToUpper(option.substr(2));
    TargetJrId = value;
    Record(option, value);
  } else if (option == "--list") {
    Action = "LIST";
    MaxResults = value.empty() ? 10 : integer(value);
    Record(option, value);
  } else if (option == "--version" || option == "--detail-workspace") {
    Action = platform::ToUpper(option.substr(2));
    Record(option, value);
  } else if (option == "--high-priority") {
    data.HighPriority = true;
    Record(option, value);
  } else {
    Record(option, value);
  }
}

bool SparkSubmit::HandleUnknown(std::string_view argument) {
  if (platform::EndsWith(argument, ".py") || platform::EndsWith(argument, ".jar")) {
    SparkSubmitData.AppResource = argument;
    return false;
  }
  return true;
}

platform::Status ParseSparkArgs(SparkSubmit& submit, const std::vector<std::string>& args) {
  std::size_t i = 0;
  bool found_resource = false;
  for (; i < args.size(); ++i) {
    InlineOption parsed = SplitInline(args[i]);
    std::string_view name = FindCliOption(parsed.name);
    if (name.empty()) {
      if (!submit.HandleUnknown(parsed.name)) {
        found_resource = true;
        break;
      }
      continue;
    }
    std::string value = parsed.value;
    if (Contains(noValueOpts, name)) {
      value.clear();
      if (name == "--list" && i + 1 < args.size() && platform::ParseInt(args[i + 1]).ok) {
        value = args[++i];
      }
    } else if (value.empty()) {
      if (i + 1 == args.size()) {
        logging::Errorf("Missing value for option: {}", name);
        return {};
      }
      value = args[++i];
    }
    submit.Handle(name, value);
  }
  auto& extra = submit.SparkSubmitData.ExtraArgs;
  extra.emplace();
  if (found_resource) extra->assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  return {};
}

platform::Status ValidSparkSubmit(const SparkSubmit& submit) {
  if (submit.Action != "SUBMIT") return {};
  const auto& data = submit.SparkSubmitData;
  if (data.SparkDriverCores == 0) return platform::Fail("submit App Must Specify --driver-cores");
  if (data.SparkDriverCores < 0) return platform::Fail("submit App --driver-cores must be >= 0");
  if (data.SparkDriverMemory.empty()) {
    return platform::Fail("submit App Must Specify --driver-memory");
  }
  if (!IsGigabyteSize(data.SparkDriverMemory)) {
    return platform::Fail("submit App --driver-memory must be in the format like 1g");
  }
  if (data.SparkExecutorCores == 0) {
    return platform::Fail("submit App Must Specify --executor-cores");
  }
  if (data.SparkExecutorCores < 0) {
    return platform::Fail("submit App --executor-cores must be >= 0");
  }
  if (data.SparkExecutorMemory.empty()) {
    return platform::Fail("submit App Must Specify --executor-memory");
  }
  if (!IsGigabyteSize(data.SparkExecutorMemory)) {
    return platform::Fail("submit App --executor-memory must be in the format like 1g");
  }
  if (data.SparkNumExecutors == 0) {
    return platform::Fail("submit App Must Specify --num-executors");
  }
  if (data.SparkNumExecutors < 0) {
    return platform::Fail("submit App --num-executors must be >= 0");
  }
  return {};
}

}  // namespace spark
