#pragma once
// The health signals as the Overview page shows them: the "Signals" card and
// the bordered panel with the health line and the four worst issues, read
// from the current cluster's kafka/signals snapshot.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/live/store.hpp"
#include "internal/views/display.hpp"

namespace views {

/// The health summary of kafka/signals; `present` only when :health-score is
/// a map (then the numbers and word are read from it, else all zero/empty).
struct signalsHealthSummary {
  std::int64_t percentage = 0;
  std::string status;
  std::int64_t errors = 0;
  std::int64_t warnings = 0;
  std::int64_t ok = 0;
  bool present = false;
};
signalsHealthSummary signalsHealth(live::wsStore& s);

/// The short title of a signal kind ("topic/empty-topic-partition" →
/// "Empty partitions"); the kind itself when it is not known.
std::string signalTitle(std::string_view kind);

/// The one-line description of a known signal kind; "" for another.
std::string signalDescription(std::string_view kind);

/// 0 for "error", 1 for "warn", 2 for any other status word.
int statusRank(std::string_view status);

/// "●" in the warn style for "warn", the error style for "error", else OK.
std::string signalDot(std::string_view status);

/// The trend of "signals.health.score" as a 24-column braille line; "" with
/// fewer than two values.
std::string healthSpark(live::wsStore& s);

/// An issue's measurements ("messages=0 bytes=1.5KB max-skew=0.5 ..."); ""
/// for no map or none held.
std::string issueDetail(const live::Value& issue);

/// The measurement values of one issue, for a caller that has read the
/// issue's keys itself; null or nil where the issue holds none.
struct issueMeasures {
  const live::Value* messages = nullptr;  // :n-messages
  const live::Value* bytes = nullptr;     // :bytes
  const live::Value* maxSkew = nullptr;   // :max-skew
  const live::Value* parts = nullptr;     // :n-parts
  const live::Value* total = nullptr;     // :total
};

/// issueDetail of the issue whose measurements are `m`, appended to `out`.
void appendIssueDetail(std::string& out, const issueMeasures& m);

/// The card lines: Health "%d%%", Status, Issues "%d err / %d warn"; "—"
/// three times without a health summary.
std::vector<cardItem> signalsCardRows(live::wsStore& s);

/// At most `n` issue lines, errors first, then warnings, then the rest (list
/// order within each), each cut to `width`.
std::vector<std::string> worstSignalIssues(live::wsStore& s, int n, int width);

/// The bordered panel for a page `width` wide (inner width max(width - 2, 20)).
/// Its hint names `signalsView`, the Signals view's number in the tab strip
/// (its digit key); none for 0 (no Signals view listed).
std::string signalsPanel(live::wsStore& s, int width, int signalsView = 0);

}  // namespace views
