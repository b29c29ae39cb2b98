#pragma once
// The graphical front end of the editing commands, shown inside the inventory form.
//
// A player who holds `blockwright` finds an image button on the inventory's crafting page
// (through the paged inventory `lumra`). It opens the main page, a grid with one button per
// front-end page; a page with a form of its own replaces the inventory form with it, a page
// without one runs its action at once. Every action a page takes runs the engine chat command
// of the editing command (the command framework's dispatcher), exactly as if typed.
//
// Submissions are taken from the inventory form only. Each page's submission handler has a
// mute flag: any submission reaching an unmuted handler mutes it for MUTE_SECONDS, so a
// burst of submissions (a double click) runs a command once.
//
// The per-player values the pages share (node names, axes, distances, counts, the angle,
// the file name, param2) live here for the whole server run.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/types.h"
#include "engine/core/translator.h"
#include "engine/server/chat_commands.h"
#include "engine/server/package.h"

namespace blockwright {
class Blockwright;
}

namespace blockwright_gui {

struct FormPageDef;  // a page built from a table of fields and buttons (functionality.cpp)

// A front-end page.
struct GuiPage {
  std::string name;        // caption: its main-page button's label and the end of its header
  engine::PrivSet privs;   // what a player needs to use the page; never empty
  // The page's own form for a player; empty: the page has no form.
  std::function<std::string(const std::string& name)> get_formspec;
  // Runs when the page's main-page button is pressed.
  std::function<void(const std::string& name)> on_select;
};

// A page's submission handler: true when it has handled the submission.
using GuiHandler =
    std::function<bool(const std::string& name, const engine::FormFields& fields)>;

// The per-player text values.
enum class TextValue {
  gui_nodename1, gui_nodename2,
  gui_distance1, gui_distance2, gui_distance3,
  gui_count1, gui_count2, gui_count3,
  gui_filename, gui_param2,
};
inline constexpr size_t TEXT_VALUE_COUNT = 10;

// The per-player dropdown choices (1-based).
enum class ChoiceValue { gui_axis1, gui_axis2, gui_angle };
inline constexpr size_t CHOICE_VALUE_COUNT = 3;

// What a field of a page's change table stands for.
struct Change {
  enum class Kind { refresh, text, axis, angle };
  Kind kind = Kind::refresh;
  TextValue text = TextValue::gui_nodename1;   // Kind::text
  ChoiceValue choice = ChoiceValue::gui_axis1;  // Kind::axis, Kind::angle

  static Change refresh_button() { return {}; }
  static Change text_field(TextValue v) { return {Kind::text, v, ChoiceValue::gui_axis1}; }
  static Change axis_dropdown(ChoiceValue v) { return {Kind::axis, TextValue::gui_nodename1, v}; }
  static Change angle_dropdown(ChoiceValue v) { return {Kind::angle, TextValue::gui_nodename1, v}; }
};
// Field name -> what it feeds.
using ChangeTable = std::vector<std::pair<std::string, Change>>;

// One player's shared values.
struct PlayerValues {
  std::array<std::string, TEXT_VALUE_COUNT> text{
      "Cobblestone", "Stone", "10", "5", "2", "3", "6", "4", "building", "0"};
  std::array<int, CHOICE_VALUE_COUNT> choice{4, 1, 1};
};

class BlockwrightGui final : public engine::Package {
 public:
  explicit BlockwrightGui(engine::Server& server);
  ~BlockwrightGui() override;
  std::string_view name() const override { return "blockwright_gui"; }
  // The registry, the inventory integration, the main page, then the pages.
  void load() override;

  // The main page's identifier.
  static constexpr std::string_view MAIN_PAGE = "blockwright_gui";
  // How long a submission mutes a handler.
  static constexpr double MUTE_SECONDS = 0.2;
  // The longest text a form field may submit; longer submissions are refused whole.
  static constexpr size_t MAX_FIELD_BYTES = 256;

  // Identifier -> page.
  std::map<std::string, GuiPage, std::less<>> pages;
  // The identifiers in order of registration: the order of the main page's buttons.
  const std::vector<std::string>& page_order() const { return order_; }

  // Stores the page under the identifier (replacing an earlier one) and appends the
  // identifier to the order; throws std::invalid_argument "privs unset" for empty privileges.
  void register_gui_function(const std::string& identifier, GuiPage def);
  // Adds a submission hook for the page: unless muted it mutes itself for MUTE_SECONDS and,
  // for a registered page whose privileges the player holds, answers with the handler.
  void register_gui_handler(const std::string& identifier, GuiHandler handler);
  // The Back button and the title of a page ("" caption for an unregistered identifier).
  std::string get_formspec_header(std::string_view identifier) const;
  // Installs the page's form (the main page's for an unregistered identifier or one without
  // a form) as the player's inventory form; nothing when the player is not in the game.
  void show_page(const std::string& name, std::string_view identifier);
  // The main page's form: a button per page in registration order, five to a row.
  std::string main_formspec() const;

  // ---- Helpers of the pages ----
  // The privileges of a registered editing command (empty when there is none).
  engine::PrivSet bw_privs(std::string_view command) const;
  // The union of the commands' privileges.
  engine::PrivSet combine_bw_privs(const std::vector<std::string>& commands) const;
  // The image of a node at "x,y" with its description as tooltip, or the unknown-node image.
  std::string formspec_node(std::string_view position, const std::optional<std::string>& node) const;
  // Enter in a field, a refresh button or a changed dropdown of the table stores the
  // submitted values (and re-shows the page when a node name was among them): answers
  // whether it was such a change.
  bool handle_changes(const std::string& name, std::string_view identifier,
                      const engine::FormFields& fields, const ChangeTable& table);
  // Stores every submitted field of the table into the player's values.
  void copy_changes(const std::string& name, const engine::FormFields& fields,
                    const ChangeTable& table);
  // Runs the editing command as if the player typed "//<command> <param>"; throws
  // std::logic_error "unknown command: <command>" when no such command is registered.
  void execute_blockwright_command(const std::string& command, const std::string& name,
                                   const std::string& param);

  // ---- Per-player values ----
  // The player's values (the defaults for a player without any).
  const PlayerValues& values(std::string_view name) const;
  PlayerValues& values_mut(const std::string& name);
  const std::string& text(std::string_view name, TextValue v) const {
    return values(name).text[size_t(v)];
  }
  int choice(std::string_view name, ChoiceValue v) const { return values(name).choice[size_t(v)]; }
  // The command word of an axis choice ("x", "y", "z", "?" for the look direction).
  static std::string_view axis_word(int choice);
  // The degrees of an angle choice (90, 180, 270).
  static int angle_degrees(int choice);
  // The choice of a submitted dropdown item (not listed: look direction / 90 degrees).
  static int axis_choice(std::string_view item);
  static int angle_choice(std::string_view item);
  // A dropdown element with the stored choice selected.
  std::string axis_dropdown(std::string_view position, double width, const std::string& field,
                            int choice) const;
  std::string angle_dropdown(std::string_view position, double width, const std::string& field,
                             int choice) const;

  // Whether the submitted values of the named fields may be taken: each at most
  // MAX_FIELD_BYTES of well-formed UTF-8 without control characters (absent fields pass).
  static bool fields_acceptable(const engine::FormFields& fields,
                                const std::vector<std::string>& names);

 private:
  blockwright::Blockwright& bw() const { return *bw_; }
  // init.cpp
  void integrate_inventory();
  void register_main_page();
  // functionality.cpp: the pages.
  void register_pages();
  void register_form_page(const FormPageDef& layout);
  void register_region_page();
  void register_save_load_page();

  blockwright::Blockwright* bw_ = nullptr;
  std::vector<std::string> order_;
  // One mute flag per registered handler; entries never move (deferred calls point at them).
  std::vector<std::unique_ptr<bool>> muted_;
  std::map<std::string, PlayerValues, std::less<>> values_;
  PlayerValues defaults_;
  engine::Translator S_{"blockwright_gui"};
};

}  // namespace blockwright_gui
