/*
 * Declares `qv kafka quota` with two subcommands, client and ip, each with list, create, update
 * and delete on cluster-scoped paths. Client create and update share the optional rate flags
 * through rateFlags and addRates. Each keeps its own Rates on the client node, so a flag given to
 * one never reaches the other's body. IP create and update each take one required rate, and the
 * replies of every create and update are printed as returned.
 */
#include "cmd/quota/quota.hpp"

#include <cstdint>
#include <optional>

#include "internal/resource/resource.hpp"

namespace quotacmd {

using resource::Output;
using resource::Scope;

namespace {

// The user and client-id arguments travel in the body on create and in the path on update and
// delete.
const resource::ArgDef kUser{"user", "User the quota applies to (use 'default' for no specific user)"};
const resource::ArgDef kClient{"client-id", "Client ID the quota applies to (use 'default' for no specific client ID)"};
// Sent as ip_address in the create body, and in the path for update and delete.
const resource::ArgDef kIP{"ip-address", "IP address the quota applies to (use 'default' for no specific IP)"};

// Each field stays empty unless its flag is given, so addRates can tell an unset rate from zero.
struct Rates {
  std::optional<std::int64_t> ProducerByteRate;
  std::optional<std::int64_t> ConsumerByteRate;
  std::optional<double> RequestPercent;
};

// Declares the same three optional flags on whichever command node is passed, bound to that
// command's Rates.
void rateFlags(cli::Node& n, Rates& r) {
  n.OptInt("--producer-byte-rate", &r.ProducerByteRate, {.help = "Producer byte rate limit (bytes/sec)"});
  n.OptInt("--consumer-byte-rate", &r.ConsumerByteRate, {.help = "Consumer byte rate limit (bytes/sec)"});
  n.OptFloat("--request-percentage", &r.RequestPercent, {.help = "Request rate percentage limit"});
}

// Adds the rates that were given; a percentage without a JSON form (NaN,
// infinity) is refused rather than sent as null.
rt::Status addRates(jsonv::Value& body, const Rates& r) {
  // Only rates that were set become keys: with just --producer-byte-rate 1024 the body gains
  // producer_byte_rate 1024 and nothing else.
  if (r.ProducerByteRate) body.Set("producer_byte_rate", static_cast<long long>(*r.ProducerByteRate));
  if (r.ConsumerByteRate) body.Set("consumer_byte_rate", static_cast<long long>(*r.ConsumerByteRate));
  if (r.RequestPercent) {
    // Returns CheckFinite's failure unchanged, before the key is set.
    if (auto ok = resource::CheckFinite("--request-percentage", *r.RequestPercent); !ok) return ok;
    body.Set("request_percentage", *r.RequestPercent);
  }
  return {};
}

// Storage for the single IP rate flag; ip create and ip update each keep their own.
struct IPFlags {
  std::int64_t ConnectionCreateRate = 0;
};

}  // namespace

void Mount(cli::Node& node) {
  auto& client = node.Command("client", "Client quota operations");
  resource::Add(client, Scope::kCluster,
                {.name = "list",
                 .help = "List all client quotas in a cluster",
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/quotas/client-quotas",
                 .out = Output::Table({.EnvelopeKey = "client_quotas",
                                       .Columns = {"user", "client_id", "producer_byte_rate", "consumer_byte_rate",
                                                   "request_percentage"}})});

  // Kept apart from updateRates below, so each command's callback reads only its own flags.
  auto& createRates = client.Keep<Rates>();
  auto& create = resource::Add(
      client, Scope::kCluster,
      {.name = "create",
       .help = "Create a client quota",
       .args = {kUser, kClient},
       .method = "POST",
       .path = "/kafka/v1/clusters/%s/quotas/client-quotas",
       .out = Output::AsIs(),
       .body = [&createRates](std::span<const std::string> rest) -> rt::Result<std::optional<jsonv::Value>> {
         // rest holds the positional arguments in .args order, so rest[0] is the user and rest[1]
         // the client ID; addRates then adds the given rates to this object.
         auto body = jsonv::Value::Object({{"user", rest[0]}, {"client_id", rest[1]}});
         if (auto ok = addRates(body, createRates); !ok) return rt::Fail(ok.error());
         return body;
       }});
  rateFlags(create, createRates);

  auto& updateRates = client.Keep<Rates>();
  auto& update = resource::Add(
      client, Scope::kCluster,
      {.name = "update",
       .help = "Update a client quota",
       .args = {kUser, kClient},
       .method = "PUT",
       .path = "/kafka/v1/clusters/%s/quotas/client-quotas/%s/%s",
       .out = Output::AsIs(),
       .body = [&updateRates](std::span<const std::string>) -> rt::Result<std::optional<jsonv::Value>> {
         // On update the user and client ID sit in the path, so the body carries only rates and is
         // {} when none is given.
         auto body = jsonv::Value::Object();
         if (auto ok = addRates(body, updateRates); !ok) return rt::Fail(ok.error());
         return body;
       }});
  rateFlags(update, updateRates);

  resource::Add(client, Scope::kCluster,
                {.name = "delete",
                 .help = "Delete a client quota",
                 .args = {kUser, kClient},
                 .method = "DELETE",
                 .path = "/kafka/v1/clusters/%s/quotas/client-quotas/%s/%s",
                 .out = Output::Success("Client quota deleted")});

  auto& ip = node.Command("ip", "IP quota operations");
  resource::Add(ip, Scope::kCluster,
                {.name = "list",
                 .help = "List all IP quotas in a cluster",
                 .method = "GET",
                 .path = "/kafka/v1/clusters/%s/quotas/ip-quotas",
                 .out = Output::Table({.EnvelopeKey = "ip_quotas",
                                       .Columns = {"ip_address", "connection_creation_rate"}})});
  // One help text serves both IP rate flags.
  const std::string rateHelp = "Connection creation rate limit (connections/sec)";
  auto& ipCreate = ip.Keep<IPFlags>();
  auto& ipCreateNode = resource::Add(
      ip, Scope::kCluster,
      {.name = "create",
       .help = "Create an IP quota",
       .args = {kIP},
       .method = "POST",
       .path = "/kafka/v1/clusters/%s/quotas/ip-quotas",
       .out = Output::AsIs(),
       .body = [&ipCreate](std::span<const std::string> rest) -> rt::Result<std::optional<jsonv::Value>> {
         return jsonv::Value::Object({{"ip_address", rest[0]},
                                      {"connection_creation_rate", static_cast<long long>(ipCreate.ConnectionCreateRate)}});
       }});
  ipCreateNode.Int("--connection-creation-rate", &ipCreate.ConnectionCreateRate, {.help = rateHelp, .required = true});
  auto& ipUpdate = ip.Keep<IPFlags>();
  auto& ipUpdateNode = resource::Add(
      ip, Scope::kCluster,
      {.name = "update",
       .help = "Update an IP quota",
       .args = {kIP},
       .method = "PUT",
       .path = "/kafka/v1/clusters/%s/quotas/ip-quotas/%s",
       .out = Output::AsIs(),
       .body = [&ipUpdate](std::span<const std::string>) -> rt::Result<std::optional<jsonv::Value>> {
         // The address is in the path, so only the rate goes in the body.
         return jsonv::Value::Object(
             {{"connection_creation_rate", static_cast<long long>(ipUpdate.ConnectionCreateRate)}});
       }});
  ipUpdateNode.Int("--connection-creation-rate", &ipUpdate.ConnectionCreateRate, {.help = rateHelp, .required = true});
  resource::Add(ip, Scope::kCluster,
                {.name = "delete",
                 .help = "Delete an IP quota",
                 .args = {kIP},
                 .method = "DELETE",
                 .path = "/kafka/v1/clusters/%s/quotas/ip-quotas/%s",
                 .out = Output::Success("IP quota deleted")});
}

}  // namespace quotacmd
