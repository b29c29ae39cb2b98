// The guide book: the item, its recipes, its forms and the pages built from the kinds'
// definitions, the biome groups and the players' font sizes (`libri_font_size`).
//
// Pages are built once after all packages have loaded. A page is a list of pieces: form
// text made once, or records rendered afresh for every showing (labels reading their page
// text file, the turning model, the biome cube and its tooltip, the chapter buttons). Every
// 2 seconds the models and biomes move on and the readers of animal pages see them again.
// Form submissions are outside input: only the book's own forms are handled, page numbers
// come from our own form names and are bounded by the pages that exist, and every text that
// enters form text is escaped.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/item_def.h"
#include "engine/content/node_def.h"
#include "engine/content/registry.h"
#include "engine/core/record_text.h"
#include "engine/core/text.h"
#include "engine/core/translator.h"
#include "engine/mapgen/biome.h"
#include "engine/mapgen/mapgen.h"
#include "engine/objects/object_store.h"
#include "engine/server/server.h"
#include "mods/wildkin/wildkin.h"

namespace wildkin {

namespace {

constexpr const char* BOOK = "wildkin:libri_wildkin";
constexpr const char* FORM_PREFIX = "wildkin:libri_";
constexpr double REFRESH_INTERVAL = 2;
constexpr const char* UNKNOWN_TILE = "unknown_node.png";
// Page texts are our own files; the cap only keeps a stray huge file out of a form.
constexpr std::streamsize MAX_PAGE_TEXT = std::streamsize(1) << 20;

// The group whose biome list each kind's page shows.
constexpr std::pair<std::string_view, std::string_view> SPAWN_GROUPS[] = {
    {"wildkin:bat", "cave"},        {"wildkin:bird", "temperate"},
    {"wildkin:cat", "urban"},       {"wildkin:chicken", "tropical"},
    {"wildkin:cow", "grassland"},   {"wildkin:fox", "boreal"},
    {"wildkin:frog", "swamp"},      {"wildkin:horse", "grassland"},
    {"wildkin:owl", "temperate"},   {"wildkin:pig", "temperate"},
    {"wildkin:rat", "urban"},       {"wildkin:reindeer", "boreal"},
    {"wildkin:sheep", "grassland"}, {"wildkin:tropical_fish", "ocean"},
    {"wildkin:turkey", "boreal"},   {"wildkin:wolf", "boreal"}};

std::string_view short_name(std::string_view key) {
  const size_t colon = key.find(':');
  return colon == std::string_view::npos ? key : key.substr(colon + 1);
}

std::string num(double v) { return engine::format_number(v); }

std::string title(std::string_view text) {
  return Wildkin::correct_name(text).value_or(std::string(text));
}

// A texture variant as the model element's texture list.
std::string texture_text(const movari::TextureVariant& variant) {
  std::vector<std::string> parts;
  for (const std::string& t : variant) parts.push_back(engine::formspec_escape(t));
  return engine::join(parts, ",");
}

std::string model_text(const std::string& mesh, const std::string& texture) {
  return "mesh;" + engine::formspec_escape(mesh) + ";" + texture +
         ";-30,225;false;false;0,0;0";
}

std::string cube_of(const std::vector<std::string>& faces) {
  const std::string& top = faces.at(0);
  const std::string& side = faces.size() >= 3 ? faces[2] : faces[0];
  return "[inventorycube{" + top + "{" + side + "{" + side;
}

// Item images in rows of three, one step apart, the first one step right of (x0, y0).
std::string item_list(double x0, double y0, const std::vector<std::string>& names) {
  if (names.empty()) return "";
  const double n = double(names.size());
  double size = n < 3 ? 1 / n : 1.0 / 3;
  if (size < 0.45) size = 0.45;
  const double step = size + size * 0.5;
  std::string out;
  for (size_t k = 0; k < names.size(); ++k) {
    const double i = double(k + 1);
    const double r = std::floor((i - 1) / 3);
    out += "item_image[" + num(x0 + step * i - 3 * step * r) + "," + num(y0 + step * r) + ";" +
           num(size) + "," + num(size) + ";" + engine::formspec_escape(names[k]) + "]";
  }
  return out;
}

}  // namespace

// ---- The book's state ----

struct Wildkin::LibriBook {
  // A page element rendered afresh at every showing.
  struct Element {
    std::string element_type;
    double x = 0, y = 0, w = 0, h = 0;
    double font_size = 16;
    std::string file;
    std::string text;  // form-ready (escaped where it needs to be)
    std::optional<int> texture_iter;
    std::vector<std::string> models;
    std::optional<int> biome_iter;
    int start_iter = 0;
  };
  using Piece = std::variant<Element, std::string>;

  std::map<std::string, std::vector<Piece>, std::less<>> pages;
  std::map<std::string, std::string, std::less<>> biome_cubes;
  // Player name to the page key last shown, until the player closes the form.
  std::map<std::string, std::string, std::less<>> current_page;
};

namespace {

using Element = Wildkin::LibriBook::Element;

Element element(std::string type, double x, double y, double w = 0, double h = 0) {
  Element e;
  e.element_type = std::move(type);
  e.x = x;
  e.y = y;
  e.w = w;
  e.h = h;
  return e;
}

}  // namespace

Wildkin::LibriBook& Wildkin::libri() {
  if (!libri_state) libri_state = std::make_shared<LibriBook>();
  return *libri_state;
}

namespace {

// The mob definition of a registered kind, or nullptr.
const movari::MobDef* kind_def(const Wildkin& wk, std::string_view name) {
  const auto& mobs = wk.movari().registered_mobs;
  auto it = mobs.find(name);
  return it == mobs.end() ? nullptr : it->second.get();
}

// The kind's looks: its textures, else its male looks followed by its female looks.
std::vector<movari::TextureVariant> textures_of(const movari::MobDef& def) {
  if (!def.textures.empty()) return def.textures;
  std::vector<movari::TextureVariant> out;
  if (const AnimalDef* a = def.ext.get<AnimalDef>()) {
    out = a->male_textures;
    out.insert(out.end(), a->female_textures.begin(), a->female_textures.end());
  }
  return out;
}

// The biomes the kind's page cycles through: its group's, or "grassland" for an empty group.
std::vector<std::string> biomes_of(const Wildkin& wk, std::string_view kind) {
  for (const auto& [name, group] : SPAWN_GROUPS) {
    if (name != kind) continue;
    auto it = wk.registered_biome_groups.find(group);
    if (it != wk.registered_biome_groups.end() && it->second.biomes && !it->second.biomes->empty())
      return *it->second.biomes;
  }
  return {"grassland"};
}

// The player's text scale (1 when none is stored).
double scale_of(const Wildkin& wk, std::string_view player) {
  auto it = wk.libri_font_size.find(player);
  if (it == wk.libri_font_size.end()) return 1;
  const std::optional<double> v = engine::parse_double(it->second);
  return v && *v > 0 ? *v : 1;
}

// The cube of a biome; three unknown faces for a biome without one.
std::string cube_for(Wildkin& wk, std::string_view biome) {
  const auto& cubes = wk.libri().biome_cubes;
  auto it = cubes.find(biome);
  if (it != cubes.end()) return it->second;
  return cube_of({UNKNOWN_TILE, UNKNOWN_TILE, UNKNOWN_TILE});
}

// A page text file of the package's folder "libri", each line ending in a line break;
// nothing when it cannot be read.
std::optional<std::string> page_text(Wildkin& wk, const std::string& file) {
  std::ifstream in(wk.server().data_path("wildkin") / "libri" / file);
  if (!in) return std::nullopt;
  std::string text, line;
  while (std::streamsize(text.size()) < MAX_PAGE_TEXT && std::getline(in, line))
    text += line + "\n";
  return text;
}

// One record as form text, for the reader's chapters and text scale.
std::string render_element(Wildkin& wk, const Element& e, const std::vector<std::string>& chapters,
                           double scale) {
  const std::string& type = e.element_type;
  if (type == "label") {
    const double f = e.font_size * scale;
    if (!e.file.empty()) {
      const std::optional<std::string> text = page_text(wk, e.file);
      if (!text) return "";
      return "hypertext[" + num(e.x + 0.35 - 0.35 * scale) + "," + num(e.y) + ";8,9;text;" +
             engine::formspec_escape("<global color=#000000 size=" + num(f) +
                                     " halign=center>" + *text) +
             "]";
    }
    return "style_type[label;font_size=" + num(f) + "]label[" + num(e.x) + "," + num(e.y) + ";" +
           engine::formspec_escape(engine::colorize("#000000", e.text + "\n")) + "]";
  }
  if (type == "mobs") {
    std::string out;
    double x = e.x, y = e.y;
    for (size_t i = size_t(std::max(0, e.start_iter)); i < chapters.size(); ++i) {
      const std::string_view name = short_name(chapters[i]);
      out += "button[" + num(x) + "," + num(y) + ";4,1;btn_" + engine::formspec_escape(name) +
             ";" + engine::formspec_escape(title(name)) + "]";
      y += 2;
      if (y > 7.5) {
        x += 8.5;
        if (x > 10.25) break;
        y = 1.5;
      }
    }
    if (int(chapters.size()) > e.start_iter + 4)
      out += "image_button[15,9;1,1;wildkin_libri_icon_next.png;btn_next;;true;false]";
    if (e.start_iter > 3)
      out += "image_button[1,9;1,1;wildkin_libri_icon_last.png;btn_last;;true;false]";
    return out;
  }
  return type + "[" + num(e.x) + "," + num(e.y) + ";" + num(e.w) + "," + num(e.h) + ";" + e.text +
         "]";
}

// Records the pointed animal's kind in the book, unless it has no page or is recorded.
void record_chapter(Wildkin& wk, engine::ItemStack& book, engine::ObjectRef target) {
  if (!target.valid() || target.is_player()) return;
  const std::string kind = target.get_entity_name();
  if (!wk.libri().pages.count(kind) || !kind_def(wk, kind)) return;
  const std::vector<std::string> chapters = wk.libri_chapters(book);
  if (std::find(chapters.begin(), chapters.end(), kind) != chapters.end()) return;
  engine::Value set = engine::Value::table();
  for (const std::string& c : chapters) set.set(c, true);
  set.set(kind, true);
  book.meta().set_string("chapters", engine::serialize_record(set));
  book.meta().set_string("pages", "");
}

void arm_refresh(Wildkin& wk) {
  wk.server().after(REFRESH_INTERVAL, [&wk] {
    wk.refresh_libri();
    arm_refresh(wk);
  });
}

}  // namespace

std::vector<std::string> Wildkin::libri_chapters(const engine::ItemStack& book) {
  std::vector<std::string> out;
  if (book.name() != BOOK) return out;
  const std::string& text = book.meta().get_string("chapters");
  if (text.empty()) return out;
  engine::RecordReadOptions limits;
  limits.max_size = 64 << 10;
  limits.max_depth = 4;
  const std::optional<engine::Value> set = engine::deserialize_record(text, nullptr, limits);
  if (!set || !set->is_table()) return out;
  const LibriBook& b = libri();
  // Only kinds with a page count; sorted names keep the enumeration the same for a set.
  std::set<std::string> names;
  set->for_each([&](const engine::Value& k, const engine::Value& v) {
    if (k.is_string() && v.truthy() && b.pages.count(k.as_string()) &&
        kind_def(*this, k.as_string()))
      names.insert(k.as_string());
  });
  return {names.begin(), names.end()};
}

// ---- Showing ----

std::string Wildkin::render_libri_page(std::string_view key, const engine::ItemStack& book,
                                       std::string_view player) {
  LibriBook& b = libri();
  auto page = b.pages.find(key);
  if (page == b.pages.end()) return "";
  const std::vector<std::string> chapters = libri_chapters(book);
  const double scale = scale_of(*this, player);
  std::string out =
      "formspec_version[3]size[16,10]background[-0.7,-0.5;17.5,11.5;wildkin_libri_bg.png]";
  for (const LibriBook::Piece& piece : page->second) {
    if (const std::string* text = std::get_if<std::string>(&piece))
      out += *text;
    else
      out += render_element(*this, std::get<Element>(piece), chapters, scale);
  }
  out += "style[drp_font_scale;noclip=true]";
  out += "dropdown[17,0;0.75,0.5;drp_font_scale;0.25,0.5,0.75,1;1]";
  if (server().content().find_entity(key)) {
    if (const movari::MobDef* def = kind_def(*this, key)) {
      out += item_list(12.45, 8.05, def->follow);
      std::vector<std::string> drops;
      for (const movari::DropDef& d : def->drops) {
        if (d.name.empty()) break;
        drops.push_back(d.name);
      }
      out += item_list(8, 8.05, drops);
    }
  }
  return out;
}

void Wildkin::show_libri_page(const std::string& player, const std::string& key,
                              const engine::ItemStack& book) {
  LibriBook& b = libri();
  if (!b.pages.count(key)) return;
  server().show_formspec(player, std::string(FORM_PREFIX) + std::string(short_name(key)),
                         render_libri_page(key, book, player));
  b.current_page[player] = key;
}

void Wildkin::refresh_libri() {
  LibriBook& b = libri();
  for (auto& [key, pieces] : b.pages) {
    const movari::MobDef* def = kind_def(*this, key);
    if (!def) continue;  // a home page
    const std::vector<movari::TextureVariant> textures = textures_of(*def);
    const std::vector<std::string> biomes = biomes_of(*this, key);
    for (LibriBook::Piece& piece : pieces) {
      Element* e = std::get_if<Element>(&piece);
      if (!e) continue;
      if (e->texture_iter && !textures.empty()) {
        int i = *e->texture_iter + 1;
        if (i > int(textures.size())) i = 1;
        e->texture_iter = i;
        // A model list names the model per look; looks beyond it show the kind's mesh.
        const std::string& model =
            size_t(i) <= e->models.size() ? e->models[size_t(i) - 1] : def->properties.mesh;
        e->text = model_text(model, texture_text(textures[size_t(i) - 1]));
      }
      if (e->biome_iter) {
        int i = *e->biome_iter + 1;
        if (i > int(biomes.size())) i = 1;
        e->biome_iter = i;
        const std::string& biome = biomes[size_t(i) - 1];
        e->text = engine::formspec_escape(e->element_type == "image" ? cube_for(*this, biome)
                                                                     : title(biome));
      }
    }
  }
  // Readers of an animal page see it again, with whatever they hold now.
  const std::map<std::string, std::string, std::less<>> readers = b.current_page;
  for (const auto& [player, key] : readers) {
    if (!kind_def(*this, key) || !server().is_connected(player)) continue;
    engine::ObjectRef ref = server().get_player_by_name(player);
    if (!ref.valid()) continue;
    show_libri_page(player, key, ref.get_wielded_item());
  }
}

// ---- Form handling ----

bool Wildkin::libri_receive_fields(engine::ObjectRef player, const std::string& formname,
                                   const engine::FormFields& fields) {
  // Only the book's own forms; the engine has already checked that this one is open.
  if (formname.find(FORM_PREFIX) == std::string::npos || !player.valid() || !player.is_player())
    return false;
  const std::string name = player.get_player_name();
  if (name.empty()) return false;
  LibriBook& b = libri();
  const engine::ItemStack book = player.get_wielded_item();

  for (const auto& [key, pieces] : b.pages) {
    if (!kind_def(*this, key)) continue;
    if (fields.count("btn_" + std::string(short_name(key)))) {
      show_libri_page(name, key, book);
      return true;
    }
  }
  // Page buttons: the page number is the last character of the form's name; only pages that
  // exist are shown.
  const bool next = fields.count("btn_next") != 0, last = fields.count("btn_last") != 0;
  if ((next || last) && !formname.empty()) {
    const char c = formname.back();
    if (c >= '0' && c <= '9') {
      const int n = c - '0';
      const std::pair<bool, int> moves[] = {{next, n + 1}, {last, n - 1}};
      for (const auto& [pressed, target] : moves) {
        if (!pressed) continue;
        const std::string key = "home_" + std::to_string(target);
        if (b.pages.count(key)) {
          show_libri_page(name, key, book);
          return true;
        }
      }
    }
  }
  // A client may send the size choice along with every submission, the closing one too: a
  // closing reader keeps the choice but is not shown the book again.
  const bool closing = fields.count("quit") != 0;
  if (auto it = fields.find("drp_font_scale"); it != fields.end()) {
    static constexpr std::string_view SCALES[] = {"0.25", "0.5", "0.75", "1"};
    if (std::find(std::begin(SCALES), std::end(SCALES), it->second) != std::end(SCALES)) {
      libri_font_size[name] = it->second;
      auto current = b.current_page.find(name);
      if (current != b.current_page.end() && !closing)
        show_libri_page(name, current->second, book);
    }
  }
  if (closing || fields.count("key_enter")) b.current_page.erase(name);
  return false;
}

// ---- Loading ----

// At load: the book item, its recipes and form handling.
void Wildkin::load_libri() {
  const engine::Translator S("wildkin");
  libri_state = std::make_shared<LibriBook>();

  engine::ItemDef item;
  item.description = S("Libri Wildkin");
  item.inventory_image = "wildkin_libri_wildkin.png";
  item.stack_max = 1;
  item.on_place = [this](engine::ItemStack stack, engine::ObjectRef placer,
                         const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    if (placer.valid() && placer.is_player())
      show_libri_page(placer.get_player_name(), "home_1", stack);
    return std::nullopt;
  };
  item.on_secondary_use =
      [this](engine::ItemStack stack, engine::ObjectRef user,
             const engine::PointedThing& pointed) -> std::optional<engine::ItemStack> {
    if (!user.valid() || !user.is_player()) return std::nullopt;
    if (pointed.is_object()) {
      record_chapter(*this, stack, server().objects().ref(pointed.object));
      return stack;
    }
    if (pointed.is_nothing()) show_libri_page(user.get_player_name(), "home_1", stack);
    return std::nullopt;
  };
  server().content().register_craftitem(BOOK, std::move(item));

  engine::CraftRegistry& crafts = server().content().crafts();
  for (const char* green : {"group:color_green", "group:unicolor_green"}) {
    engine::CraftRecipe r;
    r.output = BOOK;
    r.recipe = {{"", "", ""}, {"wildkin:feather", "", ""}, {"group:book", green, ""}};
    crafts.register_craft(std::move(r));
  }
  engine::CraftRecipe copy;
  copy.output = std::string(BOOK) + " 2";
  copy.recipe = {{"", "", ""}, {BOOK, "group:book", ""}, {"", "", ""}};
  crafts.register_craft(std::move(copy));

  // A crafted copy carries the chapters of the guide book that went in.
  server().hooks().craft.add(
      [](const engine::ItemStack& result, engine::ObjectRef,
         const std::vector<engine::ItemStack>& grid) -> std::optional<engine::ItemStack> {
        if (result.name() != BOOK || result.count() <= 1) return std::nullopt;
        for (const engine::ItemStack& s : grid) {
          if (s.name() != BOOK) continue;
          const std::string& chapters = s.meta().get_string("chapters");
          if (chapters.empty()) continue;
          engine::ItemStack out = result;
          out.meta().set_string("chapters", chapters);
          return out;
        }
        return std::nullopt;
      },
      "wildkin");

  server().hooks().player_receive_fields.add(
      [this](engine::ObjectRef player, const std::string& formname,
             const engine::FormFields& fields) {
        return libri_receive_fields(player, formname, fields);
      },
      "wildkin");

  arm_refresh(*this);
}

// Once all packages have loaded, after the spawn rules' lists: the book's pages.
void Wildkin::build_libri_pages() {
  LibriBook& b = libri();
  b.pages.clear();
  b.biome_cubes.clear();
  engine::ContentRegistry& content = server().content();

  // Biome cubes from the top nodes' tiles.
  for (const engine::BiomeDef& biome : server().mapgen().registered_biomes()) {
    std::vector<std::string> faces{UNKNOWN_TILE, UNKNOWN_TILE, UNKNOWN_TILE};
    if (!biome.node_top.empty())
      if (const engine::NodeDef* top = content.find_node(biome.node_top)) {
        std::vector<std::string> tiles;
        for (const engine::TileDef& t : top->tiles) tiles.push_back(t.name);
        if (!tiles.empty()) faces = std::move(tiles);
      }
    b.biome_cubes[biome.name] = cube_of(faces);
  }

  // Home pages.
  auto mobs = [](double x, double y, int start) {
    Element e = element("mobs", x, y);
    e.start_iter = start;
    return e;
  };
  Element intro = element("label", 0, 1.5);
  intro.font_size = 24;
  intro.file = "wildkin_libri_home.txt";
  b.pages["home_1"] = {intro, mobs(10.25, 1.5, 0)};
  b.pages["home_2"] = {mobs(1.75, 1.5, 4)};
  b.pages["home_3"] = {mobs(1.75, 1.5, 12)};

  // Animal pages, for the kinds that are registered.
  for (const std::string& kind : animals) {
    const movari::MobDef* def = kind_def(*this, kind);
    if (!def) continue;
    const AnimalDef* animal = def->ext.get<AnimalDef>();
    const std::string short_kind(short_name(kind));
    const std::vector<movari::TextureVariant> textures = textures_of(*def);
    const std::vector<std::string> biomes = biomes_of(*this, kind);

    Element text = element("label", 8, 1.5);
    text.font_size = 20;
    text.file = "wildkin_libri_" + short_kind + ".txt";
    Element model = element("model", 1.5, 1.5, 5, 5);
    model.texture_iter = 1;
    if (kind == "wildkin:tropical_fish")
      model.models = {"wildkin_clownfish.b3d", "wildkin_clownfish.b3d", "wildkin_angelfish.b3d"};
    model.text = model_text(model.models.empty() ? def->properties.mesh : model.models.front(),
                            textures.empty() ? "" : texture_text(textures.front()));
    Element cube = element("image", 0.825, 8.15, 1, 1);
    cube.biome_iter = 1;
    cube.text = engine::formspec_escape(cube_for(*this, biomes.front()));
    Element tip = element("tooltip", 0.825, 8.15, 1, 1);
    tip.biome_iter = 1;
    tip.text = engine::formspec_escape(title(biomes.front()));

    // The elements that never change are made into form text once.
    auto once = [this](const Element& e) { return render_element(*this, e, {}, 1); };
    auto image = [&](double x, double y, double w, double h, const std::string& file) {
      Element e = element("image", x, y, w, h);
      e.text = engine::formspec_escape(file);
      return once(e);
    };
    auto item_image = [&](double x, const std::string& item) {
      Element e = element("item_image", x, 8.15, 1, 1);
      e.text = engine::formspec_escape(item);
      return once(e);
    };
    auto mark = [](bool yes) {
      return std::string("wildkin_libri_") + (yes ? "true" : "false") + "_icon.png";
    };
    Element health = element("label", 3.25, 9);
    health.text = "x" + num(def->max_health / 2);

    b.pages[kind] = {text,
                     model,
                     cube,
                     tip,
                     image(2.535, 8.15, 1, 1, "wildkin_libri_health_fg.png"),
                     once(health),
                     item_image(4.25, "wildkin:lasso"),
                     image(4.75, 8.75, 0.5, 0.5, mark(animal && animal->catch_with_lasso)),
                     item_image(6, "wildkin:net"),
                     image(6.5, 8.75, 0.5, 0.5, mark(animal && animal->catch_with_net)),
                     image(-0.7, -0.5, 17.5, 11.5, "wildkin_libri_info_fg.png")};
  }
}

}  // namespace wildkin
