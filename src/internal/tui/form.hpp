#pragma once
// Input forms that sit above a view's table: labelled text, select,
// multi-select and yes/no fields in one or two columns, and the popup in
// which a multi-select field is edited. A form changes itself in place on
// each key and tells the shell whether to leave or submit; the shell owns the
// focus and runs the submit.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tea/msg.hpp"

namespace tui {

enum class FieldKind {
  FieldText = 0,
  FieldSelect = 1,
  FieldMultiSelect = 2,
  FieldBool = 3,
};

/// One form field. Views set the state fields (text .. boolVal) only through
/// the form's operations.
struct Field {
  /// Options the popup shows at once, at most.
  static constexpr int kPopupRows = 16;

  std::string Key;
  std::string Label;
  FieldKind Kind = FieldKind::FieldText;
  std::vector<std::string> Options;
  /// 1 puts the field in the right column.
  int Column = 0;
  /// When present and false the field is disabled: muted and skipped by tab.
  std::function<bool()> EnabledWhen;

  std::string text;
  /// The chosen option of a select field; the highlighted row of the popup.
  int sel = 0;
  std::map<std::string, bool> checked;
  std::string filter;
  /// Cursor in `text`, in characters.
  int textCurs = 0;
  bool boolVal = false;

  bool enabled() const { return !EnabledWhen || EnabledWhen(); }

  /// Empties the popup filter and highlights the first row.
  void openPopup();
  /// One key in the popup; true when it is done (enter or esc).
  bool editMulti(const tea::KeyMsg& key);
  /// The popup's body with a window of at most `rows` options.
  std::string popupView(int rows) const;
  /// The whole popup, box and `title` included, fitted into width x height
  /// cells (0: no limit): the window of options shrinks, with the
  /// highlighted one kept in it, so the filter and the key hint show.
  std::string popupBox(std::string_view title, int width, int height) const;
  /// The options matching the popup filter, case-insensitively.
  std::vector<std::string> visibleOptions() const;
};

/// The values of a form's fields, valid while the form lives unchanged.
class FormValues {
 public:
  explicit FormValues(const std::vector<Field>& fields) : fields_(&fields) {}
  /// A select field's chosen option (when it has options), else the text.
  std::string Text(std::string_view key) const;
  bool Bool(std::string_view key) const;
  /// Checked options in option order.
  std::vector<std::string> Multi(std::string_view key) const;

 private:
  const Field* find(std::string_view key) const;
  const std::vector<Field>* fields_;
};

/// What a key did to a form.
struct FormResult {
  bool leave = false;
  bool submit = false;
};

struct Form {
  std::vector<Field> Fields;
  std::function<void(const FormValues&)> OnSubmit;
  /// Called by the shell when the form takes the keys; the form never calls it.
  std::function<void()> OnFocus;
  /// Blank lines above the right column.
  int RightOffset = 0;
  int active = 0;

  void SetText(std::string_view key, std::string_view text);
  void SetBool(std::string_view key, bool value);
  bool Bool(std::string_view key) const;
  void SetSelect(std::string_view key, std::string_view option);
  /// New options; checked options missing from them are kept at the end.
  void SetOptions(std::string_view key, const std::vector<std::string>& options);
  void Check(std::string_view key, std::string_view option, bool checked);
  /// The field with the cursor, or null.
  Field* ActiveField();
  const Field* ActiveField() const;
  void Run();
  void init();
  FormValues values() const { return FormValues(Fields); }

  /// One key press. `backKeys` are the names of the shell's "back" binding.
  FormResult update(const tea::KeyMsg& key, const std::vector<std::string>& backKeys = {"esc"});
  std::string view(bool focused) const;
};

}  // namespace tui
