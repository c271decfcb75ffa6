/*
 * Defines `qv kafka group`: five cluster-scoped commands that map onto REST paths, one of which,
 * reset-offsets, builds a JSON body from repeated --assignment flags. The flag values land in a
 * ResetFlags held by the node. The body callback reads them and turns each one through
 * parseAssignment, which splits the text and checks its two numbers with parseDecimal. One bad
 * assignment fails the whole command before any body exists.
 */
#include "cmd/group/group.hpp"

#include <charconv>
#include <cstdint>
#include <system_error>
#include <vector>

#include "internal/resource/resource.hpp"
#include "rt/strconv.hpp"

namespace groupcmd {

using resource::Output;
using resource::Scope;

namespace {

// The one argument of get, assignments, delete and reset-offsets, matching the %s after groups/ in
// their paths.
const resource::ArgDef kGroup{"group-id", "Consumer group ID"};

// A signed 64-bit decimal: an optional sign and digits, nothing else.
rt::Result<std::int64_t> parseDecimal(std::string_view s) {
  // Only one leading '+' is stripped, because std::from_chars takes a '-' but not a '+'. So "+7"
  // gives 7 and "-7" gives -7, while "+", "++7" and "+-7" are refused here as invalid syntax. An
  // empty s stops at digits.empty() before s.front() is read.
  std::string_view digits = s;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && s.front() == '+')) {
    return rt::Fail("invalid syntax");
  }
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Checked before the general failure so that "9223372036854775808" reports out of range rather
  // than bad syntax.
  if (ec == std::errc::result_out_of_range) return rt::Fail("value out of range");
  // Trailing text or spaces, as in "12x" or " 12", leave end short of the end of digits and are
  // refused.
  if (ec != std::errc() || end != digits.data() + digits.size()) return rt::Fail("invalid syntax");
  return v;
}

struct ResetFlags {
  std::vector<std::string> Assignments;
};

}  // namespace

rt::Result<jsonv::Value> parseAssignment(std::string_view value) {
  // Splits on every colon, so a topic name cannot contain one: "orders:0:42" gives three parts,
  // "a:b:0:42" gives four and is refused, and "orders" alone gives one.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto colon = value.find(':', start);
    parts.push_back(value.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 3) {
    return rt::Fail(rt::Errorf("invalid --assignment {}: expected topic:partition:offset", rt::Quote(value)));
  }
  // Partition and offset go through the same parser; the error names which field failed and quotes
  // the whole value.
  auto partition = parseDecimal(parts[1]);
  if (!partition) {
    return rt::Fail(rt::Wrapf(partition.error(), "invalid partition in --assignment {}", rt::Quote(value)));
  }
  auto offset = parseDecimal(parts[2]);
  if (!offset) return rt::Fail(rt::Wrapf(offset.error(), "invalid offset in --assignment {}", rt::Quote(value)));
  // "orders:0:42" becomes {"topic_name":"orders","partition_id":0,"offset":42}; the topic part is
  // taken as written.
  return jsonv::Value::Object({{"topic_name", parts[0]},
                               {"partition_id", static_cast<long long>(*partition)},
                               {"offset", static_cast<long long>(*offset)}});
}

void Mount(cli::Node& node) {
  resource::Add(node, Scope::kCluster,
                {.name = "list",
                 .help = "List all consumer groups",
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/consumers/groups",
                 .out = Output::Table({.EnvelopeKey = "groups",
                                       .Columns = {"group_name", "state", "is_simple_consumer"}})});
  resource::Add(node, Scope::kCluster,
                {.name = "get",
                 .help = "Get a specific consumer group",
                 .args = {kGroup},
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/consumers/groups/%s",
                 .out = Output::Table({.Columns = {"group_name", "state", "assignor", "coordinator",
                                                   "is_simple_consumer", "member_count", "active_member_count",
                                                   "topics_count", "assignments_count", "lag", "offset_delta",
                                                   "last_read", "inactive_minutes"},
                                       .SingleRow = true,
                                       .FlattenFields = {"counts"}})});
  resource::Add(node, Scope::kCluster,
                {.name = "assignments",
                 .help = "Get consumer group partition assignments",
                 .args = {kGroup},
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/consumers/groups/%s/assignments",
                 .out = Output::Table({.EnvelopeKey = "assignments",
                                       .Columns = {"group_name", "topic_name", "partition_id", "member_id",
                                                   "broker_id", "offset", "end_offset", "lag", "offset_delta",
                                                   "last_read", "first_observed", "inactive_minutes"}})});
  resource::Add(node, Scope::kCluster,
                {.name = "delete",
                 .help = "Delete a consumer group",
                 .args = {kGroup},
                 .method = "DELETE",
                 .path = "/kafka/v1/clusters/%s/consumers/groups/%s",
                 .out = Output::Success("Consumer group deleted.")});

  // The flag storage comes from the node and the body callback holds a reference to it, so what
  // TextList fills in during parsing is what the callback reads.
  auto& reset = node.Keep<ResetFlags>();
  auto& resetNode = resource::Add(
      node, Scope::kCluster,
      {.name = "reset-offsets",
       .help = "Reset consumer group offsets",
       .args = {kGroup},
       .method = "POST",
       .path = "/kafka/v1/clusters/%s/consumers/groups/%s/reset-offsets",
       .out = Output::Success("Offsets reset."),
       .body = [&reset](std::span<const std::string>) -> rt::Result<std::optional<jsonv::Value>> {
         // Assignments are converted in the order given; the first bad one returns its error and
         // no body is produced.
         auto list = jsonv::Value::Array();
         for (const auto& a : reset.Assignments) {
           auto obj = parseAssignment(a);
           if (!obj) return rt::Fail(obj.error());
           list.Push(std::move(*obj));
         }
         return jsonv::Value::Object({{"assignments", std::move(list)}});
       }});
  // Declared on the node that Add returns, so --assignment belongs to reset-offsets only.
  resetNode.TextList("--assignment", &reset.Assignments,
                     {.help = "Offset assignment as topic:partition:offset (repeatable)", .required = true});
}

}  // namespace groupcmd
