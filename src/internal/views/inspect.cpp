/*
 * Builds the Inspect view resource over the store's data-inspect sampler. A query form gathers
 * topics, value serde, window, kjq and limits; its submit, like the Param hand-over of a single
 * topic, starts a sample through live::startSample. The Dynamic callback rebuilds the record table
 * from s->sample under the stored "inspect" sort state. It publishes the table's sort column names
 * into the store, where inspectSortColumns reads them back for the sort menu. The tab-cycle and
 * cancel callbacks change the sampler and then signal the store so the screen is redrawn.
 */
#include "internal/views/inspect.hpp"

#include <algorithm>

#include "internal/live/sample_protocol.hpp"
#include "internal/views/inspect_results.hpp"
#include "internal/views/inspect_sort.hpp"
#include "internal/views/records.hpp"
#include "internal/views/sort_columns.hpp"

namespace views {

namespace {

using transit::Value;

// Result limit and Scan limit are enabled only while Streaming is checked. The field values go to
// startSample as raw text, so parsing the limits is left to the sampler.
std::shared_ptr<tui::Form> queryForm(const std::shared_ptr<live::wsStore>& s) {
  auto form = std::make_shared<tui::Form>();
  form->RightOffset = 1;
  // The form owns its fields, so the enabled test may point at it.
  tui::Form* f = form.get();
  auto streaming = [f] { return f->Bool("streaming"); };
  form->Fields = {
      {.Key = "topics", .Label = "Topics", .Kind = tui::FieldKind::FieldMultiSelect},
      {.Key = "value", .Label = "Value", .Kind = tui::FieldKind::FieldSelect,
       .Options = {"Auto", "String", "JSON", "Long", "Integer", "Double", "None"}},
      {.Key = "window", .Label = "Window", .Kind = tui::FieldKind::FieldSelect,
       .Options = {"Recent", "Last 15 min", "Last hour", "Last day", "Earliest"}},
      {.Key = "kjq", .Label = "kjq", .Kind = tui::FieldKind::FieldText},
      {.Key = "streaming", .Label = "Streaming", .Kind = tui::FieldKind::FieldBool, .Column = 1},
      {.Key = "limit", .Label = "Result limit", .Kind = tui::FieldKind::FieldText, .Column = 1, .EnabledWhen = streaming},
      {.Key = "scan", .Label = "Scan limit", .Kind = tui::FieldKind::FieldText, .Column = 1, .EnabledWhen = streaming},
  };
  // Topic options are reloaded each time the form gains focus, so topics added to the summary
  // since the form was built appear.
  form->OnFocus = [s, f] { f->SetOptions("topics", topicNames(*s)); };
  form->OnSubmit = [s](const tui::FormValues& v) {
    live::startSample(*s, {.topics = v.Multi("topics"),
                           .valSerde = v.Text("value"),
                           .window = v.Text("window"),
                           .kjq = v.Text("kjq"),
                           .streaming = v.Bool("streaming"),
                           .limit = v.Text("limit"),
                           .limitScan = v.Text("scan")});
  };
  return form;
}

}  // namespace

// Entries of the topic summary that are not maps, or have an empty topic name, are skipped before
// the hidden-name check. The result is sorted by bytes, so upper-case names come first.
std::vector<std::string> topicNames(live::wsStore& s) {
  Value data = s.domain("kafka/topic-summary");
  std::vector<std::string> names;
  for (const Value& t : live::asList(live::at(data, {"summary", "topic"}))) {
    if (!t.IsMap()) continue;
    std::string name = live::strOf(live::kw(t, "topic"));
    if (name.empty() || hidden(s, name)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// inspectNames is loaded atomically as a shared pointer; a null pointer means no build has
// published names, so the fixed names stand in.
std::vector<std::string> inspectSortColumns(live::wsStore& s) {
  auto names = s.inspectNames.load();
  return names ? *names : kInspectFixedNames;
}

void setInspectNames(live::wsStore& s, std::vector<std::string> names) {
  // An empty list is stored as null rather than as an empty vector, so readers fall back to the
  // fixed column names.
  s.inspectNames.store(names.empty() ? nullptr
                                     : std::make_shared<const std::vector<std::string>>(std::move(names)));
}

shell::Resource inspectResource(const std::shared_ptr<live::wsStore>& s) {
  auto form = queryForm(s);
  // The Param callback keeps a raw pointer to the form. The resource holds the form's shared_ptr
  // in its Form field, which keeps the form alive as long as the resource.
  tui::Form* f = form.get();
  return shell::Resource{
      .Name = "Inspect",
      .Key = "inspect",
      .Dynamic = [s]() -> rt::Result<shell::DynamicData> {
        inspectBuild b;
        // The sort state is read for tab 0 on each build. When the shown result carries an error,
        // b.publish stays false and the names published earlier are kept.
        auto d = inspectTable(s->sample, sortStateFor(*s, "inspect", 0), std::chrono::system_clock::now(), b);
        if (b.publish) setInspectNames(*s, std::move(b.names));
        if (b.records > 0) {
          s->logQuietf("inspect render", "records={} rows={} cols={}", b.records, d.Rows.size(), d.Columns.size());
        }
        return d;
      },
      .Form = form,
      .Status = [s] { return inspectStatus(s->sample); },
      .RowDetail = [s](const shell::Row& row) -> rt::Result<std::vector<shell::SummaryItem>> {
        return inspectDetail(s->sample, row);
      },
      .Live = true,
      .Param =
          [s, f](const std::string& topic) {
            // The topic list is refreshed before checking the handed-over topic, so a topic
            // missing from the previous options can still be checked. The sample starts with the
            // form's Auto and Recent options.
            f->SetOptions("topics", topicNames(*s));
            f->Check("topics", topic, true);
            live::startSample(*s, {.topics = {topic}, .valSerde = "Auto", .window = "Recent"});
          },
      .OnContinue = [s] { live::continueSample(*s); },
      .OnCycleTab =
          [s](int step) {
            // The sampler moves to another held result; signalling the store makes the view
            // rebuild the table and status for it.
            s->sample.cycle(step);
            s->signal();
          },
      .OnCancel =
          [s] {
            s->sample.cancelStream();
            s->signal();
          },
      .RowID = [](const shell::Row& row) { return inspectRowID(row); },
      .Sort = shell::SortSpec{.TabColumns = [s](int) { return inspectSortColumns(*s); },
                              .Apply = sortSpec(s, "inspect")},
  };
}

}  // namespace views
