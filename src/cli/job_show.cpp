#include "cli/job_show.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datas/secrets.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/json.h"
#include "platform/strings.h"

namespace cli {

namespace {

// The values as they may be shown: a secret setting's value masked, and in the application's
// arguments the value after an option that names a secret.
std::vector<std::string> shownValues(const JobEntry& entry) {
  std::vector<std::string> shown;
  bool secret_next = false;
  for (const std::string& value : entry.values) {
    shown.push_back(secret_next && !value.empty() ? platform::Mask(value)
                                                  : datas::MaskedSetting(value));
    secret_next = IsJobArguments(entry.key) && datas::SecretValueFollows(value);
  }
  return shown;
}

bool isInteger(const JobEntry& entry) {
  return IsIntegerKey(entry.key) && entry.values.size() == 1 &&
         platform::ParseInt(entry.values[0]).ok;
}

bool isSwitchEntry(const JobEntry& entry) { return IsSwitchKey(entry.key); }

std::string showText(const std::vector<JobEntry>& job) {
  std::size_t key_width = 6, value_width = 5;
  std::vector<std::string> values;
  for (const JobEntry& entry : job) {
    values.push_back(PrintableJobText(JoinedJobValues(shownValues(entry), entry.many ? ", " : "")));
    key_width = std::max(key_width, entry.key.size());
    value_width = std::max(value_width, values.back().size());
  }
  auto line = [&](std::string_view a, std::string_view b, std::string_view c) {
    return fmt::format("{:<{}}  {:<{}}  {}\n", a, key_width, b, value_width, c);
  };
  std::string out = line("OPTION", "VALUE", "SOURCE");
  for (std::size_t i = 0; i < job.size(); ++i) {
    out += line(job[i].key, values[i], PrintableJobText(job[i].source));
  }
  return out;
}

std::string showJson(const std::vector<JobEntry>& job) {
  std::string out = "{";
  for (const JobEntry& entry : job) {
    if (out.size() > 1) out += ',';
    std::string value;
    if (entry.many) {
      value = "[";
      for (const std::string& shown : shownValues(entry)) {
        if (value.size() > 1) value += ',';
        value += platform::JsonQuote(shown);
      }
      value += "]";
    } else if (isSwitchEntry(entry)) {
      value = "true";
    } else if (isInteger(entry)) {
      value = std::to_string(platform::ParseInt(entry.values[0]).value);
    } else {
      value = platform::JsonQuote(shownValues(entry).at(0));
    }
    out += platform::JsonQuote(entry.key) + ":{\"Value\":" + value +
           ",\"Source\":" + platform::JsonQuote(entry.source) + "}";
  }
  return out + "}\n";
}

// The job as a file to commit: what it cannot hold, the secrets, said in comments instead.
std::string showToml(const std::vector<JobEntry>& job) {
  std::string out;
  for (const JobEntry& entry : job) {
    std::vector<std::string> kept, left_out;
    bool secret_next = false;
    for (const std::string& value : entry.values) {
      bool secret = secret_next || datas::SecretValueStart(value) != std::string::npos;
      (secret ? left_out : kept).push_back(value);
      secret_next = IsJobArguments(entry.key) && datas::SecretValueFollows(value);
    }
    if (entry.many) {
      std::string array;
      for (const std::string& value : kept) {
        array += (array.empty() ? "" : ", ") + platform::TomlString(value);
      }
      if (!kept.empty() || left_out.empty()) out += entry.key + " = [" + array + "]\n";
    } else if (isSwitchEntry(entry)) {
      out += entry.key + " = true\n";
    } else if (isInteger(entry)) {
      out += entry.key + " = " + std::to_string(platform::ParseInt(entry.values[0]).value) + "\n";
    } else if (!kept.empty()) {
      out += entry.key + " = " + platform::TomlString(kept[0]) + "\n";
    }
    for (const std::string& value : left_out) {
      std::string masked = datas::SecretValueStart(value) != std::string::npos
                               ? datas::MaskedSetting(value)
                               : platform::Mask(value);
      out += fmt::format("# {} {} left out: a secret, give it on the command line\n", entry.key,
                         PrintableJobText(masked));
    }
  }
  return out;
}

}  // namespace

int ShowJob(const std::vector<JobEntry>& job, OutputFormat format) {
  std::string out = format == OutputFormat::kJson   ? showJson(job)
                    : format == OutputFormat::kToml ? showToml(job)
                                                    : showText(job);
  logging::Infof("showed the job");
  return platform::console::WriteAll(STDOUT_FILENO, out) ? 0 : 1;
}

}  // namespace cli
