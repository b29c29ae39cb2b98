/*
 * Runs a Server inside a test and acts on it as its players would. TestServer turns the test's
 * options into server options, adds a manual clock and, if asked, a package "test" that runs the
 * test's own registrations, and owns the server and a console for it. TestPlayer works from a
 * server and a player name: most actions look the player up afresh, call the engine function for
 * that action and return the TestPlayer, so calls can be chained. A player must have joined before
 * such an action, or ref() throws.
 */
#include "engine/testing/test_server.h"

#include <cmath>
#include <stdexcept>

#include "engine/objects/entity.h"
#include "engine/objects/object_store.h"
#include "engine/objects/player_object.h"
#include "engine/server/console.h"
#include "engine/server/inventory_actions.h"
#include "engine/server/item_actions.h"
#include "engine/server/server_util.h"

namespace engine::testing {

namespace {
constexpr double kPi = 3.14159265358979323846;

// The package that runs a test's own registrations.
class TestPackage final : public Package {
 public:
  TestPackage(Server& s, std::function<void(Server&)> fn) : Package(s), fn_(std::move(fn)) {}
  std::string_view name() const override { return "test"; }
  void load() override { fn_(server()); }

 private:
  std::function<void(Server&)> fn_;
};
}  // namespace

// ---- TestPlayer ----

ObjectRef TestPlayer::ref() const {
  // Looked up on each call, so a TestPlayer holds no reference that could go stale when the player
  // leaves and joins again. object() dereferences the result, and therefore relies on the check
  // here.
  ObjectRef p = server_->server().get_player_by_name(name_);
  if (!p.valid()) throw std::logic_error("player " + name_ + " has not joined");
  return p;
}

PlayerObject& TestPlayer::object() const { return *ref().player(); }
Inventory& TestPlayer::inv() const { return object().inventory; }
ItemStack TestPlayer::wielded() const { return ref().get_wielded_item(); }

// Gives the item and then wields it, finding its slot by comparing the "main" list before and
// after. If slot index 0 is unchanged and index 1 differs, wield_index becomes 1; topping up an
// existing stack counts as a difference too. When nothing in "main" changed, the wielded slot
// stays as it was.
TestPlayer& TestPlayer::give(const std::string& itemstring) {
  Inventory& in = inv();
  // This must be a copy, since the list itself is changed by the giving.
  std::vector<ItemStack> before = in.get_list("main") ? in.get_list("main")->items()
                                                      : std::vector<ItemStack>{};
  GiveResult r = give_item(server_->server(), name_, itemstring);
  if (!r.error.empty()) throw std::invalid_argument(r.error);
  // Wield the first slot the item went to.
  if (const InventoryList* main = in.get_list("main"))
    for (int i = 0; i < main->size(); ++i)
      if (size_t(i) >= before.size() || !(main->get_stack(i) == before[size_t(i)])) {
        object().wield_index = i;
        break;
      }
  return *this;
}

// Tests count slots from 1 and the engine from 0: wield(1) sets wield_index 0.
TestPlayer& TestPlayer::wield(int slot) {
  object().wield_index = slot - 1;
  return *this;
}

TestPlayer& TestPlayer::set_pos(Vec3 pos) {
  ref().set_pos(pos);
  return *this;
}

// The engine takes radians, so 90 degrees is passed on as about 1.571.
TestPlayer& TestPlayer::look(double yaw_degrees, double pitch_degrees) {
  ref().set_look_horizontal(yaw_degrees * kPi / 180.0);
  ref().set_look_vertical(pitch_degrees * kPi / 180.0);
  return *this;
}

// Replaces the whole set of controls, including a sneak flag set earlier; sneak() changes that one
// flag and keeps the rest.
TestPlayer& TestPlayer::controls(const PlayerControls& c) {
  object().controls = c;
  return *this;
}

TestPlayer& TestPlayer::sneak(bool on) {
  object().controls.sneak = on;
  return *this;
}

TestPlayer& TestPlayer::dig(Pos pos) {
  player_dig(server_->server(), ref(), pos);
  return *this;
}

TestPlayer& TestPlayer::punch(Pos pos) {
  player_punch_node(server_->server(), ref(), pos);
  return *this;
}

TestPlayer& TestPlayer::punch(ObjectRef target) {
  player_punch_object(server_->server(), ref(), target);
  return *this;
}

TestPlayer& TestPlayer::place(Pos pos, Face face) {
  player_rightclick_node(server_->server(), ref(), pos, face);
  return *this;
}

// Clicks the face that pointed_node_facing() picks for this player. The step from `under` to
// `above` gives the face: a difference of (0, 1, 0) fails both x tests and yields PosY. NegZ is
// the fallback when no other test holds.
TestPlayer& TestPlayer::rightclick(Pos pos) {
  PointedThing pt = pointed_node_facing(ref(), pos);
  Pos d = pt.above - pt.under;
  Face face = d.x > 0   ? Face::PosX
              : d.x < 0 ? Face::NegX
              : d.y > 0 ? Face::PosY
              : d.y < 0 ? Face::NegY
              : d.z > 0 ? Face::PosZ
                        : Face::NegZ;
  return place(pos, face);
}

TestPlayer& TestPlayer::rightclick(ObjectRef target) {
  player_rightclick_object(server_->server(), ref(), target);
  return *this;
}

TestPlayer& TestPlayer::use() {
  player_use(server_->server(), ref(), PointedThing());
  return *this;
}

TestPlayer& TestPlayer::use(Pos pos, Face face) {
  // The second position is the neighbour of the node on the clicked face.
  player_use(server_->server(), ref(), PointedThing::node(pos, pos + face_dir(face)));
  return *this;
}

TestPlayer& TestPlayer::use(ObjectRef target) {
  player_use(server_->server(), ref(), PointedThing::of_object(target.id()));
  return *this;
}

TestPlayer& TestPlayer::secondary() {
  player_secondary_use(server_->server(), ref());
  return *this;
}

TestPlayer& TestPlayer::drop(int count) {
  player_drop(server_->server(), ref(), count);
  return *this;
}

// Goes by name without ref(), so the check for a joined player does not happen here; submit(),
// respawn() and leave() work the same way.
TestPlayer& TestPlayer::chat(const std::string& line) {
  server_->server().handle_chat(name_, line);
  return *this;
}

TestPlayer& TestPlayer::submit(const std::string& formname, const FormFields& fields) {
  server_->server().receive_fields(name_, formname, fields);
  return *this;
}

// Indices count from 1, so i = 1 becomes from_index 0. A location that does not parse throws
// before anything is moved. As the return value serves chaining, the result of the move goes to
// `moved` when that is not null.
TestPlayer& TestPlayer::move(const std::string& from, const std::string& from_list, int i,
                             const std::string& to, const std::string& to_list, int j, int count,
                             int* moved) {
  InventoryMove m;
  auto f = InventoryLocation::parse(from);
  auto t = InventoryLocation::parse(to);
  if (!f || !t) throw std::invalid_argument("bad inventory location");
  m.from = *f;
  m.to = *t;
  m.from_list = from_list;
  m.to_list = to_list;
  m.from_index = i - 1;
  m.to_index = j - 1;
  m.count = count;
  int n = player_inventory_move(server_->server(), ref(), m);
  if (moved) *moved = n;
  return *this;
}

TestPlayer& TestPlayer::craft(int times) {
  player_craft(server_->server(), ref(), times);
  return *this;
}

TestPlayer& TestPlayer::set_hp(int hp) {
  ref().set_hp(hp);
  return *this;
}

TestPlayer& TestPlayer::respawn() {
  server_->server().respawn_player(name_);
  return *this;
}

TestPlayer& TestPlayer::leave() {
  server_->server().leave_player(name_);
  return *this;
}

int TestPlayer::hp() const { return ref().get_hp(); }

const OpenForm* TestPlayer::form() const { return server_->server().open_form(name_); }

std::vector<PlayerEvent> TestPlayer::events(const std::string& kind) {
  return server_->server().take_events(name_, kind);
}

std::vector<std::string> TestPlayer::chats() {
  std::vector<std::string> out;
  for (const auto& e : events("chat")) out.push_back(e.get("text"));
  return out;
}

// ---- TestServer ----

TestServer::TestServer(std::initializer_list<std::string> packages)
    : TestServer(TestOptions{.packages = std::vector<std::string>(packages)}) {}

// Settles the package list and catalogue first, then the settings, and creates the server last,
// because it takes over the finished options.
TestServer::TestServer(TestOptions options) : clock_(std::make_shared<ManualClock>()) {
  ServerOptions so;
  so.packages = std::move(options.packages);
  so.catalog = options.catalog;
  if (options.load) {
    // The options hold only a pointer to the catalogue, so the extended copy lives in a member
    // that outlasts the server. The shared catalogue stays unchanged.
    catalog_ = options.catalog ? *options.catalog : game_catalog();
    // Copied before "test" joins the list, so that the test package depends on all the chosen
    // packages but not on itself.
    std::vector<std::string> deps = so.packages;
    catalog_.push_back(PackageInfo{"test", deps, [fn = options.load](Server& s) {
                                     return std::unique_ptr<Package>(new TestPackage(s, fn));
                                   }});
    so.catalog = &catalog_;
    so.packages.push_back("test");
  }
  so.seed = options.seed;
  // The clock is shared with the server, so a test that moves it moves the time the server sees.
  so.clock = clock_;
  so.singleplayer = options.singleplayer;
  so.world_dir = options.world_dir;
  so.data_dir = std::filesystem::path(TROV_DATA_DIR);
  so.settings.set("mg_name", "singlenode");
  so.settings.set("chunksize", "1");
  so.settings.set("active_block_range", "2");
  // Applied after the defaults above, so a test's own "chunksize" comes last.
  for (const auto& [k, v] : options.settings) so.settings.set(k, v);
  server_ = std::make_unique<Server>(std::move(so));
  console_ = std::make_unique<Console>(*server_);
}

// The console refers to the server and has to go first. The catalogue and the clock are members,
// destroyed only after this body has run.
TestServer::~TestServer() {
  console_.reset();
  server_.reset();
}

// The returned player refers back to this TestServer and must not outlive it.
TestPlayer TestServer::join(const std::string& name) {
  server_->join_player(name);
  return TestPlayer(*this, name);
}

// Throws on an unregistered name or a refused position, so a mistake in a test's setup stops it at
// once.
TestServer& TestServer::set_node(Pos pos, const Node& node) {
  if (!server_->content().is_known_node(node.name))
    throw std::invalid_argument("unknown node " + node.name);
  if (!server_->map().set_node(pos, node))
    throw std::runtime_error("cannot set a node at this position");
  return *this;
}

Node TestServer::node(Pos pos) {
  // The block is emerged before the read; an invalid position skips this and goes straight to
  // get_node().
  if (server_->map().is_valid_position(pos)) server_->map().emerge_block(block_of(pos));
  return server_->map().get_node(pos);
}

TestServer& TestServer::step(double seconds) {
  server_->advance(seconds);
  return *this;
}

std::vector<std::string> TestServer::run(const std::string& line) {
  return console_->execute(line);
}

}  // namespace engine::testing
