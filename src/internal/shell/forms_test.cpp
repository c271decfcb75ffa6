#include <gtest/gtest.h>

#include "internal/shell/testing_internal.hpp"

namespace shell {
namespace {

using testing::Harness;

// A query view: a text field, a select field and a multi-select field above
// a table whose sort hot keys are g (Group) and l (Lag).
struct Query {
  std::shared_ptr<std::vector<std::string>> submits = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<int> loads = std::make_shared<int>(0);
  Resource view() const {
    auto form = std::make_shared<tui::Form>();
    form->Fields = {{.Key = "q", .Label = "Query"},
                    {.Key = "mode", .Label = "Mode", .Kind = tui::FieldKind::FieldSelect, .Options = {"a", "b"}},
                    {.Key = "parts", .Label = "Partitions", .Kind = tui::FieldKind::FieldMultiSelect,
                     .Options = {"0", "1"}}};
    form->OnSubmit = [s = submits](const tui::FormValues& v) {
      std::string parts;
      for (const auto& p : v.Multi("parts")) parts += p;
      s->push_back(v.Text("q") + "|" + parts);
    };
    Resource r = testing::tableView("Inspect", "inspect", {});
    r.Columns = {{"Group", "a", 8}, {"Lag", "b", 6}};
    r.Fetch = [l = loads]() -> rt::Result<std::string> {
      ++*l;
      return std::string(R"({"items":[{"a":"g1","b":"5"},{"a":"g2","b":"1"},{"a":"g3","b":"9"}]})");
    };
    r.Form = form;
    return r;
  }
};

TEST(FormsTest, CapitalsTypeInTextFieldsAndSortElsewhere) {
  Query q;
  Harness h({testing::tableView("First", "f", {{"x"}}), q.view()});
  h.start();
  h.key("2");  // a switch onto a view with a form gives it the keys
  EXPECT_EQ(h.app.focus, focusForm);
  h.type("Go");
  EXPECT_EQ(h.app.resources[1].Form->Fields[0].text, "Go");
  EXPECT_FALSE(h.shows("by "));
  h.key("tab");  // to the select field
  h.key("L");
  EXPECT_TRUE(h.shows("by lag ▼"));
  EXPECT_EQ(h.app.views[1].table.Rows()[0][0], "g3");
  // Up and down move the table, never the form's field cursor.
  h.key("down");
  EXPECT_EQ(h.app.views[1].table.Cursor(), 1);
  EXPECT_EQ(h.app.resources[1].Form->active, 1);
  // Enter submits and reloads silently.
  const int loads = *q.loads;
  h.key("enter");
  EXPECT_EQ(*q.submits, std::vector<std::string>{"Go|"});
  EXPECT_EQ(*q.loads, loads + 1);
  // Esc leaves the form for the results; tab goes back without OnFocus.
  h.key("esc");
  EXPECT_EQ(h.app.focus, focusNormal);
  h.key("tab");
  EXPECT_EQ(h.app.focus, focusForm);
}

TEST(FormsTest, MultiSelectPopupSubmitsWhenItCloses) {
  Query q;
  Harness h({q.view()});
  h.start();
  h.key("tab");
  h.key("tab");
  h.key("tab");
  ASSERT_EQ(h.app.resources[0].Form->active, 2);
  h.key("enter");  // opens the popup, does not submit
  EXPECT_EQ(h.app.focus, focusMultiSelect);
  EXPECT_TRUE(h.shows("Select partitions"));
  EXPECT_TRUE(q.submits->empty());
  h.key("esc");  // nothing toggled: still submits and reloads
  EXPECT_EQ(h.app.focus, focusForm);
  EXPECT_EQ(*q.submits, std::vector<std::string>{"|"});
  h.key("space");
  h.key("down");
  h.key("space");
  h.key("enter");
  EXPECT_EQ(q.submits->back(), "|1");
}

TEST(FormsTest, CtrlCQuitsFromEveryFormFocus) {
  Query q;
  for (focusKind f : {focusForm, focusMultiSelect, focusPresetEditor}) {
    Harness h({q.view()});
    h.start();
    h.app.focus = f;
    if (f == focusMultiSelect) h.app.popup = &h.app.resources[0].Form->Fields[2];
    if (f == focusPresetEditor) h.app.presetEditor = std::make_shared<tui::PresetEditor>();
    h.key("ctrl+c");
    EXPECT_TRUE(h.quit) << f;
    EXPECT_EQ(h.screen(), "") << f;
  }
  // A focus whose widget is missing falls back instead of failing.
  Harness h({q.view()});
  h.start();
  h.app.focus = focusMultiSelect;
  h.key("x");
  EXPECT_EQ(h.app.focus, focusForm);
  h.app.focus = focusPresetEditor;
  h.key("x");
  EXPECT_EQ(h.app.focus, focusDetail);
}

}  // namespace
}  // namespace shell
