// The tenant and cluster switcher and the registry that lists the views of a
// session over its live store.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/client/client.hpp"
#include "internal/live/store.hpp"
#include "internal/shell/view.hpp"
#include "rt/context.hpp"

namespace tuicmd {

/// View keys shown only with --future, in this order.
extern const std::vector<std::string> hiddenViewKeys;

/// The live views over one store, in their fixed order. Each callback holds
/// the store, so the store lives as long as any view that uses it.
std::vector<shell::Resource> wsResourcesFor(const std::shared_ptr<live::wsStore>& s);

/// Makes the Overview's signals hint name the Signals view's number in
/// `list` (its digit key); no number when the list has no Signals view.
void numberSignalsHint(std::vector<shell::Resource>& list, const std::shared_ptr<live::wsStore>& s);

/// The pins and the internal-name toggle as run options: the header's
/// "Focus:" and "Internal:" lines, "P" and "_".
std::vector<shell::RunOption> focusOptions(const std::shared_ptr<live::wsStore>& s);

/// The debug views: the snapshot entries and the event log.
shell::Resource snapshotsResource(const std::shared_ptr<live::wsStore>& s);
shell::Resource wsLogResource(const std::shared_ptr<live::wsStore>& s);

/// {"snapshots": [{"age","data","domain","scope","updates"}...]} in snapshot
/// key order, every value a string.
std::string snapshotsJSON(live::wsStore& s);
/// The current cluster's entry of a domain as label/value lines; one line
/// "domain" / "<domain> (no data)" without one.
std::vector<shell::SummaryItem> detailFor(live::wsStore& s, const std::string& domain);

/// The shell's tenant and cluster service for one session.
class switcher : public shell::Switcher {
 public:
  std::optional<rt::Context> root;  ///< the command's context; none: a background one
  client::Client base;              ///< the REST client of the command environment
  std::shared_ptr<live::wsStore> wsStore;
  bool debug = false;
  bool future = false;

  std::vector<shell::Resource> Bind(const std::string& tenant, const std::string& cluster) override;
  rt::Result<std::vector<shell::Option>> Clusters(const std::string& tenant) override;
  rt::Result<std::vector<std::string>> Tenants() override;

  /// The session's view list: the live views without the hidden ones unless
  /// --future, then with --debug the Snapshots and WS Log views.
  std::vector<shell::Resource> resources() const;
  /// A context with a 30-second deadline derived from root.
  std::pair<rt::Context, rt::CancelFunc> request() const;
};

/// The tenants of a /user/v1 reply (none when it names none).
rt::Result<std::vector<std::string>> parseTenants(std::string_view body);
/// The cluster choices of a /kafka/v1/clusters reply: "label (id)" → id.
rt::Result<std::vector<shell::Option>> parseClusters(std::string_view body);

}  // namespace tuicmd
