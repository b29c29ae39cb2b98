// The entry: the page registry, the integration into the paged inventory, the main page,
// then the pages (functionality.cpp).

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/objects/object_ref.h"
#include "engine/server/server.h"
#include "mods/blockwright/blockwright/blockwright.h"
#include "mods/blockwright/blockwright_gui/blockwright_gui.h"
#include "mods/lumra/lumra.h"

namespace blockwright_gui {

namespace {

constexpr std::string_view CRAFTING_PAGE = "lumra:crafting";
constexpr std::string_view EXIT_FIELD = "blockwright_gui_exit";
constexpr std::string_view BUTTON_IMAGE = "blockwright_gui.png";

// A number as "%g" writes it: the form language's usual shortest form.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

BlockwrightGui::BlockwrightGui(engine::Server& server) : Package(server) {}
BlockwrightGui::~BlockwrightGui() = default;

void BlockwrightGui::load() {
  bw_ = &server().package<blockwright::Blockwright>();
  integrate_inventory();
  register_main_page();
  register_pages();
}

// ---- Registry ----

void BlockwrightGui::register_gui_function(const std::string& identifier, GuiPage def) {
  if (def.privs.empty()) throw std::invalid_argument("privs unset");
  // A page registered again keeps its place: one button per identifier.
  if (!pages.count(identifier)) order_.push_back(identifier);
  pages.insert_or_assign(identifier, std::move(def));
}

void BlockwrightGui::register_gui_handler(const std::string& identifier, GuiHandler handler) {
  muted_.push_back(std::make_unique<bool>(false));
  bool* muted = muted_.back().get();
  server().add_hook(
      server().hooks().player_receive_fields,
      [this, identifier, handler = std::move(handler), muted](
          engine::ObjectRef player, const std::string& formname, const engine::FormFields& fields) {
        // The front end lives in the inventory form; other forms are not ours to answer.
        if (!formname.empty()) return false;
        if (*muted) return false;
        *muted = true;
        server().after(MUTE_SECONDS, [muted] { *muted = false; });
        auto page = pages.find(identifier);
        if (page == pages.end()) return false;
        const std::string name = player.get_player_name();
        // Checked on every submission: a forged field must not reach a page's command.
        if (!server().check_player_privs(name, page->second.privs).empty()) return false;
        return handler(name, fields);
      });
}

std::string BlockwrightGui::get_formspec_header(std::string_view identifier) const {
  auto page = pages.find(identifier);
  const std::string caption = page != pages.end() ? page->second.name : std::string();
  return "button[0,0;2,0.5;blockwright_gui;" + engine::formspec_escape(S_("Back")) + "]" +
         "label[2,0;" + engine::formspec_escape(S_("Blockwright GUI > @1", caption)) + "]";
}

void BlockwrightGui::show_page(const std::string& name, std::string_view identifier) {
  engine::ObjectRef player = server().get_player_by_name(name);
  if (!player.valid()) return;
  auto page = pages.find(identifier);
  if (page == pages.end() || !page->second.get_formspec) page = pages.find(MAIN_PAGE);
  if (page == pages.end()) return;
  auto get = page->second.get_formspec;
  player.set_inventory_formspec(get ? get(name) : main_formspec());
}

std::string BlockwrightGui::main_formspec() const {
  constexpr double width = 3, height = 0.8;
  constexpr int per_row = 5;
  double x = 0, y = 1;
  int in_row = 0;
  std::string buttons;
  for (const std::string& id : order_) {
    if (id == MAIN_PAGE) continue;
    const GuiPage& page = pages.at(id);
    buttons += page.get_formspec ? "button" : "button_exit";
    buttons += "[" + num(x) + "," + num(y) + ";" + num(width) + "," + num(height) + ";" + id +
               ";" + engine::formspec_escape(page.name) + "]";
    x += width;
    if (++in_row == per_row) {
      in_row = 0;
      x = 0;
      y += height;
    }
  }
  if (in_row == 0) y -= height;
  return "size[" + num(std::max(per_row * width, 5.0)) + "," + num(std::max(y + 0.5, 3.0)) +
         "]" + "button[0,0;2,0.5;blockwright_gui_exit;" + engine::formspec_escape(S_("Back")) +
         "]" + "label[2,0;" + engine::formspec_escape(S_("Blockwright GUI")) + "]" + buttons;
}

// ---- The paged inventory ----

void BlockwrightGui::integrate_inventory() {
  lumra::Lumra& lumra = server().package<lumra::Lumra>();
  if (!lumra.enabled)
    throw std::logic_error("blockwright_gui: the paged inventory is not enabled");

  // The crafting page's builder of this moment (the creative inventory's when it is loaded)
  // gets the front end's button for holders of the privilege, tested at every rendering.
  auto crafting = lumra.pages.find(CRAFTING_PAGE);
  if (crafting == lumra.pages.end())
    throw std::logic_error("blockwright_gui: the paged inventory has no crafting page");
  lumra::PageGet old_get = crafting->second.get;
  lumra::PageOverride override_def;
  override_def.get = [this, old_get](lumra::PageDef& self, engine::ObjectRef player,
                                     lumra::PageContext& context) {
    std::string form = old_get(self, player, context);
    if (server().check_player_privs(player.get_player_name(), {"blockwright"}).empty())
      form += "image_button[0,0;1,1;" + std::string(BUTTON_IMAGE) + ";" +
              std::string(MAIN_PAGE) + ";]";
    return form;
  };
  lumra.override_page(std::string(CRAFTING_PAGE), std::move(override_def));

  // The image button (and every page's Back) opens the main page; the main page's Back
  // returns to the crafting page.
  server().add_hook(server().hooks().player_receive_fields,
                    [this](engine::ObjectRef player, const std::string& formname,
                           const engine::FormFields& fields) {
                      if (!formname.empty()) return false;
                      const std::string name = player.get_player_name();
                      if (fields.count(std::string(MAIN_PAGE))) {
                        // Only holders are shown the button; a forged one opens nothing.
                        if (!server().check_player_privs(name, {"blockwright"}).empty())
                          return false;
                        show_page(name, MAIN_PAGE);
                        return true;
                      }
                      if (fields.count(std::string(EXIT_FIELD))) {
                        // Leaving is always allowed: it only brings back the framework's form.
                        server().package<lumra::Lumra>().set_page(player,
                                                                  std::string(CRAFTING_PAGE));
                        return true;
                      }
                      return false;
                    });
}

// ---- The main page ----

void BlockwrightGui::register_main_page() {
  GuiPage main;
  main.name = S_("Blockwright GUI");
  main.privs = {"interact"};
  main.get_formspec = [this](const std::string&) { return main_formspec(); };
  register_gui_function(std::string(MAIN_PAGE), std::move(main));

  register_gui_handler(std::string(MAIN_PAGE), [this](const std::string& name,
                                                       const engine::FormFields& fields) {
    for (const std::string& id : order_) {
      if (id == MAIN_PAGE || !fields.count(id)) continue;
      const GuiPage& page = pages.at(id);
      auto missing = server().check_player_privs(name, page.privs);
      if (!missing.empty()) {
        bw().player_notify(name, "you are not allowed to use this function (missing privileges: " +
                                     engine::join(missing, ", ") + ")");
        return false;
      }
      // Copies: a page's action may register or replace pages.
      auto on_select = page.on_select;
      const bool has_form = bool(page.get_formspec);
      if (on_select) on_select(name);
      if (has_form) show_page(name, id);
      return true;
    }
    return false;
  });
}

// ---- Running commands ----

void BlockwrightGui::execute_blockwright_command(const std::string& command,
                                                 const std::string& name,
                                                 const std::string& param) {
  const engine::ChatCommandDef* def = server().chat().find("/" + command);
  if (!def) throw std::logic_error("unknown command: " + command);
  // The page's privileges stand in for the engine's test of typed commands; the command's
  // own are checked as well, in case it was registered again with stricter ones.
  auto missing = server().check_player_privs(name, def->privs);
  if (!missing.empty()) {
    bw().player_notify(name, "you are not allowed to use this function (missing privileges: " +
                                 engine::join(missing, ", ") + ")");
    return;
  }
  server().log().action(name + " invokes //" + command + " through the front end, parameters: " +
                        engine::escape_control_chars(param));
  auto func = def->func;  // the command may register itself again while it runs
  engine::ChatCommandResult result = func(name, param);
  if (!result.message.empty()) bw().player_notify(name, result.message);
}

}  // namespace blockwright_gui
