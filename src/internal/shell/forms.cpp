// Keys while a view's form, its multi-select popup or a preset editor has
// them: which keys still reach the view's table and sort, when the form is
// submitted and the view reloaded, and where the keys go when each closes.

#include "internal/shell/app.hpp"

namespace shell {

tea::Cmd App::updateForm(const tea::KeyMsg& key) {
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  if (!validView(active) || !resources[active].Form) {
    focus = focusNormal;
    return nullptr;
  }
  const int n = static_cast<int>(views.size());
  if (components::Matches(key, keys.Next)) return switchTo((active + 1) % n);
  if (components::Matches(key, keys.Prev)) return switchTo((active + n - 1) % n);
  tui::Form& form = *resources[active].Form;
  tui::Field* field = form.ActiveField();
  const std::string name = key.String();
  if (field && field->Kind == tui::FieldKind::FieldMultiSelect && (name == "enter" || tea::IsSpace(key))) {
    field->openPopup();
    popup = field;
    focus = focusMultiSelect;
    return nullptr;
  }
  // Capital letters sort, except where they are typed into a text field.
  if (!field || field->Kind != tui::FieldKind::FieldText) {
    if (auto [cmd, taken] = capitalSort(key); taken) return cmd;
  }
  // Up, down and the paging keys move the table, never the form's cursor.
  if (auto [cmd, handled] = resultNavKey(key); handled) return cmd;
  const tui::FormResult res = form.update(key, keys.Back.keys);
  if (res.leave) {
    focus = focusNormal;
    return nullptr;
  }
  if (res.submit) return runActiveForm();
  return nullptr;
}

tea::Cmd App::runActiveForm() {
  if (!validView(active)) return nullptr;
  if (const auto& form = resources[active].Form; form && form->OnSubmit) form->OnSubmit(form->values());
  return loadCmd(active, true);
}

tea::Cmd App::updateMultiPopup(const tea::KeyMsg& key) {
  if (components::Matches(key, keys.Quit)) {
    quitting = true;
    return tea::QuitCmd();
  }
  if (popup == nullptr) {
    focus = focusForm;
    return nullptr;
  }
  if (!popup->editMulti(key)) return nullptr;
  // Closing the popup always submits, also when nothing was toggled.
  popup = nullptr;
  focus = focusForm;
  return runActiveForm();
}

tea::Cmd App::updatePresetEditor(const tea::KeyMsg& key) {
  if (key.type == tea::KeyType::CtrlC) {
    quitting = true;
    return tea::QuitCmd();
  }
  if (presetEditor && !presetEditor->update(key)) return nullptr;
  // The keys go back where the editor was opened from: the list, or the
  // detail pane it was opened in (never a pane left from another view).
  presetEditor.reset();
  focus = presetReturn;
  if (focus == focusNormal && validView(active) && resources[active].Live) return loadCmd(active, true);
  return nullptr;
}

}  // namespace shell
