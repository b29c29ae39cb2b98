// Craft items (lumps, ingots, crystals, sticks, paper, blueberries) with their recipes,
// cooking recipes and fuels, and the books: a blank book is written into a "Book with Text"
// that keeps title, text and author in its item metadata, can be read page by page and
// copied onto a blank book in the crafting grid.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/inventory.h"
#include "engine/content/item_def.h"
#include "engine/content/registry.h"
#include "engine/core/record_text.h"
#include "engine/core/text.h"
#include "engine/objects/object_ref.h"
#include "engine/server/item_actions.h"
#include "engine/server/server.h"
#include "mods/default/craft_recipes.h"
#include "mods/default/default.h"

namespace default_ {

namespace {

constexpr std::string_view BOOK = "default:book";
constexpr std::string_view BOOK_WRITTEN = "default:book_written";
constexpr std::string_view BOOK_FORM = "default:book";

constexpr int LINES_PER_PAGE = 14;
constexpr size_t MAX_TEXT_LENGTH = 10000;
constexpr size_t MAX_TITLE_LENGTH = 80;
// Titles longer than this are shortened in the description to SHORT_TITLE_LENGTH bytes and
// "...", so titles a little over the short length are still shown whole.
constexpr size_t SHORT_TITLE_LIMIT = 38;
constexpr size_t SHORT_TITLE_LENGTH = 35;

// Legacy book data is a small flat record; anything bigger or deeper is not a book.
constexpr size_t MAX_LEGACY_SIZE = size_t(1) << 20;
constexpr int MAX_LEGACY_DEPTH = 4;

struct CraftItem {
  const char* name;  // after "default:"
  const char* description;
  std::vector<std::pair<const char*, int>> groups;
};

const std::vector<CraftItem>& plain_items() {
  static const std::vector<CraftItem> items{
      {"bronze_ingot", "Bronze Ingot", {}},
      {"clay_brick", "Clay Brick", {}},
      {"clay_lump", "Clay Lump", {}},
      {"coal_lump", "Coal Lump", {{"coal", 1}, {"flammable", 1}}},
      {"copper_ingot", "Copper Ingot", {}},
      {"copper_lump", "Copper Lump", {}},
      {"diamond", "Diamond", {}},
      {"flint", "Flint", {}},
      {"gold_ingot", "Gold Ingot", {}},
      {"gold_lump", "Gold Lump", {}},
      {"iron_lump", "Iron Lump", {}},
      {"mese_crystal", "Mese Crystal", {}},
      {"mese_crystal_fragment", "Mese Crystal Fragment", {}},
      {"obsidian_shard", "Obsidian Shard", {}},
      {"paper", "Paper", {{"flammable", 3}}},
      {"steel_ingot", "Steel Ingot", {}},
      {"stick", "Stick", {{"stick", 1}, {"flammable", 2}}},
      {"tin_ingot", "Tin Ingot", {}},
      {"tin_lump", "Tin Lump", {}},
  };
  return items;
}

engine::ItemDef item_def(const engine::Translator& S, std::string_view short_name,
                         std::string_view description) {
  engine::ItemDef def;
  def.description = S(description);
  def.inventory_image = "default_" + std::string(short_name) + ".png";
  return def;
}

// ---- book contents ----

// The lines of a text: cut at every line feed, so n line feeds give n + 1 lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
}

// The lines of page `page` (from 1), each followed by a line feed; "" past the end.
std::string page_text(std::string_view text, int64_t page) {
  const std::vector<std::string_view> lines = split_lines(text);
  std::string out;
  // Every page before it is full, so a page past the number of lines holds none (and the
  // product below stays small whatever number a book carries).
  if (page < 1 || page > int64_t(lines.size())) return out;
  const int64_t first = (page - 1) * LINES_PER_PAGE;
  if (first >= int64_t(lines.size())) return out;
  const int64_t last = std::min<int64_t>(first + LINES_PER_PAGE, int64_t(lines.size()));
  for (int64_t i = first; i < last; ++i) {
    out += lines[size_t(i)];
    out += '\n';
  }
  return out;
}

// A book as its form shows it.
struct BookView {
  std::string title;
  std::string text;
  std::string owner;
  int64_t page = 1;
  int64_t page_max = 1;
  std::string page_text;  // "" shows the whole text
};

// What `user` sees of a book: a book without an owner is blank (its user is the would-be
// author); a stored page selects the lines shown.
BookView read_book(const engine::ItemMeta& meta, const std::string& user) {
  BookView v;
  v.owner = user;
  if (meta.get_string("owner").empty()) return v;
  v.title = meta.get_string("title");
  v.text = meta.get_string("text");
  v.owner = meta.get_string("owner");
  if (meta.contains("page")) {
    v.page = meta.get_int("page");
    v.page_max = meta.get_int("page_max");
    v.page_text = page_text(v.text, v.page);
  }
  return v;
}

// Whether `player` may save into this book: the server offers the Write form to the owner,
// and to anybody while nothing is written in it, and accepts saves on the same terms.
bool may_write(const engine::ItemMeta& meta, const std::string& player) {
  const std::string& owner = meta.get_string("owner");
  if (owner.empty() || owner == player) return true;
  return meta.get_string("title").empty() && meta.get_string("text").empty();
}

// Every text put into the form is escaped for the form language.
std::string book_formspec(const engine::Translator& S, const BookView& v, bool tab_header,
                          bool read) {
  using engine::formspec_escape;
  std::string f = "size[8,8]";
  if (tab_header) {
    f += "tabheader[0,0;book_header;" + formspec_escape(S("Write")) + "," +
         formspec_escape(S("Read")) + ";" + (read ? "2" : "1") + ";false;false]";
  }
  if (!read) {
    f += "field[0.5,1;7.5,0;title;" + formspec_escape(S("Title:")) + ";" +
         formspec_escape(v.title) + "]";
    f += "textarea[0.5,1.5;7.5,7;text;" + formspec_escape(S("Contents:")) + ";" +
         formspec_escape(v.text) + "]";
    f += "button_exit[2.5,7.5;3,1;save;" + formspec_escape(S("Save")) + "]";
    return f;
  }
  f += "label[0.5,0.5;" + formspec_escape(S("by @1", v.owner)) + "]";
  f += "tablecolumns[color;text]";
  f += "tableoptions[background=#00000000;highlight=#00000000;border=false]";
  f += "table[0.4,0;7,0.5;title;#FFFF00," + formspec_escape(v.title) + "]";
  // A read-only text area: no field name.
  f += "textarea[0.5,1.5;7.5,7;;;" + formspec_escape(v.page_text.empty() ? v.text : v.page_text) +
       "]";
  f += "button[2.4,7.6;0.8,0.8;book_prev;" + formspec_escape(S("<")) + "]";
  f += "label[3.2,7.7;" + formspec_escape(S("Page @1 of @2", v.page, v.page_max)) + "]";
  f += "button[4.9,7.6;0.8,0.8;book_next;" + formspec_escape(S(">")) + "]";
  return f;
}

// Older books keep their fields as a record text in the legacy metadata string. Read as data
// only; the stack's metadata becomes the record's text and number entries (the legacy string
// goes with everything else). False when there is nothing to convert.
bool convert_legacy_book(engine::ItemStack& stack) {
  const std::string& legacy = stack.meta().legacy_text();
  if (legacy.empty()) return false;
  engine::RecordReadOptions options;
  options.max_size = MAX_LEGACY_SIZE;
  options.max_depth = MAX_LEGACY_DEPTH;
  std::optional<engine::Value> data = engine::deserialize_record(legacy, nullptr, options);
  if (!data || !data->is_table()) return false;
  std::map<std::string, std::string, std::less<>> fields;
  data->for_each([&](const engine::Value& key, const engine::Value& value) {
    if (!key.is_string() || key.as_string().empty()) return;
    if (value.is_string())
      fields[key.as_string()] = value.as_string();
    else if (value.is_number())
      fields[key.as_string()] = engine::format_number(value.as_number());
    else if (value.is_bool())
      fields[key.as_string()] = value.as_bool() ? "true" : "false";
  });
  stack.meta().set_fields(std::move(fields));
  return true;
}

// Line ends become single line feeds (after the cut, so a cut may shorten the text further).
std::string normalise_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The fields a save writes into a book.
void write_book(const engine::Translator& S, engine::ItemMeta& meta, const std::string& player,
                std::string_view title_in, std::string_view text_in) {
  const std::string title = engine::utf8_truncate(title_in, MAX_TITLE_LENGTH);
  const std::string short_title = title.size() > SHORT_TITLE_LIMIT
                                      ? engine::utf8_truncate(title, SHORT_TITLE_LENGTH) + "..."
                                      : title;
  const std::string text = normalise_line_ends(engine::utf8_truncate(text_in, MAX_TEXT_LENGTH));
  const int64_t line_feeds = std::count(text.begin(), text.end(), '\n');
  meta.set_string("title", title);
  meta.set_string("owner", player);
  // The player's title goes in as an argument, never as part of the template.
  meta.set_string("description", S("\"@1\" by @2", short_title, player));
  meta.set_string("text", text);
  meta.set_int("page", 1);
  meta.set_int("page_max", (line_feeds + 1 + LINES_PER_PAGE - 1) / LINES_PER_PAGE);
}

bool has(const engine::FormFields& fields, const char* name) { return fields.count(name) > 0; }

// A submission of the book form: a tab switch, a save or a page turn of the book in the hand
// slot the form was shown for.
void on_book_fields(Default& d, engine::ObjectRef player, const std::string& formname,
                    const engine::FormFields& fields) {
  engine::Server& server = d.server();
  if (formname != BOOK_FORM) return;
  const std::string name = player.get_player_name();
  auto writer = d.book_writers.find(name);
  if (writer == d.book_writers.end()) return;
  engine::Inventory* inv = player.get_inventory();
  if (!inv) return;
  const std::string list = player.get_wield_list();
  const int slot = writer->second.wield_index;
  engine::ItemStack stack = inv->get_stack(list, slot);
  if (stack.name() != BOOK && stack.name() != BOOK_WRITTEN) {
    server.feedback().chat_send_player(
        name, d.get_translator("The book you were writing to mysteriously disappeared."));
    return;
  }
  engine::ItemMeta& meta = stack.meta();
  const engine::ContentRegistry& content = server.content();

  // Tab switch: the owner only, nothing else happens.
  if (has(fields, "book_header") && meta.get_string("owner") == name) {
    std::optional<int64_t> tab = engine::parse_int(fields.at("book_header"));
    if (tab == 1 || tab == 2) {
      // A book without a stored page shows its whole text as page 1 of 1.
      const BookView view = read_book(meta, name);
      server.show_formspec(name, std::string(BOOK_FORM),
                           book_formspec(d.get_translator, view, true, *tab == 2));
      d.tab_number = int(*tab);
    }
    return;
  }

  if (has(fields, "save") && has(fields, "title") && has(fields, "text")) {
    // The form offers writing only to the owner and into an unwritten book; a submission
    // crafted without that form changes nothing.
    if (!may_write(meta, name)) return;
    std::optional<engine::ItemStack> written;
    if (stack.name() == BOOK) {
      if (stack.count() == 1) {
        stack.set_name(std::string(BOOK_WRITTEN));
      } else {
        stack.take_item(1);
        written = engine::ItemStack(std::string(BOOK_WRITTEN));
      }
    }
    engine::ItemStack& target = written ? *written : stack;
    write_book(d.get_translator, target.meta(), name, fields.at("title"), fields.at("text"));
    if (written) {
      // The hand keeps the remaining blank books; the new book goes to "main" or the floor.
      inv->set_stack(list, slot, stack);
      if (inv->room_for_item("main", *written, content))
        inv->add_item("main", *written, content);
      else
        server.core().add_item(player.get_pos(), *written);
      return;
    }
  } else if ((has(fields, "book_next") || has(fields, "book_prev")) && meta.contains("page")) {
    int64_t page = meta.get_int("page");
    const int64_t page_max = std::max<int64_t>(1, meta.get_int("page_max"));
    // Next wraps from the last page to the first, previous from the first to the last.
    if (has(fields, "book_next"))
      page = page >= page_max ? 1 : page + 1;
    else
      page = page <= 1 ? page_max : page - 1;
    meta.set_int("page", page);
    stack = d.book_on_use(std::move(stack), player);
  }
  inv->set_stack(list, slot, stack);
}

}  // namespace

engine::ItemStack Default::book_on_use(engine::ItemStack itemstack, engine::ObjectRef user) {
  if (!user.is_player()) return itemstack;
  const std::string name = user.get_player_name();
  convert_legacy_book(itemstack);
  const BookView view = read_book(itemstack.meta(), name);
  bool tab_header = false;
  bool read = false;
  if (view.title.empty() && view.text.empty()) {
    // Nothing written yet: the Write form, whoever the user is.
  } else if (name == view.owner) {
    tab_header = true;
    read = tab_number.value_or(1) == 2;
  } else {
    read = true;
  }
  server().show_formspec(name, std::string(BOOK_FORM),
                         book_formspec(get_translator, view, tab_header, read));
  book_writers[name] = BookWriter{user.get_wield_index()};
  return itemstack;
}

void Default::load_craftitems() {
  engine::ContentRegistry& content = server().content();
  const engine::Translator& S = get_translator;

  {
    engine::ItemDef def = item_def(S, "blueberries", "Blueberries");
    def.groups = {{"food_blueberries", 1}, {"food_berry", 1}};
    def.on_use = engine::item_eat(server(), 2);
    content.register_craftitem("default:blueberries", std::move(def));
  }

  auto on_use = [this](engine::ItemStack stack, engine::ObjectRef user,
                       const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    return book_on_use(std::move(stack), user);
  };
  {
    engine::ItemDef def = item_def(S, "book", "Book");
    def.groups = {{"book", 1}, {"flammable", 3}};
    def.on_use = on_use;
    content.register_craftitem(std::string(BOOK), std::move(def));
  }
  {
    engine::ItemDef def = item_def(S, "book_written", "Book with Text");
    def.groups = {{"book", 1}, {"not_in_creative_inventory", 1}, {"flammable", 3}};
    def.stack_max = 1;
    def.on_use = on_use;
    content.register_craftitem(std::string(BOOK_WRITTEN), std::move(def));
  }

  for (const CraftItem& item : plain_items()) {
    engine::ItemDef def = item_def(S, item.name, item.description);
    for (const auto& [group, rating] : item.groups) def.groups[group] = rating;
    content.register_craftitem(std::string("default:") + item.name, std::move(def));
  }

  // The book form's submissions; later hooks still run.
  server().hooks().player_receive_fields.add(
      [this](engine::ObjectRef player, const std::string& formname,
             const engine::FormFields& fields) {
        on_book_fields(*this, player, formname, fields);
        return false;
      },
      "default");
  server().hooks().leaveplayer.add(
      [this](engine::ObjectRef player, bool) { book_writers.erase(player.get_player_name()); },
      "default");

  using recipes::cooking;
  using recipes::fuel;
  using recipes::shaped;
  using recipes::square;
  engine::CraftRegistry& crafts = content.crafts();
  const std::string paper = "default:paper";
  const std::string copper = "default:copper_ingot";
  crafts.register_craft(shaped("default:book", {{paper}, {paper}, {paper}}));
  // A blank book and a written one give a copy; the written book stays in the grid.
  register_craft_metadata_copy(std::string(BOOK), std::string(BOOK_WRITTEN));
  crafts.register_craft(shaped(
      "default:bronze_ingot 9",
      {{copper, copper, copper}, {copper, "default:tin_ingot", copper}, {copper, copper, copper}}));
  crafts.register_craft(shaped("default:clay_brick 4", {{"default:brick"}}));
  crafts.register_craft(shaped("default:clay_lump 4", {{"default:clay"}}));
  crafts.register_craft(shaped("default:coal_lump 9", {{"default:coalblock"}}));
  crafts.register_craft(shaped("default:copper_ingot 9", {{"default:copperblock"}}));
  crafts.register_craft(shaped("default:diamond 9", {{"default:diamondblock"}}));
  crafts.register_craft(shaped("default:gold_ingot 9", {{"default:goldblock"}}));
  crafts.register_craft(shaped("default:mese_crystal", square("default:mese_crystal_fragment", 3)));
  crafts.register_craft(shaped("default:mese_crystal 9", {{"default:mese"}}));
  crafts.register_craft(shaped("default:mese_crystal_fragment 9", {{"default:mese_crystal"}}));
  crafts.register_craft(shaped("default:obsidian_shard 9", {{"default:obsidian"}}));
  crafts.register_craft(
      shaped("default:paper", {{"default:papyrus", "default:papyrus", "default:papyrus"}}));
  crafts.register_craft(shaped("default:steel_ingot 9", {{"default:steelblock"}}));
  crafts.register_craft(shaped("default:stick 4", {{"group:wood"}}));
  crafts.register_craft(shaped("default:tin_ingot 9", {{"default:tinblock"}}));

  crafts.register_craft(cooking("default:clay_lump", "default:clay_brick"));
  crafts.register_craft(cooking("default:copper_lump", "default:copper_ingot"));
  crafts.register_craft(cooking("default:gold_lump", "default:gold_ingot"));
  crafts.register_craft(cooking("default:iron_lump", "default:steel_ingot"));
  crafts.register_craft(cooking("default:tin_lump", "default:tin_ingot"));

  crafts.register_craft(fuel("default:book", 3));
  crafts.register_craft(fuel("default:book_written", 3));
  crafts.register_craft(fuel("default:coal_lump", 40));
  crafts.register_craft(fuel("default:paper", 1));
  crafts.register_craft(fuel("group:stick", 1));
}

}  // namespace default_
