// The per-player values, the helpers of the pages, and the pages in the order of their
// buttons on the main page.

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/objects/object_ref.h"
#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_gui/blockwright_gui.h"

namespace blockwright_gui {

namespace {

// Builds the pages of the front end and turns what players submit on them into editing commands.
// Most pages are tables: one layout describes fields and buttons, and the same layout yields the
// form text, the privileges and the submission handler, so element names agree on both sides. A
// submission is checked first, then stored in the player's values, and the command's parameter
// text is built from those stored values. The values are shared between pages, so what is typed on
// one page shows up on others. Page privileges are read from the registered editing commands,
// which therefore have to exist before the pages are registered.
constexpr std::string_view PREFIX = "blockwright_gui_";
constexpr std::string_view UNKNOWN_IMAGE = "blockwright_gui_unknown.png";
// The index here plus one is the stored choice, and axis_word switches on the same numbers: "Y
// axis" has index 1, so it is choice 2 and becomes "y". Reordering the items without changing
// axis_word would send the wrong axis.
const char* const AXIS_ITEMS[] = {"X axis", "Y axis", "Z axis", "Look direction"};
// Tied to angle_degrees in the same way: "270 degrees" has index 2, so it is choice 3 and gives
// 270.
const char* const ANGLE_ITEMS[] = {"90 degrees", "180 degrees", "270 degrees"};

// %g prints at most six significant digits and drops trailing zeros, so 7 becomes "7", and a
// height summed up from steps such as 0.8 + 1.3 + 1.3 comes out as "3.4" without its rounding
// noise.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
std::string at(double x, double y) { return num(x) + "," + num(y); }

// An absent field and an empty one both give "". A caller that must tell them apart has to look at
// the fields itself, as handle_changes does.
std::string value_of(const engine::FormFields& fields, const std::string& key) {
  auto it = fields.find(key);
  return it != fields.end() ? it->second : std::string();
}

}  // namespace

// ---- Page tables ----

// What a field or note of a page's form is.
enum class ElemKind { node, text, axis, angle, note };

// The kind decides which members count: node and text elements use `text`, axis and angle elements
// use `choice`, search_suffix belongs to node elements and lines to notes. The rest keep their
// defaults and are not read.
struct ElemDef {
  ElemKind kind = ElemKind::text;
  std::string suffix;         // the field's name after the page identifier
  std::string label;          // the field's label (node fields: "Name")
  TextValue text = TextValue::gui_nodename1;
  ChoiceValue choice = ChoiceValue::gui_axis1;
  std::string search_suffix;  // node fields: the refresh button
  std::vector<std::string> lines;  // notes
};

// One word of a command's parameter text.
struct ParamDef {
  // node and text words read `text`, axis and angle words read `choice`. A node word is normalized
  // first and can stop the command, while a text word is passed on as it is stored.
  enum class Kind { node, axis, angle, text } kind = Kind::text;
  TextValue text = TextValue::gui_nodename1;
  ChoiceValue choice = ChoiceValue::gui_axis1;
};

// The order of params is the order of the words the command receives. It is independent of the
// order in which the form shows the fields.
struct ButtonDef {
  std::string suffix, label, command;
  std::vector<ParamDef> params;
};

// Lies outside the unnamed namespaces because the header declares this type in blockwright_gui for
// the signature of register_form_page.
struct FormPageDef {
  std::string id;  // after "blockwright_gui_"
  std::string caption;
  std::vector<std::string> commands;  // the page's privileges are theirs
  std::vector<ElemDef> elems;
  std::vector<ButtonDef> buttons;
};

namespace {

// search_suffix names the Search button beside the field. It must differ from the field's own
// suffix, as both are appended to the same page identifier.
ElemDef node_field(std::string suffix, TextValue v, std::string search_suffix) {
  ElemDef e;
  e.kind = ElemKind::node;
  e.suffix = std::move(suffix);
  e.label = "Name";
  e.text = v;
  e.search_suffix = std::move(search_suffix);
  return e;
}
ElemDef text_field(std::string suffix, std::string label, TextValue v) {
  ElemDef e;
  e.kind = ElemKind::text;
  e.suffix = std::move(suffix);
  e.label = std::move(label);
  e.text = v;
  return e;
}
ElemDef axis_field(std::string suffix, ChoiceValue v) {
  ElemDef e;
  e.kind = ElemKind::axis;
  e.suffix = std::move(suffix);
  e.choice = v;
  return e;
}
ElemDef angle_field(std::string suffix) {
  ElemDef e;
  e.kind = ElemKind::angle;
  e.suffix = std::move(suffix);
  e.choice = ChoiceValue::gui_angle;
  return e;
}
ElemDef note(std::vector<std::string> lines) {
  ElemDef e;
  e.kind = ElemKind::note;
  e.lines = std::move(lines);
  return e;
}

// Defaults to the first node name, which is what pages with a single node field use.
ParamDef node_param(TextValue v = TextValue::gui_nodename1) {
  return {ParamDef::Kind::node, v, ChoiceValue::gui_axis1};
}
ParamDef axis_param(ChoiceValue v = ChoiceValue::gui_axis1) {
  return {ParamDef::Kind::axis, TextValue::gui_nodename1, v};
}
ParamDef angle_param() { return {ParamDef::Kind::angle, TextValue::gui_nodename1, ChoiceValue::gui_angle}; }
ParamDef text_param(TextValue v) { return {ParamDef::Kind::text, v, ChoiceValue::gui_axis1}; }

// The field names of a change table.
std::vector<std::string> table_names(const ChangeTable& table) {
  // Names of refresh buttons are included, so the value submitted with such a button passes the
  // same check as the typed text.
  std::vector<std::string> out;
  out.reserve(table.size());
  for (const auto& entry : table) out.push_back(entry.first);
  return out;
}

}  // namespace

// ---- Per-player values ----

const PlayerValues& BlockwrightGui::values(std::string_view name) const {
  // A lookup does not create an entry: a player who has stored nothing reads the shared defaults,
  // which must therefore stay unmodified.
  auto it = values_.find(name);
  return it != values_.end() ? it->second : defaults_;
}

PlayerValues& BlockwrightGui::values_mut(const std::string& name) {
  auto it = values_.find(name);
  // The first write starts from a full copy of the defaults, so storing one value leaves the
  // player's others at their usual starting points. Map entries do not move, so the returned
  // reference survives later insertions for other players.
  if (it == values_.end()) it = values_.emplace(name, defaults_).first;
  return it->second;
}

std::string_view BlockwrightGui::axis_word(int choice) {
  switch (choice) {
    case 1: return "x";
    case 2: return "y";
    case 3: return "z";
    // Choice 4, the look direction, ends up here together with any number outside the list.
    default: return "?";
  }
}

int BlockwrightGui::angle_degrees(int choice) {
  return choice == 2 ? 180 : choice == 3 ? 270 : 90;
}

// Needs an exact match with the item text. The result is 1-based because the dropdown element
// counts its items from 1, so it can be stored and later used as the selected index unchanged.
int BlockwrightGui::axis_choice(std::string_view item) {
  for (int i = 0; i < 4; ++i)
    if (item == AXIS_ITEMS[i]) return i + 1;
  return 4;
}

int BlockwrightGui::angle_choice(std::string_view item) {
  for (int i = 0; i < 3; ++i)
    if (item == ANGLE_ITEMS[i]) return i + 1;
  return 1;
}

std::string BlockwrightGui::axis_dropdown(std::string_view position, double width,
                                          const std::string& field, int choice) const {
  // Each item is escaped before the join, so a comma inside a translated item cannot split it and
  // the joining commas remain the separators. With width 3.6 at "0,3.4" and choice 4 the result
  // reads dropdown[0,3.4;3.6;<field>;<four items>;4].
  std::vector<std::string> items;
  for (const char* item : AXIS_ITEMS) items.push_back(engine::formspec_escape(S_(item)));
  return "dropdown[" + std::string(position) + ";" + num(width) + ";" + field + ";" +
         engine::join(items, ",") + ";" + std::to_string(choice) + "]";
}

std::string BlockwrightGui::angle_dropdown(std::string_view position, double width,
                                           const std::string& field, int choice) const {
  std::vector<std::string> items;
  for (const char* item : ANGLE_ITEMS) items.push_back(engine::formspec_escape(S_(item)));
  return "dropdown[" + std::string(position) + ";" + num(width) + ";" + field + ";" +
         engine::join(items, ",") + ";" + std::to_string(choice) + "]";
}

bool BlockwrightGui::fields_acceptable(const engine::FormFields& fields,
                                       const std::vector<std::string>& names) {
  // One bad field refuses the whole set, so callers run this before storing anything and no
  // submission is taken in part.
  for (const std::string& key : names) {
    auto it = fields.find(key);
    if (it == fields.end()) continue;
    const std::string& v = it->second;
    // The limit counts bytes, not characters: a text of exactly 256 bytes passes, and one with
    // multi-byte characters reaches the limit with fewer characters.
    if (v.size() > MAX_FIELD_BYTES || !engine::is_valid_utf8(v)) return false;
    // The bytes are read as unsigned because with a signed char the bytes of non-ASCII characters
    // would be negative, fall below 0x20 and be refused. Tabs and line breaks are control
    // characters here and are refused too.
    for (unsigned char c : v)
      if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// ---- Helpers of the pages ----

engine::PrivSet BlockwrightGui::bw_privs(std::string_view command) const {
  // Called while pages are being registered, and the page keeps the copy. A command that is not
  // registered at that moment adds no privileges, and a page left with none is rejected by
  // register_gui_function.
  auto it = bw().registered_commands.find(command);
  return it != bw().registered_commands.end() ? it->second->privs : engine::PrivSet{};
}

engine::PrivSet BlockwrightGui::combine_bw_privs(const std::vector<std::string>& commands) const {
  engine::PrivSet out;
  // The union means that a player needs the privileges of all the listed commands to use the page,
  // even to press just one of its buttons.
  for (const std::string& c : commands) {
    engine::PrivSet p = bw_privs(c);
    out.insert(p.begin(), p.end());
  }
  return out;
}

std::string BlockwrightGui::formspec_node(std::string_view position,
                                          const std::optional<std::string>& node) const {
  // A missing name and a name the content registry does not know end the same way, with a null
  // definition and the unknown-node image.
  const engine::NodeDef* def = node ? server().content().find_node(*node) : nullptr;
  if (!def) return "image[" + std::string(position) + ";1,1;" + std::string(UNKNOWN_IMAGE) + "]";
  // The tooltip covers the same one-by-one area as the image, so hovering over the picture shows
  // the node's description.
  return "item_image[" + std::string(position) + ";1,1;" + *node + "]" + "tooltip[" +
         std::string(position) + ";1,1;" + engine::formspec_escape(def->description) + "]";
}

void BlockwrightGui::copy_changes(const std::string& name, const engine::FormFields& fields,
                                  const ChangeTable& table) {
  // Fields that were not submitted keep their stored value. The texts are taken without any check,
  // so fields_acceptable must have passed for this table beforehand.
  for (const auto& [field, change] : table) {
    auto it = fields.find(field);
    if (it == fields.end()) continue;
    switch (change.kind) {
      case Change::Kind::refresh: break;
      // values_mut is called only where something is stored, so a submission with nothing but a
      // refresh button creates no entry for the player.
      case Change::Kind::text: values_mut(name).text[size_t(change.text)] = it->second; break;
      case Change::Kind::axis:
        values_mut(name).choice[size_t(change.choice)] = axis_choice(it->second);
        break;
      case Change::Kind::angle:
        values_mut(name).choice[size_t(change.choice)] = angle_choice(it->second);
        break;
    }
  }
}

bool BlockwrightGui::handle_changes(const std::string& name, std::string_view identifier,
                                    const engine::FormFields& fields, const ChangeTable& table) {
  // Walks the whole table without stopping at the first change, since node_name must also be found
  // out. Typed text alone does not count as a change: it arrives with other submissions as well
  // and is stored here only when Enter, a refresh button or a changed dropdown accompanies it.
  const std::string enter_field = value_of(fields, "key_enter_field");
  bool change = false;
  bool node_name = false;
  for (const auto& [field, c] : table) {
    auto it = fields.find(field);
    // The count guards against a missing key_enter_field, which value_of turns into "" just like
    // an empty one.
    if (field == enter_field && fields.count("key_enter_field")) change = true;
    if (it == fields.end()) continue;
    switch (c.kind) {
      case Change::Kind::refresh: change = true; break;
      case Change::Kind::text:
        if (c.text == TextValue::gui_nodename1 || c.text == TextValue::gui_nodename2) node_name = true;
        break;
      case Change::Kind::axis:
        // A dropdown's value can arrive although the player did not touch it, so only a difference
        // from the stored choice counts. With choice 4 stored, "Look direction" is no change and
        // "X axis" is one.
        if (axis_choice(it->second) != choice(name, c.choice)) change = true;
        break;
      case Change::Kind::angle:
        if (angle_choice(it->second) != choice(name, c.choice)) change = true;
        break;
    }
  }
  if (!change) return false;
  // Must come after the loop: once the values are stored, the dropdown comparisons above would
  // find no difference any more.
  copy_changes(name, fields, table);
  // The node image follows the typed name.
  if (node_name) show_page(name, identifier);
  return true;
}

// ---- Pages ----

void BlockwrightGui::register_form_page(const FormPageDef& layout) {
  const std::string id = std::string(PREFIX) + layout.id;
  // Maps the full field names to the values they feed. On the page "set" the node field gives two
  // entries, blockwright_gui_set_node for the text and blockwright_gui_set_search for the refresh
  // button.
  ChangeTable table;
  for (const ElemDef& e : layout.elems) {
    const std::string field = id + e.suffix;
    switch (e.kind) {
      case ElemKind::node:
        table.push_back({field, Change::text_field(e.text)});
        table.push_back({id + e.search_suffix, Change::refresh_button()});
        break;
      case ElemKind::text: table.push_back({field, Change::text_field(e.text)}); break;
      case ElemKind::axis: table.push_back({field, Change::axis_dropdown(e.choice)}); break;
      case ElemKind::angle: table.push_back({field, Change::angle_dropdown(e.choice)}); break;
      case ElemKind::note: break;
    }
  }

  GuiPage page;
  page.name = S_(layout.caption);
  // Fixed at registration; privileges a command gains later do not reach the page.
  page.privs = combine_bw_privs(layout.commands);
  // The layout and the identifier are captured by copy because the caller's layout is a temporary,
  // while forms are built long after this function has returned. Stored values are read anew at
  // each build.
  page.get_formspec = [this, layout, id](const std::string& name) {
    const double width = 7;
    std::string out;
    // The elements are stacked downwards, each adding its own height to y, and the form's total
    // height is known only at the end. This is why the size element is put in front last.
    double y = 0.8;
    for (const ElemDef& e : layout.elems) {
      const std::string field = id + e.suffix;
      switch (e.kind) {
        case ElemKind::node: {
          const std::string& typed = text(name, e.text);
          out += "field[0.3," + num(y + 0.4) + ";3.6,0.8;" + field + ";" +
                 engine::formspec_escape(S_(e.label)) + ";" + engine::formspec_escape(typed) + "]";
          // Keeps the form open on Enter, so the player sees the stored name and its image on the
          // page instead of being thrown out of it.
          out += "field_close_on_enter[" + field + ";false]";
          out += "button[4," + num(y + 0.1) + ";1.5,0.8;" + id + e.search_suffix + ";" +
                 engine::formspec_escape(S_("Search")) + "]";
          // Built from the stored name, not from what is being typed, so the image changes only
          // after the text has been submitted and stored.
          out += formspec_node(at(5.7, y), bw().normalize_nodename(typed));
          y += 1.3;
          break;
        }
        case ElemKind::text:
          out += "field[0.3," + num(y + 0.4) + ";3.6,0.8;" + field + ";" +
                 engine::formspec_escape(S_(e.label)) + ";" +
                 engine::formspec_escape(text(name, e.text)) + "]";
          out += "field_close_on_enter[" + field + ";false]";
          y += 1.3;
          break;
        case ElemKind::axis:
          out += axis_dropdown(at(0, y), 3.6, field, choice(name, e.choice));
          y += 1;
          break;
        case ElemKind::angle:
          out += angle_dropdown(at(0, y), 3.6, field, choice(name, e.choice));
          y += 1;
          break;
        case ElemKind::note:
          // Each line takes 0.4 and the note ends with a gap of 0.2, so a note of three lines
          // moves the next element down by 1.4.
          for (const std::string& line : e.lines) {
            out += "label[0," + num(y) + ";" + engine::formspec_escape(S_(line)) + "]";
            y += 0.4;
          }
          y += 0.2;
          break;
      }
    }
    y += 0.2;
    // Buttons go two to a row, at x 0 and 3.5. The row ends after the right-hand button or after
    // the last one, so an odd count still gets its height. The sphere page has a node and a text
    // field: y runs 0.8, 2.1, 3.4, then 3.6 with the gap; four buttons fill the rows at 3.6 and
    // 4.6, and the form is 5.6 high.
    for (size_t i = 0; i < layout.buttons.size(); ++i) {
      const ButtonDef& b = layout.buttons[i];
      const double x = (i % 2) * 3.5;
      out += "button_exit[" + at(x, y) + ";3.3,0.8;" + id + b.suffix + ";" +
             engine::formspec_escape(S_(b.label)) + "]";
      if (i % 2 == 1 || i + 1 == layout.buttons.size()) y += 1;
    }
    return "size[" + num(width) + "," + num(y) + "]" + get_formspec_header(id) + out;
  };
  register_gui_function(id, std::move(page));

  // Worked out once here rather than at every submission. The command buttons are left out, since
  // the handler looks only at their presence and not at their values.
  std::vector<std::string> checked = table_names(table);
  register_gui_handler(id, [this, layout, id, table, checked](const std::string& name,
                                                            const engine::FormFields& fields) {
    // Comes before any storing, so a refused submission leaves the player's values as they were
    // and runs no command.
    if (!fields_acceptable(fields, checked)) {
      server().log().warning("blockwright_gui: refused an oversized or malformed field from " +
                             name);
      return false;
    }
    // Runs for command buttons too, but its answer matters only when no such button was submitted.
    const bool changed = handle_changes(name, id, fields, table);
    for (const ButtonDef& b : layout.buttons) {
      if (!fields.count(id + b.suffix)) continue;
      // Needed although handle_changes may have stored the values already: a player who just types
      // a radius and presses the button has made no change in its sense, and the command would
      // otherwise use the old radius.
      copy_changes(name, fields, table);
      // The button closes the form on the client, so the form installed here is what the player
      // finds on opening the inventory again. It comes before the parameters are built so that an
      // unusable node name is shown as well.
      show_page(name, id);
      std::vector<std::string> words;
      for (const ParamDef& p : b.params) {
        switch (p.kind) {
          case ParamDef::Kind::node: {
            auto node = bw().normalize_nodename(text(name, p.text));
            // A name that finds no node runs nothing; the page shows the unknown image.
            if (!node) return true;
            words.push_back(*node);
            break;
          }
          case ParamDef::Kind::axis:
            // The word comes from the stored choice, which copy_changes has just brought up to
            // date, and not from the submitted item text.
            words.emplace_back(axis_word(choice(name, p.choice)));
            break;
          case ParamDef::Kind::angle:
            words.push_back(std::to_string(angle_degrees(choice(name, p.choice))));
            break;
          case ParamDef::Kind::text: words.push_back(text(name, p.text)); break;
        }
      }
      // On the cylinder page the default values give "? 10 5 2" followed by the normalized node
      // name. Text words are not checked for being numbers here; they reach the command as typed.
      execute_blockwright_command(b.command, name, engine::join(words, " "));
      return true;
    }
    return changed;
  });
}

// Written out by hand because this page shows the player's current positions, which live in the
// editing mod and not in the shared values, and because its buttons pass fixed parameters.
void BlockwrightGui::register_region_page() {
  const std::string id = "blockwright_gui_region";
  struct RegionButton {
    const char* field;
    const char* label;
    const char* command;
    const char* param;
    // Whether the page is installed again after the command. It is off for the three buttons that
    // run "p".
    bool reshow;
  };
  // Static, so both lambdas below can use the table without capturing it, and it outlives this
  // function.
  static constexpr RegionButton BUTTONS[] = {
      {"blockwright_gui_p_get", "Get Positions", "p", "get", false},
      {"blockwright_gui_p_set1", "Choose Position 1", "p", "set1", false},
      {"blockwright_gui_p_set2", "Choose Position 2", "p", "set2", false},
      {"blockwright_gui_pos1", "Position 1 Here", "pos1", "", true},
      {"blockwright_gui_pos2", "Position 2 Here", "pos2", "", true},
      {"blockwright_gui_reset", "Reset Region", "reset", "", true},
      {"blockwright_gui_mark", "Mark Region", "mark", "", true},
      {"blockwright_gui_unmark", "Unmark Region", "unmark", "", true},
      {"blockwright_gui_volume", "Region Volume", "volume", "", true},
  };
  static constexpr const char* AXES[] = {"x", "y", "z"};
  static constexpr const char* COORD_LABELS[] = {"X ", "Y ", "Z "};
  // Form and handler both take their names from these two helpers and so cannot drift apart.
  // Position 1 gets blockwright_gui_fixedpos_pos1x, ...pos1y and ...pos1z, with ...pos1_submit as
  // its button.
  auto coord_field = [](int which, int axis) {
    return "blockwright_gui_fixedpos_pos" + std::to_string(which) + AXES[axis];
  };
  auto submit_field = [](int which) {
    return "blockwright_gui_fixedpos_pos" + std::to_string(which) + "_submit";
  };

  GuiPage page;
  page.name = S_("Get/Set Region");
  page.privs = combine_bw_privs({"p", "pos1", "pos2", "reset", "mark", "unmark", "volume",
                                 "fixedpos"});
  page.get_formspec = [this, id, coord_field, submit_field](const std::string& name) {
    std::string out;
    // Three buttons to a row: the remainder gives the column and the integer division the row.
    // "Position 2 Here" has index 4, so column 1 and row 1, which is x 3 and y 1.9. The nine
    // buttons fill the rows at 1, 1.9 and 2.8, above the coordinates at y 4.
    for (size_t i = 0; i < std::size(BUTTONS); ++i) {
      const RegionButton& b = BUTTONS[i];
      out += "button_exit[" + at(double(i % 3) * 3, 1 + double(i / 3) * 0.9) + ";2.9,0.8;" +
             b.field + ";" + engine::formspec_escape(S_(b.label)) + "]";
    }
    double y = 4;
    for (int which : {1, 2}) {
      const auto& table = which == 1 ? bw().pos1 : bw().pos2;
      auto pos = table.find(name);
      out += "label[0," + num(y) + ";" +
             engine::formspec_escape(S_("Position @1", which)) + "]";
      for (int axis = 0; axis < 3; ++axis) {
        // Stays empty when the player has not set this position, so the three fields are then
        // shown blank rather than as zeros.
        std::string value;
        if (pos != table.end()) {
          const engine::Pos p = pos->second;
          value = std::to_string(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
        }
        out += "field[" + at(2.3 + axis * 1.6, y + 0.3) + ";1.4,0.8;" + coord_field(which, axis) +
               ";" + engine::formspec_escape(S_(COORD_LABELS[axis])) + ";" +
               value + "]";
      }
      out += "button_exit[" + at(7, y) + ";2,0.8;" + submit_field(which) + ";" +
             engine::formspec_escape(S_("Set Position @1", which)) + "]";
      y += 1.3;
    }
    return "size[9," + num(y) + "]" + get_formspec_header(id) + out;
  };
  register_gui_function(id, std::move(page));

  std::vector<std::string> checked;
  for (int which : {1, 2})
    for (int axis = 0; axis < 3; ++axis) checked.push_back(coord_field(which, axis));
  register_gui_handler(id, [this, id, coord_field, submit_field, checked](
                               const std::string& name, const engine::FormFields& fields) {
    // These buttons use fixed parameters and read no typed text, so no field check is needed
    // before them. The first one found ends the handling.
    for (const RegionButton& b : BUTTONS) {
      if (!fields.count(b.field)) continue;
      execute_blockwright_command(b.command, name, b.param);
      // After the command, unlike on the table pages: the form displays the positions, and the
      // command may just have changed them.
      if (b.reshow) show_page(name, id);
      return true;
    }
    for (int which : {1, 2}) {
      if (!fields.count(submit_field(which))) continue;
      if (!fields_acceptable(fields, checked)) {
        server().log().warning("blockwright_gui: refused an oversized or malformed field from " +
                               name);
        return false;
      }
      // Typing 10, -5 and 30 for position 1 gives "set1 10 -5 30". The coordinates go straight
      // from the submission to the command and are not kept in the player's values; the form shown
      // next reads the positions themselves.
      std::string param = "set" + std::to_string(which);
      for (int axis = 0; axis < 3; ++axis) param += " " + value_of(fields, coord_field(which, axis));
      execute_blockwright_command("fixedpos", name, param);
      show_page(name, id);
      return true;
    }
    return false;
  });
}

void BlockwrightGui::register_save_load_page() {
  const std::string id = "blockwright_gui_save_load";
  // Not derived from the page identifier, unlike the button names, so the form and the handler
  // must both use this variable.
  const std::string file_field = "blockwright_gui_save_filename";
  struct FileButton {
    const char* suffix;
    const char* label;
    const char* command;
  };
  static constexpr FileButton BUTTONS[] = {
      {"_submit_save", "Save", "save"},
      {"_submit_allocate", "Allocate", "allocate"},
      {"_submit_load", "Load", "load"},
  };

  GuiPage page;
  page.name = S_("Save/Load");
  page.privs = combine_bw_privs({"save", "allocate", "load"});
  page.get_formspec = [this, id, file_field](const std::string& name) {
    std::string out = "field[0.3,1.4;4,0.8;" + file_field + ";" +
                      engine::formspec_escape(S_("Filename")) + ";" +
                      engine::formspec_escape(text(name, TextValue::gui_filename)) + "]";
    out += "field_close_on_enter[" + file_field + ";false]";
    for (size_t i = 0; i < std::size(BUTTONS); ++i)
      out += "button_exit[" + at(double(i) * 2.2, 2.2) + ";2,0.8;" + id + BUTTONS[i].suffix +
             ";" + engine::formspec_escape(S_(BUTTONS[i].label)) + "]";
    return "size[6.6,3.2]" + get_formspec_header(id) + out;
  };
  register_gui_function(id, std::move(page));

  register_gui_handler(id, [this, id, file_field](const std::string& name,
                                                  const engine::FormFields& fields) {
    for (const FileButton& b : BUTTONS) {
      if (!fields.count(id + b.suffix)) continue;
      // Checked only once a button of this page has been found, because the file name is used
      // nowhere else in this handler. Enter in the field alone therefore stores nothing.
      if (!fields_acceptable(fields, {file_field})) {
        server().log().warning("blockwright_gui: refused an oversized or malformed field from " +
                               name);
        return false;
      }
      // Without a submitted file name the one stored earlier is used, at first "building".
      if (auto it = fields.find(file_field); it != fields.end())
        values_mut(name).text[size_t(TextValue::gui_filename)] = it->second;
      // The new name has to be stored before this, or the reinstalled form would still show the
      // previous one.
      show_page(name, id);
      execute_blockwright_command(b.command, name, text(name, TextValue::gui_filename));
      return true;
    }
    return false;
  });
}

// The order of the calls below is the order of the buttons on the main page, so moving a
// registration moves its button.
void BlockwrightGui::register_pages() {
  // A page without a form: its main-page button runs the command at once.
  auto action_page = [this](const std::string& id, const std::string& caption,
                            engine::PrivSet privs, std::string command) {
    GuiPage page;
    page.name = S_(caption);
    page.privs = std::move(privs);
    // The lambda owns its copy of the command name, as it is called long after this function has
    // ended.
    page.on_select = [this, command = std::move(command)](const std::string& name) {
      execute_blockwright_command(command, name, "");
    };
    register_gui_function(std::string(PREFIX) + id, std::move(page));
  };
  using T = TextValue;
  const std::string node = "_node", search = "_search";

  action_page("about", "About", {"interact"}, "about");

  GuiPage inspect;
  inspect.name = S_("Toggle Inspect");
  inspect.privs = bw_privs("inspect");
  inspect.on_select = [this](const std::string& name) {
    // The state is looked up at each press, so the same button switches inspection on and off, and
    // it stays right when the player has used the chat command in between.
    execute_blockwright_command("inspect", name, bw().inspect.count(name) ? "disable" : "enable");
  };
  register_gui_function("blockwright_gui_inspect", std::move(inspect));

  register_region_page();

  register_form_page({"set", "Set Nodes", {"set"}, {node_field(node, T::gui_nodename1, search)},
                      {{"_submit", "Set Nodes", "set", {node_param()}}}});

  // Here "_search" is the field for the node to be replaced, and "_search_search" is the Search
  // button beside it, whereas on the other pages "_search" is the button.
  register_form_page(
      {"replace",
       "Replace Nodes",
       {"replace", "replaceinverse"},
       {node_field("_search", T::gui_nodename1, "_search_search"),
        node_field("_replace", T::gui_nodename2, "_replace_search")},
       {{"_submit", "Replace Nodes", "replace", {node_param(), node_param(T::gui_nodename2)}},
        {"_submit_inverse", "Replace Inverse", "replaceinverse",
         {node_param(), node_param(T::gui_nodename2)}}}});

  {
    // The four commands take the same words, radius before node, although the form shows the node
    // first. With the defaults that is "5" and the normalized name of Cobblestone.
    const std::vector<ParamDef> params = {text_param(T::gui_distance2), node_param()};
    register_form_page({"sphere_dome",
                        "Sphere/Dome",
                        {"hollowsphere", "sphere", "hollowdome", "dome"},
                        {node_field(node, T::gui_nodename1, search),
                         text_field("_radius", "Radius", T::gui_distance2)},
                        {{"_submit_hollow", "Hollow Sphere", "hollowsphere", params},
                         {"_submit_solid", "Solid Sphere", "sphere", params},
                         {"_submit_hollow_dome", "Hollow Dome", "hollowdome", params},
                         {"_submit_solid_dome", "Solid Dome", "dome", params}}});
  }
  {
    const std::vector<ParamDef> params = {axis_param(), text_param(T::gui_distance1),
                                           text_param(T::gui_distance2), text_param(T::gui_distance3),
                                           node_param()};
    // Shares its numbers with other pages: the length is the amount on the copy and move page, and
    // the base radius is the radius on the sphere page. A new page that reuses such a value
    // changes what players find on these pages as well.
    register_form_page({"cylinder",
                        "Cylinder",
                        {"hollowcylinder", "cylinder"},
                        {node_field(node, T::gui_nodename1, search),
                         text_field("_length", "Length", T::gui_distance1),
                         axis_field("_axis", ChoiceValue::gui_axis1),
                         text_field("_radius1", "Base Radius", T::gui_distance2),
                         text_field("_radius2", "Top Radius", T::gui_distance3),
                         note({"Equal base and top radius creates a cylinder,",
                               "zero top radius creates a cone.",
                               "Consult documentation for more information."})},
                        {{"_submit_hollow", "Hollow Cylinder", "hollowcylinder", params},
                         {"_submit_solid", "Solid Cylinder", "cylinder", params}}});
  }
  {
    const std::vector<ParamDef> params = {axis_param(), text_param(T::gui_distance1), node_param()};
    register_form_page({"pyramid",
                        "Pyramid",
                        {"pyramid"},
                        {node_field(node, T::gui_nodename1, search),
                         text_field("_length", "Length", T::gui_distance1),
                         axis_field("_axis", ChoiceValue::gui_axis1)},
                        {{"_submit_hollow", "Hollow Pyramid", "hollowpyramid", params},
                         {"_submit_solid", "Solid Pyramid", "pyramid", params}}});
  }
  register_form_page({"spiral",
                      "Spiral",
                      {"spiral"},
                      {node_field(node, T::gui_nodename1, search),
                       text_field("_length", "Side Length", T::gui_distance1),
                       text_field("_height", "Height", T::gui_distance2),
                       text_field("_space", "Wall Spacing", T::gui_distance3)},
                      {{"_submit", "Spiral", "spiral",
                        {text_param(T::gui_distance1), text_param(T::gui_distance2),
                         text_param(T::gui_distance3), node_param()}}}});
  {
    const std::vector<ParamDef> params = {axis_param(), text_param(T::gui_distance1)};
    register_form_page({"copy_move",
                        "Copy/Move",
                        {"copy", "move"},
                        {text_field("_amount", "Amount", T::gui_distance1),
                         axis_field("_axis", ChoiceValue::gui_axis1)},
                        {{"_copy", "Copy Region", "copy", params},
                         {"_move", "Move Region", "move", params}}});
  }
  register_form_page({"stack",
                      "Stack",
                      {"stack"},
                      {text_field("_count", "Count", T::gui_count1),
                       axis_field("_axis", ChoiceValue::gui_axis1)},
                      {{"_submit", "Stack", "stack", {axis_param(), text_param(T::gui_count1)}}}});
  register_form_page({"stretch",
                      "Stretch",
                      {"stretch"},
                      {text_field("_x", "Stretch X", T::gui_count1),
                       text_field("_y", "Stretch Y", T::gui_count2),
                       text_field("_z", "Stretch Z", T::gui_count3)},
                      {{"_submit", "Stretch", "stretch",
                        {text_param(T::gui_count1), text_param(T::gui_count2), text_param(T::gui_count3)}}}});
  register_form_page({"transpose",
                      "Transpose",
                      {"transpose"},
                      {axis_field("_axis1", ChoiceValue::gui_axis1),
                       axis_field("_axis2", ChoiceValue::gui_axis2)},
                      {{"_submit", "Transpose", "transpose",
                        {axis_param(), axis_param(ChoiceValue::gui_axis2)}}}});
  register_form_page({"flip",
                      "Flip",
                      {"flip"},
                      {axis_field("_axis", ChoiceValue::gui_axis1)},
                      {{"_submit", "Flip", "flip", {axis_param()}}}});
  // The form shows the angle above the axis, but the command gets the axis first: "? 90" with the
  // defaults.
  register_form_page({"rotate",
                      "Rotate",
                      {"rotate"},
                      {angle_field("_angle"), axis_field("_axis", ChoiceValue::gui_axis1)},
                      {{"_submit", "Rotate", "rotate", {axis_param(), angle_param()}}}});
  register_form_page({"orient",
                      "Orient",
                      {"orient"},
                      {angle_field("_angle")},
                      {{"_submit", "Orient", "orient", {angle_param()}}}});

  action_page("fixlight", "Fix Lighting", bw_privs("fixlight"), "fixlight");
  action_page("hide", "Hide Region", bw_privs("hide"), "hide");

  register_form_page({"suppress", "Suppress Nodes", {"suppress"},
                      {node_field(node, T::gui_nodename1, search)},
                      {{"_submit", "Suppress Nodes", "suppress", {node_param()}}}});
  register_form_page({"highlight", "Highlight Nodes", {"highlight"},
                      {node_field(node, T::gui_nodename1, search)},
                      {{"_submit", "Highlight Nodes", "highlight", {node_param()}}}});

  action_page("restore", "Restore Region", bw_privs("restore"), "restore");

  register_save_load_page();

  {
    const std::vector<ParamDef> params = {text_param(T::gui_distance1), text_param(T::gui_distance2),
                                           text_param(T::gui_distance3), node_param()};
    register_form_page({"cube",
                        "Cube",
                        {"hollowcube", "cube"},
                        {node_field(node, T::gui_nodename1, search),
                         text_field("_width", "Width", T::gui_distance1),
                         text_field("_height", "Height", T::gui_distance2),
                         text_field("_length", "Length", T::gui_distance3)},
                        {{"_submit_hollow", "Hollow Cuboid", "hollowcube", params},
                         {"_submit_solid", "Solid Cuboid", "cube", params}}});
  }

  action_page("clearobjects", "Clear Objects", bw_privs("clearobjects"), "clearobjects");

  register_form_page({"param2",
                      "Set Param2",
                      {"param2"},
                      {note({"Some values may break the node!"}),
                       text_field("_value", "New Param2", T::gui_param2)},
                      {{"_submit", "Set Param2", "param2", {text_param(T::gui_param2)}}}});
}

}  // namespace blockwright_gui
