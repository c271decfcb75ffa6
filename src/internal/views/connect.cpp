#include "internal/views/connect.hpp"

#include <algorithm>

#include "internal/views/overview.hpp"
#include "jsonv/value.hpp"
#include "jsonv/write.hpp"

namespace views {

using live::kw;
using live::Value;

namespace {

// A value "as text": keywords by their text, nil as "", strings as they are,
// numbers and booleans unchanged; anything else by its display text.
jsonv::Value asText(const Value& v) {
  switch (v.kind()) {
    case transit::Kind::Nil:
      return jsonv::Value(std::string());
    case transit::Kind::Bool:
      return jsonv::Value(v.AsBool());
    case transit::Kind::Int:
      return jsonv::Value(static_cast<long long>(v.AsInt()));
    case transit::Kind::Float:
      return jsonv::Value(v.AsFloat());
    case transit::Kind::String:
    case transit::Kind::Keyword:
      return jsonv::Value(std::string(v.Text()));
    default:
      return jsonv::Value(live::display(v));
  }
}

}  // namespace

std::string shortClass(std::string_view cls) {
  auto dot = cls.rfind('.');
  return std::string(dot == std::string_view::npos ? cls : cls.substr(dot + 1));
}

std::map<std::string, std::int64_t> sinkGroupLag(live::wsStore& s) {
  std::map<std::string, std::int64_t> lag;
  Value data = s.domain("kafka/group-summary");
  for (const auto& g : live::asList(live::at(data, {"summary", "group"}))) {
    if (!g.IsMap()) continue;
    const std::string name = live::strOf(kw(g, "group"));
    if (name.size() >= 8 && name.starts_with("connect-")) lag[name.substr(8)] = live::i64(kw(g, "lag"));
  }
  return lag;
}

std::string connectorsJSON(live::wsStore& s) {
  const auto lag = sinkGroupLag(s);
  Value data = s.domain("kafka/connect");
  struct row {
    std::string name;
    jsonv::Value obj;
  };
  std::vector<row> rows;
  for (const auto& c : live::asList(kw(data, "connectors"))) {
    if (!c.IsMap()) continue;
    const Value& nameV = kw(c, "name");
    const std::string name = live::strOf(nameV);
    Value found = connectorByName(s, name);
    std::string cls;
    std::string autoRestart;
    if (!found.IsNil()) {
      cls = shortClass(live::strOf(live::at(found, {"config", "connector.class"})));
      autoRestart = live::boolOf(kw(found, "auto-restart?")) ? "yes" : "";
    }
    auto l = lag.find(name);
    rows.push_back({name, jsonv::Value::Object({
                              {"name", asText(nameV)},
                              {"type", asText(kw(c, "type"))},
                              {"state", asText(kw(c, "state"))},
                              {"worker", asText(kw(c, "worker-id"))},
                              {"tasks", jsonv::Value(static_cast<long long>(live::asList(kw(c, "tasks")).size()))},
                              {"class", jsonv::Value(cls)},
                              {"auto_restart", jsonv::Value(autoRestart)},
                              {"lag", l == lag.end() ? jsonv::Value(std::string())
                                                     : jsonv::Value(static_cast<long long>(l->second))},
                          })});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const row& a, const row& b) { return a.name < b.name; });
  std::vector<jsonv::Value> list;
  list.reserve(rows.size());
  for (auto& r : rows) list.push_back(std::move(r.obj));
  return jsonv::ToJSON(jsonv::Value::Object({{"connectors", jsonv::Value::Array(std::move(list))}}),
                       {.indent = 0, .sort_keys = false});
}

shell::Resource connectResource(const std::shared_ptr<live::wsStore>& s) {
  return {
      .Name = "Connect",
      .Key = "connect",
      .Envelope = "connectors",
      .Columns = {{"Name", "name", 38},
                  {"Type", "type", 7},
                  {"State", "state", 10},
                  {"Class", "class", 26},
                  {"Tasks", "tasks", 6},
                  {"Lag", "lag", 8},
                  {"Auto", "auto_restart", 5},
                  {"Worker", "worker", 30}},
      .Fetch = [s]() -> rt::Result<std::string> { return connectorsJSON(*s); },
      .KeyField = "name",
      .Live = true,
      .Ready = [s] { return s->hydrated(); },
  };
}

}  // namespace views
