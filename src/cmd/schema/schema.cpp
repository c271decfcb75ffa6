/*
 * Implements the schema subject, version, compatibility and validate commands. Each one fetches
 * the deployment's registry list, picks a registry by --registry or the only one, and builds its
 * request path under the Confluent or AWS Glue prefix according to that registry's type.
 * decodeRegistries and pickRegistry turn the list reply into a Resolved id and family. run then
 * maps an Op to an HTTP method, a path template, an optional JSON body and an output style, and
 * passes them to resource::Emit. add registers one command whose arguments and flags, chosen by a
 * Takes bitmask, write into a Values kept on the command node.
 */
#include "cmd/schema/schema.hpp"

#include <algorithm>
#include <iostream>

#include <fmt/format.h>

#include "internal/resource/resource.hpp"
#include "rt/strconv.hpp"
#include "internal/cli/env.hpp"
#include "internal/payload/payload.hpp"
#include "jsonv/parse.hpp"

namespace schemacmd {

using resource::Output;
using resource::Scope;

namespace {

// A missing or null field reads as an empty string; any other non-string kind fails, naming the
// key and the kind found.
rt::Result<std::string> stringField(const jsonv::Value& obj, std::string_view key) {
  const auto* v = obj.Find(key);
  if (v == nullptr || v->IsNull()) return std::string();
  if (!v->IsString()) {
    return rt::Fail(rt::Errorf("registry field {}: expected string, got {}", rt::Quote(key), jsonv::KindName(v->kind())));
  }
  return std::string(v->Text());
}

// Formats each registry as "id (label)" and sorts the items, so messages do not depend on the
// server's order, e.g. "r1 (Main), r2 (Glue)".
std::string describe(const std::vector<registry>& list) {
  std::vector<std::string> items;
  items.reserve(list.size());
  for (const auto& r : list) items.push_back(fmt::format("{} ({})", r.ID, r.Label));
  std::sort(items.begin(), items.end());
  return fmt::format("{}", fmt::join(items, ", "));
}

}  // namespace

rt::Result<std::vector<registry>> decodeRegistries(std::string_view reply) {
  // With allow_trailing false, any text after the JSON value fails the parse.
  auto doc = jsonv::Parse(reply, {.allow_trailing = false});
  if (!doc) return rt::Fail(doc.error());
  if (!doc->IsObject()) return rt::Fail(rt::Errorf("expected object, got {}", jsonv::KindName(doc->kind())));
  std::vector<registry> out;
  const auto* list = doc->Find("registries");
  // A missing or null "registries" key gives an empty list, which pickRegistry then reports as a
  // deployment with no registries.
  if (list == nullptr || list->IsNull()) return out;
  if (!list->IsArray()) {
    return rt::Fail(rt::Errorf("registries: expected array, got {}", jsonv::KindName(list->kind())));
  }
  for (const auto& item : list->Items()) {
    // A null element becomes a registry whose id, label and type are all empty rather than an
    // error.
    if (item.IsNull()) {
      out.emplace_back();
      continue;
    }
    if (!item.IsObject()) {
      return rt::Fail(rt::Errorf("registries: expected object, got {}", jsonv::KindName(item.kind())));
    }
    registry r;
    auto id = stringField(item, "id");
    if (!id) return rt::Fail(id.error());
    auto label = stringField(item, "label");
    if (!label) return rt::Fail(label.error());
    auto type = stringField(item, "type");
    if (!type) return rt::Fail(type.error());
    out.push_back({std::move(*id), std::move(*label), std::move(*type)});
  }
  return out;
}

// With no wanted id, a single registry is chosen, and two or more make --registry required, the
// error listing them. The type then selects the family; a type other than "confluent_schema" or
// "aws_glue" fails even when the id matched.
rt::Result<Resolved> pickRegistry(const std::vector<registry>& list, const std::string& wanted) {
  // Checked first so that the single-registry rule never reads front() of an empty list.
  if (list.empty()) return rt::Fail("this deployment has no schema registries");
  std::string id = wanted;
  if (id.empty()) {
    if (list.size() > 1) {
      return rt::Fail(rt::Errorf("--registry is required; this deployment has {} registries: {}", list.size(),
                                 describe(list)));
    }
    id = list.front().ID;
  }
  auto it = std::find_if(list.begin(), list.end(), [&](const registry& r) { return r.ID == id; });
  if (it == list.end()) {
    return rt::Fail(rt::Errorf("no schema registry {}; this deployment has: {}", rt::Quote(id), describe(list)));
  }
  if (it->Type == "confluent_schema") return Resolved{it->ID, Family::kConfluent};
  if (it->Type == "aws_glue") return Resolved{it->ID, Family::kGlue};
  return rt::Fail(rt::Errorf("registry {} has unknown type {}", it->ID, rt::Quote(it->Type)));
}

rt::Status schemaBody(jsonv::Value& body, const std::string& schema, const std::string& references,
                      std::istream& in) {
  // The schema goes into the body as text, unparsed; references are parsed below so they are sent
  // as a JSON value rather than a string.
  auto text = payload::ReadRaw(schema, in);
  if (!text) return rt::Fail(text.error());
  body.Set("schema", std::move(*text));
  // Empty references add no "references" key at all.
  if (references.empty()) return {};
  auto raw = payload::ReadRaw(references, in);
  if (!raw) return rt::Fail(raw.error());
  auto refs = jsonv::Parse(*raw, {.allow_trailing = false});
  if (!refs) return rt::Fail(rt::Wrap(refs.error(), "invalid --references JSON"));
  body.Set("references", std::move(*refs));
  return {};
}

namespace {

// The values any subject, version, compatibility or validation command may
// carry; each command declares the ones it takes.
struct Values {
  std::string RegistryID;
  std::string Subject;
  std::string Version;
  std::string Compatibility;
  std::string SchemaType;
  std::string Schema;
  std::string References;
};

// One value per command that run dispatches; "registry list" is declared through resource::Add and
// never reaches run.
enum class Op {
  kSubjectList,
  kSubjectGet,
  kSubjectCreate,
  kSubjectDelete,
  kVersionList,
  kVersionGet,
  kVersionCreate,
  kVersionDelete,
  kCompatibility,
  kValidate,
};

// Costs one GET of the registry list before each command's own request; a decode failure is
// wrapped so the message says which reply was bad.
rt::Result<Resolved> resolve(const cli::Env& env, const std::string& wanted) {
  auto reply = env.Fetch("GET", "/schema_registry/v1/registries");
  if (!reply) return rt::Fail(reply.error());
  auto list = decodeRegistries(*reply);
  if (!list) return rt::Fail(rt::Wrap(list.error(), "reading the schema registry list"));
  return pickRegistry(*list, wanted);
}

rt::Status run(const cli::Env& env, Op op, const Values& v) {
  auto reg = resolve(env, v.RegistryID);
  if (!reg) return rt::Fail(reg.error());
  const bool glue = reg->family == Family::kGlue;
  // Both Glue refusals happen before the path or body is built, so no schema is read from a file
  // or stdin for a request that cannot be sent.
  if (glue && (op == Op::kSubjectCreate || op == Op::kVersionCreate) && !v.References.empty()) {
    return rt::Fail("--references is not supported by AWS Glue registries");
  }
  if (glue && op == Op::kValidate) return rt::Fail("AWS Glue registries do not support schema validation");

  // BuildPath fills each %s with the segment values in order, the registry first. For example,
  // kVersionGet with registry r1, subject s and version 3 fills the template
  // .../confluent/registries/%s/subjects/%s/versions/%s with r1, s and 3.
  std::string base = fmt::format("/schema_registry/v1/{}/registries/%s", glue ? "glue" : "confluent");
  std::vector<resource::Segment> segs{{"--registry", reg->id}};
  const resource::Segment subject{"subject", v.Subject};
  const resource::Segment version{"version", v.Version};
  std::string method = "GET";
  std::string suffix;
  // Create, compatibility and validate set no output style and keep this default.
  Output out = Output::AsIs();
  std::optional<jsonv::Value> body;
  bool withSchema = false;

  switch (op) {
    case Op::kSubjectList:
      suffix = "/subjects";
      // The second column depends on the family: Glue subjects carry an arn, Confluent ones a
      // soft-delete flag.
      out = Output::Table({.EnvelopeKey = "subjects",
                           .Columns = {"subject_name", glue ? "arn" : "is_soft_deleted"}});
      break;
    case Op::kSubjectGet: {
      suffix = "/subjects/%s";
      segs.push_back(subject);
      output::RenderOptions o{.Columns = {"subject_name", "schema_type", "compatibility", "version"}, .SingleRow = true};
      if (glue) o.Columns.push_back("arn");
      out = Output::Table(std::move(o));
      break;
    }
    case Op::kSubjectCreate:
      method = "POST";
      suffix = "/subjects";
      // Subject create names the subject in the body; version create starts from an empty object
      // because the subject is in the path.
      body = jsonv::Value::Object({{"subject_name", v.Subject}, {"schema_type", v.SchemaType}});
      withSchema = true;
      break;
    case Op::kSubjectDelete:
      method = "DELETE";
      suffix = "/subjects/%s";
      segs.push_back(subject);
      out = Output::Success("Subject deleted.");
      break;
    case Op::kVersionList:
      suffix = "/subjects/%s/versions";
      segs.push_back(subject);
      out = Output::Table({.EnvelopeKey = "versions", .Columns = {"version", glue ? "status" : "is_soft_deleted"}});
      break;
    case Op::kVersionGet:
      suffix = "/subjects/%s/versions/%s";
      segs.push_back(subject);
      segs.push_back(version);
      out = Output::Table({.Columns = {"version", "schema_type", "schema"}, .SingleRow = true});
      break;
    case Op::kVersionCreate:
      method = "POST";
      suffix = "/subjects/%s/versions";
      segs.push_back(subject);
      body = jsonv::Value::Object();
      withSchema = true;
      break;
    case Op::kVersionDelete:
      method = "DELETE";
      suffix = "/subjects/%s/versions/%s";
      segs.push_back(subject);
      segs.push_back(version);
      out = Output::Success("Version deleted.");
      break;
    case Op::kCompatibility:
      method = "PUT";
      suffix = "/subjects/%s/compatibility";
      segs.push_back(subject);
      body = jsonv::Value::Object({{"compatibility", v.Compatibility}});
      break;
    case Op::kValidate:
      method = "POST";
      suffix = "/subjects/%s/validate-schema";
      segs.push_back(subject);
      body = jsonv::Value::Object();
      withSchema = true;
      break;
  }

  auto path = resource::BuildPath(base + suffix, segs);
  if (!path) return rt::Fail(path.error());
  // Every op that sets withSchema also sets body to an object above, so *body is valid here.
  if (withSchema) {
    // AWS Glue takes no references; the refusal above covers a non-empty value.
    if (auto ok = schemaBody(*body, v.Schema, glue ? std::string() : v.References, std::cin); !ok) return ok;
  }
  // body is still unset for the list, get and delete ops, which send no body.
  auto enc = resource::EncodeBody(body);
  if (!enc) return rt::Fail(enc.error());
  return resource::Emit(env, method, *path, *enc, out);
}

// Each bit adds one argument or flag in add. kRefsConfluentOnly and kRefs both register
// --references and differ only in help text; validate takes kRefs because Glue registries refuse
// validation anyway.
enum Takes : unsigned {
  kSubject = 1,
  kVersion = 2,
  kCompat = 4,
  kSchemaType = 8,
  kSchema = 16,
  kRefsConfluentOnly = 32,
  kRefs = 64,
};

void add(cli::Node& group, const char* name, const char* help, Op op, unsigned takes) {
  auto& n = group.Command(name, help);
  // The flags write into this Values and the Run lambda reads it by reference, so both use the one
  // object obtained from Keep.
  auto& v = n.Keep<Values>();
  if (takes & kSubject) n.Arg("subject", &v.Subject, {.help = "Subject name"});
  if (takes & kVersion) n.Arg("version", &v.Version, {.help = "Version number"});
  if (takes & kCompat) {
    n.Arg("compatibility", &v.Compatibility, {.help = "Compatibility level (e.g. BACKWARD, FORWARD, FULL, NONE)"});
  }
  // Given to every command and optional; when it is empty, pickRegistry uses the only registry or
  // fails.
  n.Text("--registry,--registry-id", &v.RegistryID,
         {.help = "Schema Registry ID (defaults to the only one, when there is only one)"});
  if (takes & kSchemaType) {
    n.Text("--schema-type", &v.SchemaType, {.help = "Schema type (e.g. AVRO, PROTOBUF, JSON)", .required = true});
  }
  if (takes & kSchema) {
    n.Text("--schema", &v.Schema, {.help = "Schema definition (inline, @file, or - for stdin)", .required = true});
  }
  if (takes & kRefsConfluentOnly) {
    n.Text("--references", &v.References,
           {.help = "Schema references as a JSON array (inline, @file, or -); Confluent-family registries only"});
  }
  if (takes & kRefs) {
    n.Text("--references", &v.References, {.help = "Schema references as a JSON array (inline, @file, or -)"});
  }
  n.Run([op, &v](const cli::Bound& b) { return run(b.Env, op, v); });
}

}  // namespace

// "registry list" goes through resource::Add with a fixed path and never resolves a registry; the
// other commands go through add. "validate" is mounted directly on node rather than under a group.
void Mount(cli::Node& node) {
  auto& reg = node.Command("registry", "Schema registry operations");
  resource::Add(reg, Scope::kNone,
                {.name = "list",
                 .help = "List all schema registries",
                 .method = "GET",
                 .path = "/schema_registry/v1/registries",
                 .out = Output::Table({.EnvelopeKey = "registries", .Columns = {"id", "label", "type"}})});

  auto& subject = node.Command("subject", "Subject operations");
  add(subject, "list", "List subjects", Op::kSubjectList, 0);
  add(subject, "get", "Get a subject", Op::kSubjectGet, kSubject);
  add(subject, "create", "Create a subject", Op::kSubjectCreate, kSubject | kSchemaType | kSchema | kRefsConfluentOnly);
  add(subject, "delete", "Delete a subject", Op::kSubjectDelete, kSubject);

  auto& version = node.Command("version", "Subject version operations");
  add(version, "list", "List versions of a subject", Op::kVersionList, kSubject);
  add(version, "get", "Get a specific version of a subject", Op::kVersionGet, kSubject | kVersion);
  add(version, "create", "Create a version for a subject", Op::kVersionCreate, kSubject | kSchema | kRefsConfluentOnly);
  add(version, "delete", "Delete a version from a subject", Op::kVersionDelete, kSubject | kVersion);

  auto& compat = node.Command("compatibility", "Subject compatibility operations");
  add(compat, "update", "Update compatibility level for a subject", Op::kCompatibility, kSubject | kCompat);

  add(node, "validate", "Validate a schema for a subject", Op::kValidate, kSubject | kSchema | kRefs);
}

}  // namespace schemacmd
