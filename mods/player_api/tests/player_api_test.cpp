// The player model: the default model at join, the animation chooser, set_animation and its
// property classes, models, the attachment table, the knockback wrapper and leaving players.

#include "mods/player_api/player_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/object_store.h"
#include "engine/testing/test_server.h"

namespace {

using engine::Aabb;
using engine::PlayerControls;
using engine::testing::TestPlayer;
using engine::testing::TestServer;
using player_api::PlayerApi;

// Checks the player model package through a running test server. A test joins a player, drives it
// by controls, health or direct calls on the package, and then reads the player's object, its
// appearance record or the events sent to it. The tests with a table of cases build a new fixture
// inside the loop, so no case inherits an animation or an attachment from the one before. Boxes,
// frames and speeds are expected as literals, not read from the registry, so a change to the
// default model must be made here too.
const Aabb MODEL_BOX{-0.3, 0.0, -0.3, 0.3, 1.7, 0.3};
const Aabb SIT_BOX{-0.3, 0.0, -0.3, 0.3, 1.0, 0.3};
const Aabb LAY_BOX{-0.6, 0.0, -0.6, 0.6, 0.3, 0.6};

// The server comes first because the package reference is taken from it, and members are
// initialized in the order of declaration.
struct Fixture {
  TestServer s{{"player_api"}};
  PlayerApi& pa = s->package<PlayerApi>();
};

// The frame range and speed the player's shared animation has now.
struct Shown {
  double start, end, speed;
  // Compares the doubles exactly, which works because the expected speeds, such as 30, 15 and 10,
  // have exact binary values.
  bool operator==(const Shown&) const = default;
};
// Reads the animation back from the player's object, not from the package's record, so it shows
// what was really applied. The blend value is left out and has to be checked apart.
Shown shown(const TestPlayer& p) {
  engine::Animation a = p.ref().get_animation();
  return {a.frame_start, a.frame_end, a.speed};
}
// Lets a failed comparison print as, for example, "168-187 @15" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << s.start << "-" << s.end << " @" << s.speed;
}

TEST(PlayerModel, JoinGivesTheDefaultModelStanding) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  engine::ObjectProperties props = sam.ref().get_properties();
  EXPECT_EQ(props.visual, "mesh");
  EXPECT_EQ(props.mesh, "character.b3d");
  EXPECT_EQ(props.textures, std::vector<std::string>{"character.png"});
  EXPECT_DOUBLE_EQ(props.stepheight, 0.6);
  EXPECT_DOUBLE_EQ(props.eye_height, 1.47);
  EXPECT_EQ(props.collisionbox, MODEL_BOX);
  // The speed of 30 is the model's own animation_speed.
  EXPECT_EQ(shown(sam), (Shown{0, 79, 30}));
  EXPECT_DOUBLE_EQ(sam.ref().get_animation().blend, 0);
  // The client's own animations take their frames from the model's entries: idle from "stand",
  // walk from "walk", dig from "mine" and walk_dig from "walk_mine".
  const engine::LocalAnimations& local = sam.object().local_animations;
  EXPECT_EQ(local.idle.frame_end, 79);
  EXPECT_EQ(local.walk.frame_start, 168);
  EXPECT_EQ(local.dig.frame_start, 189);
  EXPECT_EQ(local.walk_dig.frame_end, 219);
  EXPECT_DOUBLE_EQ(local.frame_speed, 30);

  // Stops the test here when there is no record, since the next lines dereference the pointer.
  ASSERT_NE(f.pa.get_animation(sam.ref()), nullptr);
  EXPECT_EQ(f.pa.get_animation(sam.ref())->model, "character.b3d");
  EXPECT_EQ(f.pa.get_animation(sam.ref())->animation, "stand");
  // The entry must exist and be false. Stopping when it is absent keeps at() below from throwing.
  ASSERT_TRUE(f.pa.player_attached.count("sam"));
  EXPECT_FALSE(f.pa.player_attached.at("sam"));
}

// Each case sets the controls, runs one step and reads the result. Sneaking halves the speed from
// 30 to 15 whichever animation is chosen, except for the dead, who lie at 30 whatever they press.
TEST(PlayerModel, ChooserPicksTheAnimationFromControlsAndHealth) {
  struct Case {
    const char* what;
    PlayerControls controls;
    int hp;
    Shown expected;
  };
  // Applies each given setter to a fresh set of controls, so ctl(up, sneak) holds both keys and
  // ctl() holds none.
  auto ctl = [](auto... set) {
    PlayerControls c;
    (set(c), ...);
    return c;
  };
  auto up = [](PlayerControls& c) { c.up = true; };
  auto down = [](PlayerControls& c) { c.down = true; };
  auto left = [](PlayerControls& c) { c.left = true; };
  auto right = [](PlayerControls& c) { c.right = true; };
  auto sneak = [](PlayerControls& c) { c.sneak = true; };
  auto dig = [](PlayerControls& c) { c.dig = true; };
  auto place = [](PlayerControls& c) { c.place = true; };
  const Case cases[] = {
      {"at rest", ctl(), 20, {0, 79, 30}},
      {"walking forward", ctl(up), 20, {168, 187, 30}},
      {"walking backward", ctl(down), 20, {168, 187, 30}},
      {"strafing", ctl(left), 20, {168, 187, 30}},
      {"sneaking walker", ctl(right, sneak), 20, {168, 187, 15}},
      {"sneaking at rest", ctl(sneak), 20, {0, 79, 15}},
      {"digging", ctl(dig), 20, {189, 198, 30}},
      {"placing", ctl(place), 20, {189, 198, 30}},
      {"sneaking digger", ctl(dig, sneak), 20, {189, 198, 15}},
      {"walking and digging", ctl(up, dig), 20, {200, 219, 30}},
      {"walking and placing", ctl(left, place), 20, {200, 219, 30}},
      {"dead", ctl(), 0, {162, 166, 30}},
      {"dead while moving and sneaking", ctl(up, sneak, dig), 0, {162, 166, 30}},
  };
  for (const Case& c : cases) {
    Fixture f;
    TestPlayer sam = f.s.join("sam");
    sam.controls(c.controls);
    // Only a health of 0 is acted on; the 20 in the other cases just leaves the player as joined.
    if (c.hp == 0) sam.set_hp(0);
    f.s.step(0.1);
    EXPECT_EQ(shown(sam), c.expected) << c.what;
  }
}

// A held player keeps the pose its holder gave it, even when walking keys are down or its health
// is 0. The attachment entry stops the chooser only: the direct set_animation call still works on
// a held player.
TEST(PlayerModel, HeldPlayersKeepTheirPose) {
  struct Case {
    const char* what;
    bool dead;
  };
  for (const Case c : {Case{"walking", false}, Case{"dying", true}}) {
    Fixture f;
    TestPlayer sam = f.s.join("sam");
    // Written straight into the table, as other packages do, and before the step, so the chooser
    // already finds the player held.
    f.pa.player_attached["sam"] = true;
    f.pa.set_animation(sam.ref(), "sit", 30);
    sam.controls(PlayerControls{.up = true});
    if (c.dead) sam.set_hp(0);
    f.s.step(0.5);
    EXPECT_EQ(shown(sam), (Shown{81, 160, 30})) << c.what;

    // Released: the chooser animates the player again from the next step.
    f.pa.player_attached["sam"] = false;
    f.s.step(0.1);
    // The controls and the health were never reset, so one step after release gives "lay" for the
    // dead player and "walk" for the other.
    EXPECT_EQ(shown(sam), c.dead ? (Shown{162, 166, 30}) : (Shown{168, 187, 30})) << c.what;
  }
}

// Asks two things of each call: whether an animation event was sent and which animation is showing
// afterwards. A missing speed stands for the model's 30, so "stand" without a speed equals what is
// already playing and sends nothing, while "stand" at 10 differs in speed alone and is sent.
TEST(PlayerModel, SetAnimationChangesOnlyWhatDiffers) {
  struct Case {
    const char* what;
    std::string name;
    std::optional<double> speed;
    bool changes;
    Shown expected;
  };
  const Case cases[] = {
      {"a name the model lacks", "swim", 30, false, {0, 79, 30}},
      {"the same name and speed", "stand", 30, false, {0, 79, 30}},
      {"the same name without speed", "stand", std::nullopt, false, {0, 79, 30}},
      {"the same name at another speed", "stand", 10, true, {0, 79, 10}},
      {"another name without speed", "walk", std::nullopt, true, {168, 187, 30}},
  };
  for (const Case& c : cases) {
    Fixture f;
    TestPlayer sam = f.s.join("sam");
    // Clears the events of the join, so that the query below sees only what set_animation sends.
    sam.events();
    f.pa.set_animation(sam.ref(), c.name, c.speed);
    EXPECT_EQ(!sam.events("animation").empty(), c.changes) << c.what;
    EXPECT_EQ(shown(sam), c.expected) << c.what;
  }
}

// Switching animations resends box, eye height and local animations only when the class changes.
// The order of the calls matters, because each expectation depends on the animation set before it.
TEST(PlayerModel, PropertyClassesDecideBoxEyeHeightAndLocalAnimations) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  sam.events();

  // Within the class of "stand": neither box, eye height nor local animations are sent.
  for (const char* anim : {"walk", "mine", "walk_mine", "stand"}) {
    f.pa.set_animation(sam.ref(), anim, 30);
    EXPECT_TRUE(sam.events("properties").empty()) << anim;
    EXPECT_TRUE(sam.events("local_animation").empty()) << anim;
  }

  f.pa.set_animation(sam.ref(), "sit", 30);
  EXPECT_DOUBLE_EQ(sam.ref().get_properties().eye_height, 0.8);
  EXPECT_EQ(sam.ref().get_properties().collisionbox, SIT_BOX);
  // "sit" has override_local set, so the client's own animations are replaced by empty frame
  // ranges at speed 1.
  EXPECT_EQ(sam.object().local_animations.idle.frame_end, 0);
  EXPECT_DOUBLE_EQ(sam.object().local_animations.frame_speed, 1);

  // A speed of 0 is a real value and not the same as none given; box and eye height change
  // regardless of it.
  f.pa.set_animation(sam.ref(), "lay", 0);
  EXPECT_DOUBLE_EQ(sam.ref().get_properties().eye_height, 0.3);
  EXPECT_EQ(sam.ref().get_properties().collisionbox, LAY_BOX);
  sam.events();
  f.pa.set_animation(sam.ref(), "sit", 30);
  // The two poses differ in box and eye height and so in class, yet the local animations are
  // already suspended and need no second message.
  EXPECT_TRUE(sam.events("local_animation").empty()) << "sit and lay both suspend them";

  // Leaving a suspending pose must bring back the standing box and eye height and also the local
  // frames and speed, or the client would stay without its own animations.
  f.pa.set_animation(sam.ref(), "stand", 30);
  EXPECT_DOUBLE_EQ(sam.ref().get_properties().eye_height, 1.47);
  EXPECT_EQ(sam.ref().get_properties().collisionbox, MODEL_BOX);
  EXPECT_EQ(sam.object().local_animations.walk.frame_start, 168);
  EXPECT_DOUBLE_EQ(sam.object().local_animations.frame_speed, 30);
}

TEST(PlayerModel, RegisterModelFillsDefaultsAndTagsClasses) {
  Fixture f;
  // A reference into the registry. It survives the registration of another model below, since
  // inserting into a std::map moves no existing element.
  const auto& anims = *f.pa.registered_models.at("character.b3d").animations;
  const std::string stand_tag = anims.at("stand")._equals;
  for (const char* same : {"walk", "mine", "walk_mine"})
    EXPECT_EQ(anims.at(same)._equals, stand_tag) << same;
  EXPECT_NE(anims.at("sit")._equals, stand_tag);
  EXPECT_NE(anims.at("lay")._equals, stand_tag);
  EXPECT_NE(anims.at("sit")._equals, anims.at("lay")._equals);

  // Sets only the last frame, so eye height, box and override_local have to come from the
  // defaults.
  player_api::AnimationDef bare_stand;
  bare_stand.y = 10;
  player_api::ModelDef bare;
  bare.animations = std::map<std::string, player_api::AnimationDef>{{"stand", bare_stand}};
  f.pa.register_model("bare.b3d", bare);
  const player_api::ModelDef& stored = f.pa.registered_models.at("bare.b3d");
  EXPECT_EQ(stored.collisionbox, MODEL_BOX);
  EXPECT_EQ(stored.eye_height, 1.47);
  EXPECT_EQ(stored.stepheight, 0.6);
  EXPECT_EQ(stored.visual_size, (player_api::VisualSize{1, 1}));
  // The speed is the one setting checked here that is not filled in: it stays absent, and callers
  // fall back to 30.
  EXPECT_FALSE(stored.animation_speed.has_value());
  const player_api::AnimationDef& stand = stored.animations->at("stand");
  EXPECT_EQ(stand.eye_height, 1.47);
  EXPECT_EQ(stand.collisionbox, MODEL_BOX);
  EXPECT_EQ(stand.override_local, false);

  // A default ModelDef has no animations map at all, which is what registration refuses.
  EXPECT_THROW(f.pa.register_model("broken.b3d", player_api::ModelDef{}), std::invalid_argument);
}

TEST(PlayerModel, SetModel) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  sam.events();
  f.pa.set_model(sam.ref(), "character.b3d");
  EXPECT_TRUE(sam.events().empty()) << "the current model again changes nothing";

  // A name that is not registered is no error: the player becomes a two-sided sprite, and the
  // record still keeps the requested name.
  f.pa.set_model(sam.ref(), "missing.b3d");
  engine::ObjectProperties props = sam.ref().get_properties();
  EXPECT_EQ(props.visual, "upright_sprite");
  EXPECT_EQ(props.textures, (std::vector<std::string>{"player.png", "player_back.png"}));
  EXPECT_EQ(props.visual_size, (engine::Vec3{1, 2, 1}));
  EXPECT_EQ(props.collisionbox, (Aabb{-0.3, 0.0, -0.3, 0.3, 1.75, 0.3}));
  EXPECT_DOUBLE_EQ(props.eye_height, 1.625);
  EXPECT_EQ(f.pa.get_animation(sam.ref())->model, "missing.b3d");

  // No longer animated, neither by the chooser nor on request.
  sam.events();
  sam.controls(PlayerControls{.up = true});
  f.s.step(0.1);
  // The recorded model has no definition, so there is no animation list in which "sit" could be
  // found.
  f.pa.set_animation(sam.ref(), "sit", 30);
  EXPECT_TRUE(sam.events("animation").empty());
}

TEST(PlayerModel, Textures) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  // Index 0 replaces the only texture in a copy of the model's list, and the copy becomes the
  // player's own.
  f.pa.set_texture(sam.ref(), 0, "skin.png");
  EXPECT_EQ(f.pa.get_textures(sam.ref()), std::vector<std::string>{"skin.png"});
  EXPECT_EQ(sam.ref().get_properties().textures, std::vector<std::string>{"skin.png"});
  EXPECT_EQ(*f.pa.registered_models.at("character.b3d").textures,
            std::vector<std::string>{"character.png"})
      << "the model's own list is never changed";

  // Without a list the model's textures are taken again, which undoes the skin set above.
  f.pa.set_textures(sam.ref());
  EXPECT_EQ(sam.ref().get_properties().textures, std::vector<std::string>{"character.png"});
}

// Compares the wrapped function with the engine's default for the same punch. Only sam, the first
// argument, is switched between free and held; bob stays free throughout.
TEST(PlayerModel, KnockbackSparesHeldPlayersOnly) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  TestPlayer bob = f.s.join("bob");
  engine::ToolCapabilities caps;
  auto knockback = [&](int damage) {
    return f.s->core().calculate_knockback(sam.ref(), bob.ref(), 1.0, caps, {1, 0, 0}, 3.0, damage);
  };
  for (int damage : {1, 4, 100}) {
    f.pa.player_attached["sam"] = false;
    const double engine_push = engine::default_calculate_knockback(sam.ref(), bob.ref(), 1.0, caps,
                                                                   {1, 0, 0}, 3.0, damage);
    // Without a push above 0 a free player could not be told from a held one, whose knockback is
    // exactly 0.
    EXPECT_GT(engine_push, 0);
    EXPECT_DOUBLE_EQ(knockback(damage), engine_push) << damage;
    f.pa.player_attached["sam"] = true;
    EXPECT_EQ(knockback(damage), 0) << damage;
  }
}

TEST(PlayerModel, LeavingDropsTheRecordAndTheAttachmentEntry) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  // Kept past the leave, to call the package with a reference to a player who is gone.
  engine::ObjectRef ref = sam.ref();
  // Set to true so that a leftover entry would show when the same name joins again.
  f.pa.player_attached["sam"] = true;
  sam.leave();
  EXPECT_FALSE(f.pa.player_attached.count("sam"));

  // Starts after the leave, so only the warnings of the four calls below are captured. Each of
  // them must return without making a new record.
  f.s.log().start_capture();
  EXPECT_EQ(f.pa.get_animation(ref), nullptr);
  f.pa.set_animation(ref, "sit", 30);
  f.pa.set_model(ref, "character.b3d");
  f.pa.set_textures(ref, std::vector<std::string>{"x.png"});
  for (const char* fn : {"get_animation", "set_animation", "set_model", "set_textures"})
    EXPECT_TRUE(f.s.log().captured_contains(engine::LogLevel::Warning,
                                            std::string(fn) + " called on offline player"))
        << fn;

  // A returning player starts free and standing again.
  TestPlayer back = f.s.join("sam");
  // False although it was true before the leave, so the join wrote a new entry; had it written
  // none, at() would throw.
  EXPECT_FALSE(f.pa.player_attached.at("sam"));
  EXPECT_EQ(shown(back), (Shown{0, 79, 30}));
}

TEST(PlayerModel, TheChooserIsReachedThroughTheTable) {
  Fixture f;
  TestPlayer sam = f.s.join("sam");
  std::vector<double> calls;
  // Assigned after the package has loaded. It takes effect because the step callback looks up
  // globalstep at each call and holds no copy of the old function.
  f.pa.globalstep = [&](double dtime) { calls.push_back(dtime); };
  sam.controls(PlayerControls{.up = true});
  f.s.step(0.05);
  // Asks only that the replacement ran, not how many times one step calls it.
  EXPECT_FALSE(calls.empty());
  EXPECT_EQ(shown(sam), (Shown{0, 79, 30})) << "the replaced chooser did not animate";
}

}  // namespace
