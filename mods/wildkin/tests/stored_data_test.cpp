// Animals coming back from hostile stored records (the world file, a net or a crate carry them,
// and item metadata can be crafted): every kind, every field it reads, bounded before use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/record_text.h"
#include "engine/core/text.h"
#include "mods/wildkin/tests/fixture.h"

namespace {

using namespace wildkin_test;
using engine::ObjectRef;
using engine::Value;
using engine::testing::TestServer;
using movari::Mob;
using wildkin::Wildkin;

// Largest distance from the origin on any axis, with the limit itself still allowed.
constexpr double MAP_LIMIT = 31000;

Value pos_record(double x, double y, double z) {
  return Value::record({{"x", x}, {"y", y}, {"z", z}});
}

// A stored record: the memory and the record's own fields.
struct Record {
  Value memory = Value::table();
  Value fields = Value::table();
  // The memory is nested under "perm_data" beside the record's own fields such as "hp". It is set
  // last, so it replaces an entry of that name in `fields`.
  std::string text() const {
    Value rec = fields;
    rec.set("perm_data", memory);
    return engine::serialize_record(rec);
  }
};

// The name labels failures, and `fill` spoils a record that starts out empty.
struct Hostile {
  const char* name;
  std::function<void(Record&)> fill;
};

// The count is in pieces, not bytes: 5000 times "é" makes 10000 bytes in UTF-8.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Each entry is run against every kind, so a new one needs no other change. The exception is
// "health below zero", which the test recognises by its name; renaming it means changing both
// places. The texture number is 2^32 + 1, which would turn into a plausible 1 if it were cut to 32
// bits before the range check.
const Hostile HOSTILE[] = {
    {"growth scale far too large", [](Record& r) { r.memory.set("growth_scale", 1000); }},
    {"growth scale at the edge of doubles", [](Record& r) { r.memory.set("growth_scale", 1e308); }},
    {"growth scale below zero", [](Record& r) { r.memory.set("growth_scale", -5); }},
    {"growth scale as text", [](Record& r) { r.memory.set("growth_scale", "huge"); }},
    {"home far outside the map, flown to at once",
     [](Record& r) {
       r.memory.set("home_position", pos_record(40000, 10, 0));
       r.memory.set("_tp2home", true);
     }},
    {"home at the edge of doubles",
     [](Record& r) {
       r.memory.set("home_position", pos_record(1e308, 1e308, -1e308));
       r.memory.set("_tp2home", true);
     }},
    {"home with a coordinate that is text",
     [](Record& r) {
       r.memory.set("home_position", Value::record({{"x", "1"}, {"y", 2}, {"z", 3}}));
       r.memory.set("_tp2home", true);
     }},
    {"name tag of 5000 characters",
     [](Record& r) { r.memory.set("nametag", repeated("é", 5000)); }},
    {"name tag whose 64th byte is inside a character",
     [](Record& r) { r.memory.set("nametag", repeated("a", 63) + "é"); }},
    {"tint that carries a texture modifier",
     [](Record& r) {
       // The colour name is an ordinary one, so only the tint can give the record away. The "[png"
       // search over the textures in expect_bounded looks for what is appended to it.
       r.memory.set("dye_color", "red");
       r.memory.set("dye_hex", "#ff0000^[png:QUJD");
     }},
    {"wool colour that names another item",
     [](Record& r) { r.memory.set("dye_color", "../stone"); }},
    {"gender of no kind", [](Record& r) { r.memory.set("gender", repeated("x", 3000)); }},
    {"owner that no player can be named",
     [](Record& r) { r.memory.set("owner", repeated("o", 5000) + "\n"); }},
    {"order no animal knows", [](Record& r) { r.memory.set("order", "explode"); }},
    {"trust beyond every bound",
     [](Record& r) {
       // Mixes values past both ends, a key that is no player name, and a fraction within the
       // range.
       r.memory.set(
           "trust",
           Value::record({{"sam", 1e300}, {"eve", -1e300}, {"not a name!", 3}, {"kim", 2.5}}));
     }},
    {"trust for a crowd",
     [](Record& r) {
       Value trust = Value::table();
       for (int i = 0; i < 5000; ++i) trust.set("p" + std::to_string(i), 1);
       r.memory.set("trust", trust);
     }},
    {"trust cooldown of ages", [](Record& r) { r.memory.set("trust_cooldown", 1e300); }},
    {"lassoed to a fence outside the map",
     [](Record& r) { r.memory.set("_lassod_to", pos_record(1e308, 0, 0)); }},
    {"lassoed to a name no player has", [](Record& r) { r.memory.set("_lassod_to", "a\nb"); }},
    {"horse rolls out of every range",
     [](Record& r) {
       r.memory.set("max_health", 1e308);
       r.memory.set("speed", 1e308);
       r.memory.set("jump_power", -1e308);
       r.memory.set("pattern_no", 1e9);
       r.memory.set("color_no", 1e300);
     }},
    {"grudges against a crowd",
     [](Record& r) {
       Value list = Value::table();
       for (int i = 0; i < 500; ++i) list.push_back("p" + std::to_string(i));
       // A number among the names checks that entries which are not text are dropped before the
       // list is stored again.
       list.push_back(7);
       r.memory.set("enemies", list);
     }},
    {"health far above the kind's", [](Record& r) { r.fields.set("hp", 1e308); }},
    {"health below zero", [](Record& r) { r.fields.set("hp", -50); }},
    {"texture number beyond any list", [](Record& r) { r.fields.set("texture_no", 4294967297.0); }},
    {"active time at the edge of doubles", [](Record& r) { r.memory.set("active_time", 1e308); }},
    {"breath of ages", [](Record& r) { r.memory.set("_breath", 1e308); }},
};

bool within_map(engine::Vec3 p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
         std::fabs(p.x) <= MAP_LIMIT && std::fabs(p.y) <= MAP_LIMIT && std::fabs(p.z) <= MAP_LIMIT;
}

// Accepts 1 to 20 ASCII letters, digits, underscores or hyphens. Empty text is refused, so callers
// that allow it test for it separately. The cast is needed because isalnum is undefined for
// negative char values.
bool player_name(const std::string& s) {
  return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

// What must hold of any animal, whatever it was stored with.
void expect_bounded(Mob& m, const movari::MobDef& def, engine::Vec3 spawned_at) {
  // Runs right after loading and again after some ticks. The kind's definition is the yardstick,
  // as the animal's own values come from the record under test.
  ObjectRef self = m.object();
  ASSERT_TRUE(self.valid());
  const engine::Vec3 pos = self.get_pos();
  EXPECT_TRUE(within_map(pos));
  // Being inside the map is not enough: an animal sent off to a stored home would land far from
  // where it was spawned.
  EXPECT_LT(pos.distance(spawned_at), 40) << "the animal was moved away";

  const engine::ObjectProperties props = self.get_properties();
  const engine::Vec3 size = def.properties.visual_size;
  // Dividing by the kind's own size gives the growth factor that was really applied, which must
  // lie between 0.7 and 1. The small margin absorbs rounding.
  for (double f : {props.visual_size.x / size.x, props.visual_size.y / size.y}) {
    EXPECT_GE(f, 0.7 - 1e-9);
    EXPECT_LE(f, 1 + 1e-9);
  }
  EXPECT_LE(props.collisionbox.max.y, def.properties.collisionbox.max.y + 1e-9);
  EXPECT_LE(props.collisionbox.max.x, def.properties.collisionbox.max.x + 1e-9);
  EXPECT_LE(props.nametag.size(), Wildkin::MAX_NAMETAG_BYTES);
  EXPECT_TRUE(engine::is_valid_utf8(props.nametag));
  for (const std::string& t : props.textures) {
    EXPECT_EQ(t.find("[png"), std::string::npos) << t;
    // A horse's pattern is one of its three images.
    if (const size_t at = t.find("_pattern_"); at != std::string::npos) {
      // Eleven characters cover "_pattern_", one digit and the dot, so a name such as
      // "_pattern_10." does not pass as pattern 1.
      EXPECT_TRUE(t.compare(at, 11, "_pattern_1.") == 0 || t.compare(at, 11, "_pattern_2.") == 0 ||
                  t.compare(at, 11, "_pattern_3.") == 0)
          << t;
    }
  }
  // A drop name is partly built from the stored wool colour, so "../stone" would surface here.
  for (const movari::DropDef& d : m.drops)
    EXPECT_EQ(d.name.find(".."), std::string::npos) << d.name;

  EXPECT_TRUE(std::isfinite(m.hp));
  EXPECT_GE(m.hp, 0);
  // A horse has a maximum of its own that may exceed the kind's, hence the larger of the two. The
  // fixed cap of 45 on the next line keeps a stored maximum of 1e308 from making this check
  // meaningless.
  EXPECT_LE(m.hp, std::max(def.max_health, m.max_health));
  EXPECT_LE(m.max_health, 45);  // the horse's own maximum at most
  EXPECT_LE(m.speed, std::max(def.speed, 10.0));
  EXPECT_LE(m._breath, m.max_breath);
  EXPECT_LE(m.active_time, 1e9 + 60);

  const wildkin::AnimalState& st = Wildkin::state(m);
  // Failures here print the length, not the text, because the stored value may be thousands of
  // characters long.
  EXPECT_TRUE(st.gender == "male" || st.gender == "female") << st.gender.size();
  EXPECT_TRUE(st.owner.empty() || player_name(st.owner)) << st.owner.size();
  EXPECT_TRUE(st.order.empty() || st.order == "wander" || st.order == "follow" ||
              st.order == "sit");
  EXPECT_LE(st.nametag.size(), Wildkin::MAX_NAMETAG_BYTES);
  if (st.growth_scale) {
    EXPECT_GE(*st.growth_scale, 0.7 - 1e-9);
    EXPECT_LE(*st.growth_scale, 1 + 1e-9);
  }
  if (st.home_position) {
    EXPECT_TRUE(within_map(*st.home_position));
  }
  EXPECT_GE(st.trust_cooldown, 0);
  EXPECT_LE(st.trust_cooldown, 60);
  EXPECT_LE(st.trust.size(), 256u);
  for (const auto& [who, trust] : st.trust) {
    // The empty key is legitimate: it stands for whatever hurt the animal without being a player.
    EXPECT_TRUE(who.empty() || player_name(who)) << who;
    EXPECT_LE(trust, 10);
    // The bounds are lopsided: trust stops at 10 upwards but may sink to a million below zero.
    EXPECT_GE(trust, -1000000);
  }
  // The lasso field holds a player's name, a fence position or neither, so each form is checked
  // only when it is present.
  if (const std::string* holder = std::get_if<std::string>(&st._lassod_to)) {
    EXPECT_TRUE(player_name(*holder));
  }
  if (const engine::Pos* fence = std::get_if<engine::Pos>(&st._lassod_to)) {
    EXPECT_TRUE(within_map(engine::Vec3(*fence)));
  }
  if (st.jump_power) {
    EXPECT_GE(*st.jump_power, 2);
    EXPECT_LE(*st.jump_power, 5);
  }
}

TEST(WildkinStoredData, EveryKindBoundsEveryHostileRecord) {
  // One server serves all kinds and records, which is why every round has to remove its animal
  // before the next is spawned on the same spot.
  TestServer s(options());
  watcher(s, {0, 1, -12});
  stone_floor(s, 12);
  const Wildkin& wk = wildkin_of(s);
  const engine::Vec3 at{0, 1, 0};
  for (const std::string& kind : wk.animals) {
    const movari::MobDef& def = *s->package<movari::Movari>().registered_mobs.at(kind);
    for (const Hostile& h : HOSTILE) {
      SCOPED_TRACE(kind + ": " + h.name);
      Record r;
      h.fill(r);
      ObjectRef ref = spawn(s, at, kind, r.text());
      ASSERT_TRUE(ref.valid());
      Mob& m = mob(ref);
      // A dead animal would not live through the ticks below, so this record gets its own check
      // and skips the general bounds.
      if (std::string(h.name) == "health below zero") {
        EXPECT_EQ(m.hp, 0);  // dead, as a stored 0 is: the kind's dying starts at its step
        ref.remove();
        // The tick lets the removal take effect before the next spawn.
        tick(s);
        continue;
      }
      expect_bounded(m, def, at);
      // A while of life with what it came back with: it stays where it is and as big as it is.
      tick(s, 0.1, 20);
      if (!ref.valid()) continue;  // some kinds take their leave on their own
      expect_bounded(m, def, at);
      if (kind == "wildkin:wolf") {
        // Unloading stores the grudges: at most as many as a wolf holds, all players' names.
        m.on_deactivate(false);
        // The record named 500 players and one number, so reading the list back after unloading
        // shows both the cap and the filter at work.
        EXPECT_LE(m.recall("enemies").size(), 15u);
        m.recall("enemies").for_each([](const Value&, const Value& v) {
          EXPECT_TRUE(v.is_string() && player_name(v.as_string()));
        });
      }
      ref.remove();
      tick(s);
    }
  }
}

// The counterpart to the hostile records: bounding must leave values within range untouched. One
// record feeds three kinds, and each is checked for the fields it makes use of.
TEST(WildkinStoredData, WellFormedRecordsComeBackAsTheyWere) {
  TestServer s(options());
  watcher(s, {0, 1, -12});
  stone_floor(s, 12);
  Record r;
  r.memory.set("growth_scale", 0.8);
  r.memory.set("nametag", "Élodie");
  r.memory.set("gender", "female");
  r.memory.set("owner", "sam");
  r.memory.set("dye_color", "blue");
  r.memory.set("dye_hex", "#015dbb70");
  // "" stands for what punched it that was no player.
  r.memory.set("trust", Value::record({{"sam", 4}, {"eve", -3}, {"", -2}}));
  r.memory.set("home_position", pos_record(3, 4, 5));
  ObjectRef sheep = spawn(s, {0, 1, 0}, "wildkin:sheep", r.text());
  Mob& m = mob(sheep);
  const wildkin::AnimalState& st = Wildkin::state(m);
  // Exact equality is intended, as 0.8 has to survive being written to text and read back without
  // rounding.
  EXPECT_EQ(st.growth_scale, 0.8);
  EXPECT_EQ(st.nametag, "Élodie");
  EXPECT_EQ(st.gender, "female");
  EXPECT_EQ(st.owner, "sam");
  // The tint has to arrive whole, including the last two digits after the six of the colour.
  EXPECT_EQ(sheep.get_properties().textures.at(0),
            "wildkin_sheep.png^(wildkin_sheep_wool.png^[colorize:#015dbb70)");
  // The wool drop takes its name from the stored colour name, not from the tint.
  EXPECT_EQ(m.drops.at(1).name, "wool:blue");
  ObjectRef bat = spawn(s, {0, 3, 0}, "wildkin:bat", r.text());
  const wildkin::AnimalState& bst = Wildkin::state(mob(bat));
  EXPECT_EQ(bst.trust.at("sam"), 4);
  EXPECT_EQ(bst.trust.at("eve"), -3);
  EXPECT_EQ(bst.trust.at(""), -2);
  ObjectRef bird = spawn(s, {1, 3, 0}, "wildkin:bird", r.text());
  EXPECT_EQ(Wildkin::state(mob(bird)).home_position, (engine::Vec3{3, 4, 5}));
}

}  // namespace
