#include "service/router.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <variant>

#include "platform/json_reader.h"
#include "platform/mask_body.h"
#include "platform/uuid.h"
#include "service/actions.h"
#include "service/limits.h"
#include "service/signature.h"
#include "service/state.h"
#include "service/ui.h"
#include "utils/base_body.h"

namespace service {
namespace {

// What the request journal keeps: enough for any test, bounded for a long benchmark. The
// bytes are those of the lines as sent, escapes and all.
constexpr std::size_t kJournalEntries = 2000;
constexpr std::size_t kJournalBytes = 32 << 20;
constexpr std::size_t kJournalBodyBytes = 64 * 1024;
// One step of the test clock: a year is more than any life cycle needs.
constexpr std::int64_t kMaxAdvanceMs = 365LL * 24 * 3600 * 1000;

// Headers the HTTP library adds on its own; the client never sent them.
constexpr std::string_view kLibraryHeaders[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                "LOCAL_PORT"};

std::string requestIdOf(const Incoming& in) {
  std::string id = in.Header("X-Qzv-Request-Id");
  if (!id.empty()) return id;
  auto fresh = platform::NewUuid();
  return fresh ? *fresh : RandomHex(16);
}

Pace paceOf(const Options& options) {
  Pace pace;
  pace.state_interval = std::chrono::milliseconds(options.state_interval_ms);
  pace.log_lines_per_second = options.log_lines_per_second;
  pace.log_poll = std::chrono::milliseconds(options.log_poll_ms);
  pace.preload_log_lines = options.preload_log_lines;
  return pace;
}

// The action and API version a request names in its body (POST) or query (GET).
platform::Result<utils::BaseBodyParams> namedAction(const Incoming& in) {
  utils::BaseBodyParams named;
  if (in.method == "GET") {
    if (auto it = in.query.find("Action"); it != in.query.end()) named.Action = it->second;
    if (auto it = in.query.find("Version"); it != in.query.end()) named.Version = it->second;
    return named;
  }
  if (auto decoded = platform::FromJson(in.body, named); !decoded) {
    if (in.body == "null") return platform::Fail("invalid JSON body: null is not a request");
    return platform::Fail("invalid JSON body: " + decoded.error().Message());
  }
  return named;
}

// The two namings of action and version must agree, and the version must be this API's.
platform::Status checkNames(const Incoming& in, const utils::BaseBodyParams& named) {
  std::string action = in.Header("Action");
  std::string version = in.Header("Version");
  std::string_view where = in.method == "GET" ? "query" : "body";
  if (action.empty()) return platform::Fail("missing Action header");
  if (action != named.Action) {
    return platform::Fail(fmt::format("Action header \"{}\" does not match the {}'s Action \"{}\"",
                                      action, where, named.Action));
  }
  if (version != named.Version) {
    return platform::Fail(
        fmt::format("Version header \"{}\" does not match the {}'s Version \"{}\"", version, where,
                    named.Version));
  }
  if (version != utils::kRequestVersion) {
    return platform::Fail(fmt::format("unsupported Version \"{}\"", version));
  }
  return {};
}

// The browser pages answer only under a name of this machine: a site that sent a browser
// here under a name of its own (DNS rebinding) could otherwise read them. A request without
// a Host header comes from no browser.
bool loopbackHostHeader(std::string_view host) {
  if (host.empty()) return true;
  std::string_view name = host;
  if (name.starts_with('[')) {
    auto end = name.find(']');
    if (end == std::string_view::npos) return false;
    name = name.substr(1, end - 1);
  } else if (auto colon = name.rfind(':'); colon != std::string_view::npos) {
    name = name.substr(0, colon);
  }
  return IsLoopbackHost(platform::ToLower(name));
}

// An Origin names the service itself when it has the service's scheme and port and a
// loopback host; "null" and every other site are foreign.
bool sameOrigin(std::string_view origin, std::string_view base_url) {
  auto scheme_end = base_url.find("://");
  auto port_at = base_url.rfind(':');
  if (scheme_end == std::string_view::npos || port_at <= scheme_end) return false;
  std::string_view scheme = base_url.substr(0, scheme_end + 3);
  std::string_view port = base_url.substr(port_at);
  if (!platform::EqualFold(origin.substr(0, scheme.size()), scheme)) return false;
  std::string_view host = origin.substr(scheme.size());
  if (!host.ends_with(port)) return false;
  host.remove_suffix(port.size());
  return !host.empty() && loopbackHostHeader(host);
}

// The switches under /admin/ change what the service answers and show what it received, so
// only a program on this machine may use them, never a web page in its browser: the Host
// must be a loopback name (no DNS rebinding), an Origin must be the service's own, and a POST
// must carry a JSON body, which a page can send elsewhere only after a CORS preflight that
// the service never grants.
std::optional<std::string> adminRefusal(const Incoming& in, std::string_view base_url) {
  if (!loopbackHostHeader(in.Header("Host"))) {
    return "the admin switches answer only under a loopback address, such as 127.0.0.1";
  }
  for (const auto& origin : in.HeaderValues("Origin")) {
    if (!sameOrigin(origin, base_url)) {
      return fmt::format("the admin switches refuse requests from the origin \"{}\"", origin);
    }
  }
  return std::nullopt;
}

bool jsonContentType(std::string_view content_type) {
  std::string_view media = content_type.substr(0, content_type.find(';'));
  while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.remove_suffix(1);
  return platform::EqualFold(media, "application/json");
}

Outgoing htmlAnswer(int status, std::string html) {
  Outgoing out;
  out.status = status;
  out.content_type = "text/html; charset=utf-8";
  out.body = std::move(html);
  return out;
}

Outgoing okAnswer() { return EnvelopeAnswer(200, 0, "", ""); }

Outgoing badAdmin(std::string message) { return EnvelopeAnswer(400, 400, std::move(message), ""); }

// Whether a field of R takes `key`, as the decoder matches keys: exactly or without regard to
// case.
template <class R>
bool takesKey(std::string_view key) {
  for (const auto& field : platform::record_detail::kReadFields<R>) {
    if (platform::EqualFold(field.key, key)) return true;
  }
  return false;
}

// The first member of the body's object that no field of the records takes. The decoder
// passes over such members, so a mistyped key ("cnt" for "count") would leave a switch doing
// something else than asked.
template <class... R>
std::optional<std::string> unknownKey(std::string_view body) {
  platform::JsonReader reader(body);
  if (reader.Peek() != platform::JsonReader::Kind::kObject) return std::nullopt;
  reader.BeginObject();
  std::string_view key;
  while (reader.NextMember(key)) {
    if (!(takesKey<R>(key) || ...)) return std::string(key);
    reader.Skip();
  }
  return std::nullopt;
}

// Reads the body of a switch into each of the records; the answer that refuses it when it
// does not decode or holds a key that no field takes, of the records or, when given, of the
// types `Known`.
template <class... Known, class... R>
std::optional<Outgoing> readSwitch(std::string_view body, R&... records) {
  for (auto decoded : {platform::FromJson(body, records)...}) {
    if (!decoded) return badAdmin("invalid JSON body: " + decoded.error().Message());
  }
  std::optional<std::string> key;
  if constexpr (sizeof...(Known) == 0) {
    key = unknownKey<R...>(body);
  } else {
    key = unknownKey<Known...>(body);
  }
  if (key) return badAdmin(fmt::format("unknown key \"{}\"", *key));
  return std::nullopt;
}

}  // namespace

Router::Router(const Options& options, std::string base_url)
    : options_(options),
      base_url_(std::move(base_url)),
      spark_password_(RandomHex(12)),
      state_(std::make_unique<State>(paceOf(options), base_url_)),
      journal_(kJournalEntries, kJournalBytes) {
  for (const auto& [action, fault] : options_.faults) faults_.Set(action, fault);
  if (options_.preload_runs > 0) state_->Preload(options_.workspace_id, options_.preload_runs);
}

Router::~Router() = default;

Outgoing Router::Handle(const Incoming& in) {
  if (in.path.starts_with("/admin/")) return admin(in);
  if (in.path == "/") return api(in);
  if (in.path == "/ui" || in.path.starts_with("/ui/")) return ui(in);
  return LibraryError(404, in);
}

Outgoing Router::LibraryError(int status, const Incoming& in, std::string message) {
  // The HTTP library refuses a request to a path it has no route for with 400 or 404,
  // depending on the method; both mean the path is not served.
  bool served = false;
  using Paths = std::span<const std::string_view>;
  for (auto path : in.method == "GET" ? Paths(kGetPaths) : Paths(kPostPaths)) {
    served = served || path == in.path;
  }
  if (status == 400 && !served) status = 404;
  if (!message.empty()) return EnvelopeAnswer(status, status, std::move(message), requestIdOf(in));
  switch (status) {
    case 404:
      message = "not found: " + in.path;
      break;
    case 408:
      message = fmt::format("request not received whole within {} seconds", kRequestTime.count());
      break;
    case 413:
      message = fmt::format("request body too large (at most {} bytes)", kMaxBodyBytes);
      break;
    case 431:
      message = fmt::format("request headers too large (at most {} headers, {} bytes)", kMaxHeaders,
                            kMaxHeadBytes);
      break;
    case 414:
      message = "request target too long";
      break;
    case 416:
      message = "this service answers whole: send no Range header";
      break;
    case 400:
      message = "bad request";
      break;
    default:
      message = fmt::format("HTTP status {}", status);
      break;
  }
  return EnvelopeAnswer(status, status, std::move(message), requestIdOf(in));
}

Outgoing Router::api(const Incoming& in) {
  const std::string request_id = requestIdOf(in);
  Outgoing out;
  std::string action = in.Header("Action");
  auto named = namedAction(in);
  if (auto signature = CheckSignature(
          in, {options_.access_key_id, options_.access_key_secret, options_.region},
          std::chrono::system_clock::now() + std::chrono::seconds(options_.clock_offset_s));
      !signature) {
    out = EnvelopeAnswer(403, 403, signature.error().Message(), request_id);
  } else if (!named) {
    out = EnvelopeAnswer(400, 400, named.error().Message(), request_id);
  } else if (auto names = checkNames(in, *named); !names) {
    out = EnvelopeAnswer(400, 400, names.error().Message(), request_id);
  } else if (const Action* known = FindAction(action); !known) {
    out = EnvelopeAnswer(404, 404, "unknown action: " + action, request_id);
  } else if (known->method != in.method) {
    out = EnvelopeAnswer(
        405, 405, fmt::format("action {} must be sent with {}", action, known->method), request_id);
  } else {
    out = withFault(*known, in, request_id);
  }
  if (action.empty() && named) action = named->Action;
  record(in, action, out.drop_connection || !out.raw.empty() ? 0 : out.status);
  return out;
}

Outgoing Router::withFault(const Action& action, const Incoming& in,
                           const std::string& request_id) {
  ActionCall call{*state_, options_, base_url_, spark_password_, in, request_id};
  auto fault = faults_.Take(std::string(action.name));
  if (!fault) return action.answer(call);
  Outgoing out;
  switch (fault->mode) {
    case FaultMode::kCode:
      return EnvelopeAnswer(200, fault->code, fault->message, request_id);
    case FaultMode::kStatus:
      // The body claims success (unless it names a Code), so only a client that reads the
      // status sees the failure.
      out = EnvelopeAnswer(
          static_cast<int>(fault->code), fault->envelope_code,
          fault->message.empty() ? std::string(kStatusFaultMessage) : fault->message, request_id);
      if (out.status == 429 && !fault->retry_after) out.headers.emplace_back("Retry-After", "1");
      if (fault->retry_after)
        out.headers.emplace_back("Retry-After", std::to_string(*fault->retry_after));
      return out;
    case FaultMode::kGateway:
      out.status = static_cast<int>(fault->code);
      out.body = GatewayBody(fault->code, fault->message);
      if (fault->retry_after)
        out.headers.emplace_back("Retry-After", std::to_string(*fault->retry_after));
      return out;
    case FaultMode::kOtherRun:
      out = action.answer(call);
      out.body = OtherRunBody(out.body);
      return out;
    case FaultMode::kPreviousPage: {
      Incoming earlier = in;
      earlier.query = PreviousPageQuery(std::move(earlier.query));
      return action.answer(
          ActionCall{*state_, options_, base_url_, spark_password_, earlier, request_id});
    }
    case FaultMode::kHtml500:
      out.status = 500;
      out.content_type = "text/html";
      out.body = kHtml500Page;
      return out;
    case FaultMode::kSecretBody:
      out.body = SecretBody(request_id, spark_password_, options_.access_key_secret);
      return out;
    case FaultMode::kNull:
      out.body = "null";
      return out;
    case FaultMode::kDelay:
      sleepFor(fault->delay_ms);
      return action.answer(call);
    case FaultMode::kTruncated:
      out = action.answer(call);
      out.body = TruncatedBody(out.body);
      return out;
    case FaultMode::kWrongType:
      out = action.answer(call);
      out.body = WrongTypeBody(out.body);
      return out;
    case FaultMode::kClose:
      out = action.answer(call);
      out.drop_connection = true;
      return out;
    // Both act first: the answer is what goes wrong on its way back.
    case FaultMode::kHtml200:
      out = action.answer(call);
      out.status = 200;
      out.content_type = "text/html";
      out.body = kHtml200Page;
      out.pieces.clear();
      return out;
    case FaultMode::kGarbled:
      out = action.answer(call);
      out.raw = GarbledAnswer(out.Text());
      return out;
    case FaultMode::kListLag:
      call.list_lag = std::chrono::milliseconds(fault->delay_ms);
      return action.answer(call);
  }
  return action.answer(call);
}

void Router::record(const Incoming& in, const std::string& action, int status) {
  RecordedRequest entry;
  entry.method = in.method;
  entry.path = in.path;
  entry.action = action;
  entry.query = in.query;
  for (const auto& [name, value] : in.headers) {
    bool library = false;
    for (auto added : kLibraryHeaders) library = library || name == added;
    if (library || platform::EqualFold(name, "Authorization")) continue;
    auto& kept = entry.headers[platform::ToLower(name)];
    if (!kept.empty()) kept += ',';
    kept += value;
  }
  entry.body = platform::MaskBodySecrets(std::string_view(in.body).substr(0, kJournalBodyBytes));
  entry.status = status;
  entry.at_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - started_)
                    .count();
  journal_.Add({std::make_shared<const std::string>(platform::ToJson(entry) + '\n')});
}

void Router::sleepFor(std::int64_t ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Outgoing Router::admin(const Incoming& in) {
  if (auto refusal = adminRefusal(in, base_url_)) {
    return EnvelopeAnswer(403, 403, std::move(*refusal), "");
  }
  const std::string& path = in.path;
  if (in.method == "GET" && path == "/admin/requests") return adminRequests();
  if (in.method != "POST") return LibraryError(404, in);
  if (!jsonContentType(in.Header("Content-Type"))) {
    return EnvelopeAnswer(415, 415, "the admin switches take a body of type application/json", "");
  }
  if (path == "/admin/fault") return adminFault(in);
  if (path == "/admin/log") return adminLog(in);
  if (path == "/admin/run") return adminRun(in);
  if (path == "/admin/volume") return adminVolume(in);
  if (path == "/admin/sync-job") return adminSyncJob(in);
  if (path == "/admin/clock") return adminClock(in);
  if (path == "/admin/next-run") return adminNextRun(in);
  if (path == "/admin/fault/clear") {
    faults_.Clear();
    return okAnswer();
  }
  if (path == "/admin/requests/clear") {
    journal_.Clear();
    return okAnswer();
  }
  return LibraryError(404, in);
}

Outgoing Router::adminFault(const Incoming& in) {
  AdminFaultRequest request;
  if (auto refused = readSwitch(in.body, request)) return std::move(*refused);
  if (request.action.empty()) return badAdmin("action is required");
  if (request.action != "*" && FindAction(request.action) == nullptr) {
    return badAdmin(fmt::format("unknown action \"{}\" (an API action, or * for every action)",
                                request.action));
  }
  auto mode = FaultModeFromName(request.mode);
  if (!mode) return badAdmin(fmt::format("unknown mode \"{}\"", request.mode));
  if (request.delay_ms < 0 || request.delay_ms > kMaxDelayMs) {
    return badAdmin(fmt::format("delay_ms must be 0 to {}", kMaxDelayMs));
  }
  if (*mode == FaultMode::kStatus || *mode == FaultMode::kGateway) {
    if (auto refusal = FaultStatusRefusal(request.code)) return badAdmin(std::move(*refusal));
  }
  if (request.retry_after && (*request.retry_after < 0 || *request.retry_after > 3600)) {
    return badAdmin("retry_after must be 0 to 3600 seconds");
  }
  if (request.after < 0) return badAdmin("after must be 0 or more");
  Fault fault;
  fault.mode = *mode;
  fault.code = request.code;
  fault.message = request.message;
  fault.delay_ms = request.delay_ms;
  fault.remaining = request.count;
  fault.retry_after = request.retry_after;
  fault.envelope_code = request.envelope_code;
  fault.after = request.after;
  faults_.Set(request.action, std::move(fault));
  return okAnswer();
}

// POST /admin/next-run: {"final_state":"Failed","duration_ms":1500,"ErrorReason":"..."} sets
// how the next submitted run, of any engine, ends; "JobRunId" the id it takes, when free.
Outgoing Router::adminNextRun(const Incoming& in) {
  AdminNextRun request;
  if (auto refused = readSwitch(in.body, request)) return std::move(*refused);
  if (request.final_state.empty()) return badAdmin("final_state is required");
  if (request.duration_ms < 0 || request.duration_ms > kMaxDelayMs) {
    return badAdmin(fmt::format("duration_ms must be 0 to {}", kMaxDelayMs));
  }
  state_->SetNextRun({request.final_state, std::chrono::milliseconds(request.duration_ms),
                      request.ErrorReason, request.JobRunId});
  return okAnswer();
}

Outgoing Router::adminLog(const Incoming& in) {
  AdminLogRequest request;
  if (auto refused = readSwitch(in.body, request)) return std::move(*refused);
  if (auto set = state_->SetLog(request.run, request.lines, request.grow); !set) {
    return badAdmin(set.error().Message());
  }
  return okAnswer();
}

namespace {

// A run of one engine with the fields a test gave; the answer is the run as Get reports it.
// A key that the run of some engine takes is welcome for any engine (the same fields can set
// up runs of several), but one that no run takes is refused.
template <class... Runs, class... R>
std::optional<Outgoing> readRunSwitch(std::string_view body, const std::variant<Runs...>*,
                                      R&... records) {
  return readSwitch<Runs..., AdminRunLog, AdminRunEnding, AdminRunEngine>(body, records...);
}

template <class R>
Outgoing fixedRun(State& state, const Options& options, const Incoming& in) {
  FixedRun run{R{}};
  R& record = std::get<R>(run.record);
  AdminRunLog log;
  AdminRunEnding ending;
  if (auto refused =
          readRunSwitch(in.body, static_cast<const RunRecord*>(nullptr), record, log, ending)) {
    return std::move(*refused);
  }
  if (ending.duration_ms && !ending.final_state) {
    return badAdmin("duration_ms needs final_state: the state the run ends in");
  }
  if (ending.duration_ms && (*ending.duration_ms < 0 || *ending.duration_ms > kMaxDelayMs)) {
    return badAdmin(fmt::format("duration_ms must be 0 to {}", kMaxDelayMs));
  }
  if (record.WorkspaceId.empty()) record.WorkspaceId = options.workspace_id;
  if (record.State.empty()) record.State = kRunning;
  run.log_lines = log.lines;
  run.log_grow = log.grow;
  run.final_state = std::move(ending.final_state);
  run.final_after = std::chrono::milliseconds(ending.duration_ms.value_or(0));
  std::string workspace = record.WorkspaceId;
  std::string id = state.CreateFixed(std::move(run));
  datas::Envelope<R> answer;
  answer.Data = state.Get<R>(workspace, id).value_or(R{});
  return JsonAnswer(answer);
}

// The fixed run of the engine named, whose record is one of R.
template <class... R>
Outgoing fixedRunOf(Engine engine, State& state, const Options& options, const Incoming& in,
                    const std::variant<R...>*) {
  Outgoing out;
  (void)((kEngineOf<R> == engine && (out = fixedRun<R>(state, options, in), true)) || ...);
  return out;
}

}  // namespace

// POST /admin/run: the fields of the engine's run record (as its get action reports it),
// "engine" (a job engine's name, "spark" when absent), for the driver log "lines" and "grow",
// and for how it ends "final_state" and "duration_ms".
Outgoing Router::adminRun(const Incoming& in) {
  AdminRunEngine named;
  if (auto decoded = platform::FromJson(in.body, named); !decoded) {
    return badAdmin("invalid JSON body: " + decoded.error().Message());
  }
  auto engine = named.engine.empty() ? std::optional(Engine::kSpark) : EngineFromName(named.engine);
  if (!engine) {
    return badAdmin(fmt::format("unknown engine \"{}\" ({})", named.engine, EngineNames()));
  }
  return fixedRunOf(*engine, *state_, options_, in, static_cast<const RunRecord*>(nullptr));
}

// POST /admin/volume: the fields of a listed volume; the token is kept as given.
Outgoing Router::adminVolume(const Incoming& in) {
  datas::GetJuiceFsRspData volume;
  if (auto refused = readSwitch(in.body, volume)) return std::move(*refused);
  if (volume.WorkspaceId.empty()) volume.WorkspaceId = options_.workspace_id;
  auto created = state_->CreateFixedVolume(std::move(volume));
  if (!created) return badAdmin(created.error().Message());
  datas::Envelope<CreatedJuiceFsData> answer;
  answer.Data.JuiceFsId = created->JuiceFsId;
  answer.Data.WorkspaceId = created->WorkspaceId;
  answer.Data.Name = created->Name;
  answer.Data.PathPattern = created->PathPattern;
  answer.Data.StorageSize = created->StorageSize;
  answer.Data.Status = created->Status;
  return JsonAnswer(answer);
}

// POST /admin/sync-job: the fields of a listed sync job, which then keeps them.
Outgoing Router::adminSyncJob(const Incoming& in) {
  datas::JuiceFsSyncJobRspData job;
  if (auto refused = readSwitch(in.body, job)) return std::move(*refused);
  if (job.WorkspaceId.empty()) job.WorkspaceId = options_.workspace_id;
  datas::Envelope<datas::JuiceFsSyncJobRspData> answer;
  answer.Data = state_->CreateFixedSyncJob(std::move(job));
  return JsonAnswer(answer);
}

// POST /admin/clock: {"advance_ms":N} moves the service's time forward by N milliseconds.
Outgoing Router::adminClock(const Incoming& in) {
  AdminClockRequest request;
  if (auto refused = readSwitch(in.body, request)) return std::move(*refused);
  if (request.advance_ms < 0 || request.advance_ms > kMaxAdvanceMs) {
    return badAdmin(fmt::format("advance_ms must be 0 to {}", kMaxAdvanceMs));
  }
  state_->Advance(std::chrono::milliseconds(request.advance_ms));
  return okAnswer();
}

// GET /ui/ lists the runs (narrowed by "workspace" and "engine" in the query); GET /ui/<id>
// shows one run. Nothing here changes a run, and no signature is asked for: these are the
// addresses a browser opens.
Outgoing Router::ui(const Incoming& in) {
  if (in.method != "GET" && in.method != "HEAD") return LibraryError(404, in);
  if (!loopbackHostHeader(in.Header("Host"))) {
    return htmlAnswer(403, ui::MessagePage("Forbidden",
                                           "These pages answer only under a loopback address, "
                                           "such as 127.0.0.1 or localhost."));
  }
  std::string_view id = in.path == "/ui" ? std::string_view{} : std::string_view(in.path).substr(4);
  if (!id.empty()) {
    auto run = state_->Find(std::string(id));
    if (!run) {
      return htmlAnswer(
          404,
          ui::MessagePage("Run not found", fmt::format("There is no run {} on this service.", id)));
    }
    return htmlAnswer(200, ui::RunPage(run->record, run->log_total, state_->Now()));
  }
  auto query = [&](const char* key) {
    auto it = in.query.find(key);
    return it == in.query.end() ? std::string() : it->second;
  };
  std::string workspace = query("workspace");
  std::string engine_name = query("engine");
  std::optional<Engine> engine;
  if (!engine_name.empty()) {
    engine = EngineFromName(engine_name);
    if (!engine) {
      return htmlAnswer(400,
                        ui::MessagePage("Unknown engine", fmt::format("Unknown engine \"{}\": {}.",
                                                                      engine_name, EngineNames())));
    }
  }
  return htmlAnswer(
      200, ui::ListPage(state_->Recent(workspace, engine, ui::kListLimit), workspace, engine));
}

// GET /admin/requests: the journal as it stands when asked, sent from lines the journal
// shares, so a reader costs the service a list of pointers; a few readers at a time.
Outgoing Router::adminRequests() {
  auto place = journal_readers_.Take();
  if (!place) {
    Outgoing busy = EnvelopeAnswer(
        503, 503,
        fmt::format("the journal has {} readers already; try again", journal_readers_.limit()), "");
    busy.headers.emplace_back("Retry-After", "1");
    return busy;
  }
  Outgoing out;
  out.content_type = "application/x-ndjson";
  for (auto& line : journal_.Entries()) out.pieces.push_back(std::move(line.text));
  out.hold = std::move(place);
  return out;
}

}  // namespace service
