#pragma once
// A world with the base nodes, the creative inventory and the front end, and one editor,
// "sam", who holds `blockwright`. Tests press the buttons of sam's inventory form as a client
// would: every field of the form shown goes along with its value (dropdowns their selected
// item), overridden where the test types something.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/testing/test_server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_gui/blockwright_gui.h"
#include "mods/lumra/lumra.h"

namespace bwgui_test {

using blockwright::Blockwright;
using blockwright_gui::BlockwrightGui;
using engine::Pos;
using engine::testing::TestOptions;
using engine::testing::TestPlayer;
using engine::testing::TestServer;

inline const std::string P = "Blockwright -!- ";
inline const std::string OPEN_BUTTON = "image_button[0,0;1,1;blockwright_gui.png;blockwright_gui;]";

// One element of a form text: its type and its arguments split at unescaped ';' (each
// argument kept escaped).
struct FormElement {
  std::string type;
  std::vector<std::string> args;
};

// Splits at unescaped `sep`.
inline std::vector<std::string> split_escaped(std::string_view text, char sep) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      out.back() += text.substr(i, 2);
      ++i;
    } else if (text[i] == sep) {
      out.emplace_back();
    } else {
      out.back() += text[i];
    }
  }
  return out;
}

inline std::vector<FormElement> parse_form(std::string_view form) {
  std::vector<FormElement> out;
  size_t i = 0;
  while (i < form.size()) {
    size_t open = form.find('[', i);
    if (open == std::string_view::npos) break;
    size_t close = open + 1;
    while (close < form.size() && form[close] != ']') close += form[close] == '\\' ? 2 : 1;
    FormElement e;
    e.type = std::string(form.substr(i, open - i));
    e.args = split_escaped(form.substr(open + 1, close - open - 1), ';');
    out.push_back(std::move(e));
    i = close + 1;
  }
  return out;
}

// The fields a client submits for the form: text fields with their text, dropdowns with
// their selected item.
inline engine::FormFields client_fields(std::string_view form) {
  engine::FormFields out;
  for (const FormElement& e : parse_form(form)) {
    if (e.type == "field" && e.args.size() == 5) {
      out[e.args[2]] = engine::formspec_unescape(e.args[4]);
    } else if (e.type == "dropdown" && e.args.size() == 5) {
      auto items = split_escaped(e.args[3], ',');
      size_t sel = size_t(std::stoi(e.args[4]));
      if (sel >= 1 && sel <= items.size()) out[e.args[2]] = engine::formspec_unescape(items[sel - 1]);
    }
  }
  return out;
}

// The element of the form whose field name (argument `index`) is `field`, or nullptr.
inline const FormElement* find_element(const std::vector<FormElement>& elements,
                                       std::string_view type, std::string_view field,
                                       size_t index = 2) {
  for (const FormElement& e : elements)
    if (e.type == type && e.args.size() > index && e.args[index] == field) return &e;
  return nullptr;
}

inline bool has_button(std::string_view form, std::string_view field) {
  auto elements = parse_form(form);
  return find_element(elements, "button", field) || find_element(elements, "button_exit", field) ||
         find_element(elements, "image_button", field, 3);
}

inline TestOptions options() {
  TestOptions o;
  o.packages = {"default", "creative", "blockwright_gui"};
  return o;
}

struct Gui {
  TestServer s;
  Blockwright& bw;
  BlockwrightGui& gui;
  TestPlayer sam;

  Gui() : Gui(options()) {}
  explicit Gui(TestOptions o)
      : s(std::move(o)),
        bw(s->package<Blockwright>()),
        gui(s->package<BlockwrightGui>()),
        sam(s.join("sam")) {
    s->grant_privilege("sam", "blockwright", "");
    // A floor to stand on, so that the player's position stays put while time passes.
    for (int x = -1; x <= 1; ++x)
      for (int z = -1; z <= 1; ++z) s.set_node({x, -1, z}, engine::Node("default:stone"));
    sam.set_pos({0, 0, 0});
    s->package<lumra::Lumra>().set_player_inventory_formspec(sam.ref(), nullptr);
    s.step(0.5);
    sam.chats();
  }

  std::string form(const std::string& who = "sam") {
    return s.player(who).ref().get_inventory_formspec();
  }
  // Waits out the submission mute, then submits exactly these fields of the inventory form.
  void submit(const engine::FormFields& fields, const std::string& who = "sam") {
    s.step(BlockwrightGui::MUTE_SECONDS + 0.05);
    s.player(who).submit("", fields);
  }
  // Presses a button of the form shown, as a client would, with typed texts overriding the
  // fields' values; answers the chat it brought.
  std::vector<std::string> press(const std::string& button,
                                 const engine::FormFields& typed = {},
                                 const std::string& who = "sam") {
    EXPECT_TRUE(has_button(form(who), button)) << button << " is not on " << form(who);
    engine::FormFields fields = client_fields(form(who));
    for (const auto& [k, v] : typed) fields[k] = v;
    fields[button] = "pressed";
    s.player(who).chats();
    submit(fields, who);
    return s.player(who).chats();
  }
  // Opens the main page through the crafting page's button, then the page.
  void open(const std::string& page, const std::string& who = "sam") {
    s.server().package<lumra::Lumra>().set_page(s.player(who).ref(), "lumra:crafting");
    press("blockwright_gui", {}, who);
    press(page, {}, who);
  }

  void select(Pos a, Pos b) {
    bw.pos1["sam"] = a;
    bw.pos2["sam"] = b;
  }
  std::string name(Pos p) { return s.node(p).name; }
  void put(Pos p, const std::string& node) { s.set_node(p, engine::Node(node)); }
  // Every node of the box, in a fixed order: for comparing two worlds.
  std::vector<std::string> snapshot(Pos lo, Pos hi) {
    std::vector<std::string> out;
    for (int z = lo.z; z <= hi.z; ++z)
      for (int y = lo.y; y <= hi.y; ++y)
        for (int x = lo.x; x <= hi.x; ++x) {
          engine::Node n = s.node({x, y, z});
          out.push_back(n.name + "/" + std::to_string(n.param2));
        }
    return out;
  }
};

}  // namespace bwgui_test
